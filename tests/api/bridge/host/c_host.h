/* c_host.h: a host written in C99 against include/ alone (kyz/kyz_c_bridge.h): it registers all ten
 * room callbacks (or all but one), polls on its own thread, and records every call it receives with
 * whether it came on that thread and inside DIRUDE_Poll. Two audio-data functions F and G count
 * the frames of each type they receive. The test reads the records through these functions.
 * Threads: the room callbacks on the host's main thread; the audio-data functions on any thread
 * (their records are guarded by a mutex). */
#ifndef KYZ_TEST_C_HOST_H
#define KYZ_TEST_C_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

enum CHostKind {
  CHOST_NONE = 0,
  CHOST_ENTER = 1,
  CHOST_EXIT = 2,
  CHOST_DISCONNECT = 3,
  CHOST_ENDPOINTS = 4,
  CHOST_ROOM_EVENT = 5,
  CHOST_DEVICE = 6,
  CHOST_ENGINE_READY = 7,
  CHOST_QUALITY = 8,
  CHOST_DISABLE_AUDIO = 9,
  CHOST_EVENT = 10
};

enum { CHOST_TEXT_BYTES = 1024, CHOST_MAX_CALLS = 256, CHOST_AUDIO_TYPES = 5 };

typedef struct CHostCall {
  int kind;
  int a;                       /* result, event id, type, weight, first integer */
  int b;                       /* count, sub type or result, delay, second integer */
  int c;                       /* third integer, device state */
  float loss;                  /* room quality */
  int textNull;                /* the text argument was null */
  char text[CHOST_TEXT_BYTES]; /* the text, or the member ids joined by "," */
  int onMain;
  int inPoll;
} CHostCall;

typedef struct CHostAudio {
  int frames[2][CHOST_AUDIO_TYPES]; /* per function (0 F, 1 G) and type */
  int onMain;                       /* frames that came on the host's main thread */
  int badArguments;                 /* frames whose arguments disagreed with the data */
  int lastRate, lastChannels, lastBits, lastLength;
} CHostAudio;

/* Takes the calling thread as the host's main thread and forgets every record. */
void chost_init(void);
/* Registers all ten callbacks, leaving out the one of `without` (CHOST_NONE: none). */
void chost_register(int without);
/* DIRUDE_Poll, with the records marked as inside it. */
int chost_poll(void);
int chost_count(void);
/* The i-th record (a copy); kind CHOST_NONE past the end. */
CHostCall chost_call(int i);
void chost_clear(void);

/* Registers F for one type, G for another (DIRUDE_AVAudioCtrl_RegisteAudioDataCallback). */
int chost_register_audio_f(int type);
int chost_register_audio_g(int type);
CHostAudio chost_audio(void);
void chost_clear_audio(void);

#ifdef __cplusplus
}
#endif

#endif /* KYZ_TEST_C_HOST_H */
