/* A C host of the installed library: enters a room, stays about three seconds with its microphone
 * on, leaves, records a voice message of about a second and a half, uploads it, downloads it again by its
 * file id and plays the download, and stops, polling at 60 Hz on its main thread. Prints each callback as
 * it comes.
 *
 *   kyz_c_host APP_HOST ROOM ROOM_TYPE OPEN_ID [TICKET_HEX]
 *
 * APP_HOST is the application server's "host:port", ROOM_TYPE 1 to 3. Exits 0 when the enter completed with
 * 0, the exit completed and the voice message was recorded, uploaded, downloaded and played with 0, every
 * callback having run on the main thread. Threads: the main thread only. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "kyz/kyz_c_bridge.h"

static pthread_t g_main;
static int g_enter_done = 0, g_entered = -1, g_exited = 0, g_off_main = 0;
static int g_record_done = 0, g_recorded = -1, g_play_done = 0, g_played = -1;
static int g_upload_done = 0, g_uploaded = -1, g_download_done = 0, g_downloaded = -1;
static char g_file_id[1024];

static void seen(const char* what) {
  if (!pthread_equal(pthread_self(), g_main)) {
    g_off_main = 1;
    printf("%s: not on the main thread\n", what);
  }
  fflush(stdout);
}
static void on_enter(int result, const char* info) {
  printf("enterRoomComplete %d \"%s\"\n", result, info ? info : "(null)");
  g_entered = result;
  g_enter_done = 1;
  seen("enterRoomComplete");
}
static void on_exit_done(void) {
  printf("exitRoomComplete\n");
  g_exited = 1;
  seen("exitRoomComplete");
}
static void on_disconnect(int result, const char* info) {
  printf("roomDisconnect %d \"%s\"\n", result, info ? info : "(null)");
  seen("roomDisconnect");
}
static void on_endpoints(int eventId, int count, const char** openIds) {
  printf("endpointsUpdateInfo %d", eventId);
  for (int i = 0; i < count; i++) printf(" %s", openIds[i]);
  printf("\n");
  seen("endpointsUpdateInfo");
}
static void on_room_event(int newRoomType) {
  printf("onRoomEvent %d\n", newRoomType);
  seen("onRoomEvent");
}
static void on_device(int type, const char* deviceId, bool state) {
  printf("onDeviceStateChangedEvent %d \"%s\" %s\n", type, deviceId ? deviceId : "",
         state ? "true" : "false");
  seen("onDeviceStateChangedEvent");
}
static void on_engine_ready(void) {
  printf("audioEngineReady\n");
  seen("audioEngineReady");
}
static void on_quality(int weight, float loss, int delay) {
  printf("roomQuality %d %.3f %d\n", weight, (double)loss, delay);
  seen("roomQuality");
}
static void on_disable_audio(int a, int b, int c) {
  printf("disableAudioIssue %d %d %d\n", a, b, c);
  seen("disableAudioIssue");
}
static void on_event(int eventId, int result, const char* text) {
  printf("onEventCallback %d %d %s\n", eventId, result, text ? text : "(null)");
  seen("onEventCallback");
}

static void on_record(int code, const char* filePath) {
  printf("pttRecordComplete %d \"%s\"\n", code, filePath ? filePath : "(null)");
  g_recorded = code;
  g_record_done = 1;
  seen("pttRecordComplete");
}
static void on_upload(int code, const char* filePath, const char* fileId) {
  printf("pttUploadComplete %d \"%s\" \"%s\"\n", code, filePath ? filePath : "(null)",
         fileId ? fileId : "(null)");
  snprintf(g_file_id, sizeof g_file_id, "%s", fileId ? fileId : "");
  g_uploaded = code;
  g_upload_done = 1;
  seen("pttUploadComplete");
}
static void on_download(int code, const char* filePath, const char* fileId, const char* auditResult) {
  printf("pttDownloadComplete %d \"%s\" \"%s\" \"%s\"\n", code, filePath ? filePath : "(null)",
         fileId ? fileId : "(null)", auditResult ? auditResult : "(null)");
  g_downloaded = code;
  g_download_done = 1;
  seen("pttDownloadComplete");
}
static void on_play(int code, const char* filePath) {
  printf("pttPlayComplete %d \"%s\"\n", code, filePath ? filePath : "(null)");
  g_played = code;
  g_play_done = 1;
  seen("pttPlayComplete");
}

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Polls at 60 Hz until *flag says so (flag null: for the whole time) or the time is over. */
static void poll_for(double seconds, const int* flag) {
  const struct timespec frame = {0, 16666667};
  const double end = now_seconds() + seconds;
  while (now_seconds() < end && !(flag && *flag)) {
    DIRUDE_Poll();
    nanosleep(&frame, NULL);
  }
}

/* The ticket's bytes from its hexadecimal text; the length, or -1 for a text that is not hex. */
static int unhex(const char* text, unsigned char* out, int capacity) {
  int n = 0;
  for (; text[0] && text[1] && n < capacity; text += 2) {
    unsigned byte;
    if (sscanf(text, "%2x", &byte) != 1) return -1;
    out[n++] = (unsigned char)byte;
  }
  return text[0] ? -1 : n;
}

/* One voice message: recorded from the microphone into a file of its own, uploaded, downloaded by its
 * file id into another file and played from there. Any length is kept: the virtual device's clock may
 * run late on a busy machine. */
static void voice_round(const char* openId) {
  static const char auth[] = "loopback-voice-ticket";
  char path[128], received[128];
  snprintf(path, sizeof path, "/tmp/kyz_c_host_%ld.silk", (long)getpid());
  snprintf(received, sizeof received, "/tmp/kyz_c_host_%ld_received.silk", (long)getpid());
  DIRUDE_AVContext_SetAdvanceParams("SetPTTRecordMinTime", "0");
  printf("pttSetAppInfo %d\n", DIRUDE_PTT_SetAppInfo("1400", openId));
  printf("pttApplyPTTAuthbuffer %d\n", DIRUDE_PTT_ApplyPTTAuthbuffer(auth, (int)strlen(auth)));
  printf("pttStartRecording %d\n", DIRUDE_PTT_StartRecording(path, on_record));
  poll_for(1.5, NULL);
  printf("pttStopRecording %d\n", DIRUDE_PTT_StopRecording());
  poll_for(20.0, &g_record_done);
  if (g_recorded == 0) {
    printf("pttVoiceFile %d ms\n", DIRUDE_PTT_GetVoiceFileDuration(path));
    printf("pttUploadRecordedFile %d\n", DIRUDE_PTT_UploadRecordedFile(path, on_upload));
    poll_for(20.0, &g_upload_done);
  }
  if (g_uploaded == 0) {
    printf("pttDownloadRecordedFile %d\n", DIRUDE_PTT_DownloadRecordedFile(g_file_id, received, on_download));
    poll_for(20.0, &g_download_done);
  }
  if (g_downloaded == 0) {
    printf("pttStartPlayFile %d\n", DIRUDE_PTT_StartPlayFile(received, on_play));
    poll_for(20.0, &g_play_done);
  }
  remove(path);
  remove(received);
}

int main(int argc, char** argv) {
  unsigned char ticket[512];
  int ticketLength = 0;
  if (argc < 5 || (argc > 5 && (ticketLength = unhex(argv[5], ticket, (int)sizeof ticket)) < 0)) {
    fprintf(stderr, "usage: kyz_c_host APP_HOST ROOM ROOM_TYPE OPEN_ID [TICKET_HEX]\n");
    return 2;
  }
  g_main = pthread_self();
  setvbuf(stdout, NULL, _IOLBF, 0);

  DIRUDE_AVContext_SetDelegate(on_enter, on_exit_done, on_disconnect, on_endpoints, on_room_event, on_device,
                               on_engine_ready, on_quality, on_disable_audio, on_event);
  DIRUDE_AVContext_SetLogLevel(2, 0); /* the log to its file only: standard output is the host's */
  /* Before the start, which keeps hosts that were set (it picks the app id's region otherwise). */
  DIRUDE_AVContext_SetHost(argv[1], argv[1]);
  int started = DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", argv[4]);
  printf("start %d\n", started);
  {
    /* The noise suppressor's weight file: a path is taken, one longer than a path may be is not. */
    static char tooLong[KYZ_MAX_PATH_LENGTH + 2];
    memset(tooLong, 'w', sizeof tooLong - 1);
    printf("rnnNsSetWeightFile %d %d\n", RnnNsSetWeightFile("/nonexistent/kyz-weights.bin"),
           RnnNsSetWeightFile(tooLong));
    RnnNsSetWeightFile(NULL);
  }
  DIRUDE_AVContext_EnterRoom(argv[2], (const char*)ticket, ticketLength, atoi(argv[3]));
  poll_for(20.0, &g_enter_done);
  if (g_entered == 0) {
    DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(true);
    DIRUDE_AVAudioCtrl_EnableAudioSend(true);
    poll_for(3.0, NULL);
    DIRUDE_AVContext_ExitRoom();
    poll_for(20.0, &g_exited);
  }
  if (started == 0) voice_round(argv[4]);
  printf("stop %d\n", DIRUDE_AVContext_Stop());
  return started == 0 && g_entered == 0 && g_exited && g_recorded == 0 && g_uploaded == 0 &&
                 g_downloaded == 0 && g_played == 0 && !g_off_main
             ? 0
             : 1;
}
