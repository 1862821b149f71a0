/* c_host.c: see c_host.h. Only include/ is on this file's include path. */
#define _POSIX_C_SOURCE 200809L

#include "c_host.h"

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "kyz/kyz_c_bridge.h"

/* Written by chost_init and compared in record() and on_audio(). Until chost_init has run there is
   no main thread to compare with, so it has to come first. */
static pthread_t s_main;
static int s_inPoll;
/* Guards the record table, its count and the audio counters, because the audio functions may be
   called on any thread while the test reads. */
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
static CHostCall s_calls[CHOST_MAX_CALLS];
static int s_count;
static CHostAudio s_audio;

/* out must have CHOST_TEXT_BYTES bytes. Null gives the empty text, and a text of 1024 bytes or
   more is cut to 1023 plus the NUL. */
static void copy_text(char* out, const char* text) {
  size_t n = text ? strlen(text) : 0;
  if (n >= CHOST_TEXT_BYTES) n = CHOST_TEXT_BYTES - 1;
  if (n) memcpy(out, text, n);
  out[n] = '\0';
}

/* A new record of `kind`, or null when the table is full. */
static CHostCall* record(int kind) {
  /* The caller fills the slot after the lock is released. That rests on the room callbacks and the
     readers sharing the host's main thread. */
  CHostCall* call = NULL;
  pthread_mutex_lock(&s_lock);
  if (s_count < CHOST_MAX_CALLS) {
    call = &s_calls[s_count++];
    /* chost_clear resets the count and leaves old contents in place, so a reused slot is wiped
       before its fields are set. */
    memset(call, 0, sizeof *call);
    call->kind = kind;
    call->onMain = pthread_equal(pthread_self(), s_main) ? 1 : 0;
    call->inPoll = s_inPoll;
  }
  pthread_mutex_unlock(&s_lock);
  return call;
}

static void record_text(int kind, int a, int b, const char* text) {
  CHostCall* call = record(kind);
  if (!call) return;
  call->a = a;
  call->b = b;
  /* Null and "" both leave an empty text, so this flag alone lets a reader tell them apart. */
  call->textNull = text ? 0 : 1;
  copy_text(call->text, text);
}

static void on_enter(int result, const char* errorInfo) { record_text(CHOST_ENTER, result, 0, errorInfo); }
static void on_exit(void) { record_text(CHOST_EXIT, 0, 0, ""); }
static void on_disconnect(int result, const char* errorInfo) {
  record_text(CHOST_DISCONNECT, result, 0, errorInfo);
}

static void on_endpoints(int eventId, int count, const char** openIds) {
  char joined[CHOST_TEXT_BYTES];
  size_t used = 0;
  int i;
  joined[0] = '\0';
  for (i = 0; i < count && openIds; ++i) {
    size_t n = strlen(openIds[i]);
    /* Keeps room for the comma and the NUL. For "178" and "1234567" the second check is 3 + 7 + 2
       = 12 bytes and the result "178,1234567"; ids that no longer fit are left out, while count is
       recorded as it came. */
    if (used + n + 2 >= sizeof joined) break;
    if (i > 0) joined[used++] = ',';
    memcpy(joined + used, openIds[i], n);
    used += n;
    joined[used] = '\0';
  }
  record_text(CHOST_ENDPOINTS, eventId, count, joined);
}

static void on_room_event(int newRoomType) { record_text(CHOST_ROOM_EVENT, newRoomType, 0, ""); }

static void on_device(int type, const char* deviceId, bool state) {
  CHostCall* call = record(CHOST_DEVICE);
  if (!call) return;
  call->a = type;
  call->c = state ? 1 : 0;
  copy_text(call->text, deviceId);
}

static void on_engine_ready(void) { record_text(CHOST_ENGINE_READY, 0, 0, ""); }

static void on_quality(int weight, float loss, int delay) {
  CHostCall* call = record(CHOST_QUALITY);
  if (!call) return;
  call->a = weight;
  call->loss = loss;
  call->b = delay;
}

static void on_disable_audio(int a, int b, int c) {
  CHostCall* call = record(CHOST_DISABLE_AUDIO);
  if (!call) return;
  call->a = a;
  call->b = b;
  call->c = c;
}

static void on_event(int eventId, int result, const char* text) {
  record_text(CHOST_EVENT, eventId, result, text);
}

void chost_init(void) {
  s_main = pthread_self();
  chost_clear();
  chost_clear_audio();
}

void chost_register(int without) {
  /* All ten positions are filled every time, so a function left out by an earlier call comes back. */
  DIRUDE_AVContext_SetDelegate(
      without == CHOST_ENTER ? NULL : on_enter, without == CHOST_EXIT ? NULL : on_exit,
      without == CHOST_DISCONNECT ? NULL : on_disconnect, without == CHOST_ENDPOINTS ? NULL : on_endpoints,
      without == CHOST_ROOM_EVENT ? NULL : on_room_event, without == CHOST_DEVICE ? NULL : on_device,
      without == CHOST_ENGINE_READY ? NULL : on_engine_ready, without == CHOST_QUALITY ? NULL : on_quality,
      without == CHOST_DISABLE_AUDIO ? NULL : on_disable_audio, without == CHOST_EVENT ? NULL : on_event);
}

int chost_poll(void) {
  int ret;
  s_inPoll = 1;
  ret = DIRUDE_Poll();
  s_inPoll = 0;
  return ret;
}

int chost_count(void) {
  int n;
  pthread_mutex_lock(&s_lock);
  n = s_count;
  pthread_mutex_unlock(&s_lock);
  return n;
}

CHostCall chost_call(int i) {
  CHostCall call;
  /* Zeroed first, so an index out of range returns kind 0, which is CHOST_NONE. */
  memset(&call, 0, sizeof call);
  pthread_mutex_lock(&s_lock);
  if (i >= 0 && i < s_count) call = s_calls[i];
  pthread_mutex_unlock(&s_lock);
  return call;
}

void chost_clear(void) {
  pthread_mutex_lock(&s_lock);
  s_count = 0;
  pthread_mutex_unlock(&s_lock);
}

static void on_audio(int which, int type, uint64_t timeStamp, int sampleRate, int channelCount, int bits,
                     int length, void* data) {
  (void)timeStamp;
  pthread_mutex_lock(&s_lock);
  /* which is 0 or 1 from the two wrappers below; type comes from the library and is checked before
     it is used as an index. */
  if (type >= 0 && type < CHOST_AUDIO_TYPES) s_audio.frames[which][type]++;
  if (pthread_equal(pthread_self(), s_main)) s_audio.onMain++;
  /* The length is whole samples of the stated format, and the data is there to read. */
  if (!data || length <= 0 || bits != 16 || channelCount < 1 || sampleRate < 8000 ||
      length % (channelCount * bits / 8) != 0) {
    /* With 2 channels of 16 bits a sample group has 4 bytes: a length of 1920 passes, 1922 leaves
       2 over and is counted here. */
    s_audio.badArguments++;
  } else {
    /* volatile keeps the compiler from dropping the read of the last byte, so a buffer shorter
       than its stated length shows under a sanitizer. */
    volatile const uint8_t* bytes = (const uint8_t*)data;
    (void)bytes[length - 1];
  }
  s_audio.lastRate = sampleRate;
  s_audio.lastChannels = channelCount;
  s_audio.lastBits = bits;
  s_audio.lastLength = length;
  pthread_mutex_unlock(&s_lock);
}

static void audio_f(int type, uint64_t timeStamp, int sampleRate, int channelCount, int bits, int length,
                    void* data) {
  /* The C function receives no user data, so two functions with a fixed index are what tells F's
     frames from G's. */
  on_audio(0, type, timeStamp, sampleRate, channelCount, bits, length, data);
}

static void audio_g(int type, uint64_t timeStamp, int sampleRate, int channelCount, int bits, int length,
                    void* data) {
  on_audio(1, type, timeStamp, sampleRate, channelCount, bits, length, data);
}

int chost_register_audio_f(int type) { return DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(type, audio_f); }
int chost_register_audio_g(int type) { return DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(type, audio_g); }

CHostAudio chost_audio(void) {
  CHostAudio copy;
  pthread_mutex_lock(&s_lock);
  copy = s_audio;
  pthread_mutex_unlock(&s_lock);
  return copy;
}

void chost_clear_audio(void) {
  pthread_mutex_lock(&s_lock);
  memset(&s_audio, 0, sizeof s_audio);
  pthread_mutex_unlock(&s_lock);
}
