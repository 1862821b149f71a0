/* kyz_result_codes.h: every result code the library hands to a host, under one name each, with
 * its meaning: the return values of the interface calls, the "result" of the events' JSON and the
 * codes of the completion callbacks. docs/events.md lists them grouped by where they come from;
 * tests/package/check_events_doc.py keeps the two in step.
 *
 * Threads: constants only. Valid C99 and C++: C hosts get it through kyz_c_bridge.h, C++ hosts
 * through kyz_types.h. */
#ifndef KYZ_RESULT_CODES_H
#define KYZ_RESULT_CODES_H

#include <stdint.h>

/* One line each: NAME = value, then its meaning. */
// clang-format off
#ifdef __cplusplus
enum IZKW_ERROR_CODE : int32_t {
#else
enum IZKW_ERROR_CODE {
#endif
  // General
  IZKW_OK = 0,                                     // success
  IZKW_ERR_FAIL = -1,                              // failed without a finer code (audio engine, speech channel, room switch)
  IZKW_ERR_SWITCH_ROOM_REFUSED = 1,                // room switch: the session refused to start it
  IZKW_ERR_CHECK_MIC_NEVER_STARTED = 5,            // CheckMic before the first start; the loopback could not be set up (event 6001)
  IZKW_ERR_REPETITIVE_OPERATION = 1001,            // the same operation is already under way
  IZKW_ERR_EXCLUSIVE_OPERATION = 1002,             // an operation that excludes this one is under way
  IZKW_ERR_HAS_IN_THE_STATE = 1003,                // already in the asked state, or a request of the kind is in flight
  IZKW_ERR_INVALID_ARGUMENT = 1004,                // an argument is missing or out of range
  IZKW_ERR_TIMEOUT = 1005,                         // no answer in time
  IZKW_ERR_NOT_IMPLEMENTED = 1006,                 // not offered here (also speech recognition outside its regions)
  IZKW_ERR_NOT_ON_MAIN_THREAD = 1007,              // called off the host's main thread
  IZKW_ERR_CONTEXT_NOT_START = 1101,               // the context has not started
  IZKW_ERR_ROOM_NOT_EXIST = 1201,                  // no room entered
  IZKW_ERR_ROOM_LOGIC_NOT_EXIST = 1202,            // the room has no room logic to take the request
  IZKW_ERR_DEVICE_NOT_EXIST = 1301,                // no audio device in the asked direction
  IZKW_ERR_UNKNOWN = 65536,                        // generic failure (from DIRUDE_Poll: work is left for the next call)

  // Accompaniment, sound effects, recording to a file, 3D voice
  IZKW_ERR_ACCOMPANY_ARGUMENT = 4001,              // accompaniment: bad argument, or not playing
  IZKW_ERR_ACCOMPANY_OPEN_FILE = 4002,             // accompaniment: the file cannot be opened
  IZKW_ERR_ACCOMPANY_FILE_TYPE = 4003,             // accompaniment: not a WAVE file of 16-bit PCM the player takes
  IZKW_ERR_ACCOMPANY_START = 4004,                 // accompaniment: the player could not start
  IZKW_ERR_EFFECT_ARGUMENT = 4051,                 // sound effect: bad argument, or not playing
  IZKW_ERR_EFFECT_OPEN_FILE = 4052,                // sound effect: the file cannot be opened
  IZKW_ERR_EFFECT_FILE_TYPE = 4053,                // sound effect: not a WAVE file of 16-bit PCM the player takes
  IZKW_ERR_EFFECT_START = 4054,                    // sound effect: the player could not start
  IZKW_ERR_RECORD_ARGUMENT = 5001,                 // recording to a file: bad path, rate or channels
  IZKW_ERR_RECORD_OPEN_FILE = 5002,                // recording to a file: the file cannot be created
  IZKW_ERR_RECORD_STATE = 5003,                    // recording to a file: already recording, or not recording
  IZKW_ERR_RECORD_START = 5004,                    // recording to a file: the recorder could not start
  IZKW_ERR_SPATIALIZER_REFUSED = 7002,             // 3D voice: the spatializer refused (its code -4)
  IZKW_ERR_SPATIALIZER_FAILED = 7003,              // 3D voice: the spatializer failed (its code -5)

  // System-audio capture (events 6001 and 6002)
  IZKW_ERR_SYSTEM_AUDIO_NO_LOOPBACK = 6001,        // no system-audio loopback on this machine
  IZKW_ERR_SYSTEM_AUDIO_NO_DEVICE = 6002,          // no virtual loopback device selected
  IZKW_ERR_DRIVER_NO_LAUNCHER = 6003,              // the loopback driver's installer cannot run
  IZKW_DRIVER_INSTALLED_BUNDLE_KEPT = 6004,        // the loopback driver was installed; its unpacked copy remains
  IZKW_ERR_SYSTEM_AUDIO_FAILED = 6005,             // the loopback failed to start, or the user refused the driver's install
  IZKW_DRIVER_INSTALLED = 6006,                    // the loopback driver was installed
  IZKW_ERR_DRIVER_DOWNLOAD_FAIL = 7001,            // the loopback driver's download failed

  // Voice messages: recording and playback
  IZKW_ERR_VOICE_RECORD_PATH_EMPTY = 4097,         // record file path empty
  IZKW_ERR_VOICE_RECORD_NO_DEVICE = 4098,          // no recording device, or it failed to start
  IZKW_ERR_VOICE_RECORD_FILE_OPEN = 4099,          // a recording is already under way
  IZKW_ERR_VOICE_RECORD_FILE_CREATE = 4101,        // the record file cannot be created
  IZKW_ERR_VOICE_RECORD_TOO_SHORT = 4103,          // record shorter than the minimum time
  VOICE_RECORD_NOT_START = 4104,                   // no recording under way
  IZKW_ERR_VOICE_PLAY_FAIL = 20481,                // playback refused while recording, or the player failed
  IZKW_ERR_VOICE_PLAY_PATH_EMPTY = 20483,          // play file path empty
  IZKW_ERR_VOICE_PLAY_FILE_MISSING = 20484,        // play file missing, a directory, or empty
  VOICE_PLAY_NOT_START = 20485,                    // no playback under way

  // Voice messages: upload and download
  VOICE_UPLOAD_FILE_ACCESSERROR = 8193,            // upload: the file is missing, a directory, or empty
  IZKW_ERR_VOICE_UPLOAD_NO_PERMISSION = 8194,      // upload: the service refused the app's rights
  VOICE_UPLOAD_BLB_INTERNAL_FAIL = 8195,           // upload: the transfer failed or its reply did not read
  VOICE_UPLOAD_GET_TOKEN_NETWORK_FAIL = 8196,      // upload: the signature request failed
  IZKW_ERR_VOICE_UPLOAD_FAIL = 8197,               // upload: failed for another reason
  VOICE_UPLOAD_RSP_DATA_DECODE_FAIL = 8198,        // upload: the signature reply did not read
  IZKW_ERR_VOICE_UPLOAD_NOT_INSTALLED = 8200,      // upload: no auth buffer
  IZKW_ERR_VOICE_DOWNLOAD_FILE_WRITE = 12289,      // download: the file cannot be written
  IZKW_ERR_VOICE_DOWNLOAD_NO_PERMISSION = 12290,   // download: the service refused the app's rights
  IZKW_ERR_VOICE_DOWNLOAD_REQUEST_FAIL = 12291,    // download: the request failed or was refused
  IZKW_ERR_VOICE_DOWNLOAD_NOT_FOUND = 12292,       // download: no file under that id (HTTP 404)
  VOICE_DOWNLOAD_GET_SIGN_NETWORK_FAIL = 12293,    // download: the signature request failed
  IZKW_ERR_VOICE_DOWNLOAD_FAIL = 12294,            // download: failed for another reason
  IZKW_ERR_VOICE_DOWNLOAD_RSP_DATA_DECODE_FAIL = 12295, // download: the signature reply did not read
  IZKW_ERR_VOICE_DOWNLOAD_NOT_INSTALLED = 12297,   // download: no auth buffer

  // Voice messages: speech services
  IZKW_ERR_VOICE_S2T_FAIL = 32769,                 // speech-to-text failed (also: no request id could be made)
  VOICE_ERR_VOICE_S2T_NETWORK_FAIL = 32770,        // the speech request failed on the network
  VOICE_ERR_VOICE_S2T_RSP_DATA_DECODE_FAIL = 32772, // the speech service's reply did not read
  IZKW_ERR_VOICE_S2T_NOT_INSTALLED = 32774,        // speech service: no auth buffer
  IZKW_ERR_VOICE_STREAMING_FAIL = 32775,           // streaming recognition failed, or its connection closed early
  IZKW_ERR_VOICE_SERVICE_NO_PERMISSION = 32776,    // speech service: the app has no rights to it
  IZKW_ERR_VOICE_SERVICE_REQUEST_FAIL = 32777,     // speech service: the application-server request failed
  IZKW_ERR_VOICE_S2T_NO_FILE_ID = 32784,           // speech-to-text with an empty file id
  IZKW_ERR_VOICE_SERVICE_FAIL = 32785,             // speech service: failed without a finer code
  IZKW_ERR_VOICE_STREAMING_RUNNING = 32786,        // streaming recognition: a session already runs
  IZKW_ERR_VOICE_SERVICE_32787 = 32787,            // speech service: its own error 32787, passed on
  IZKW_ERR_VOICE_SERVICE_32788 = 32788,            // speech service: its own error 32788, passed on
  IZKW_ERR_VOICE_S2T_SERVICE = 32789,              // speech-to-text: the service's error 40000
  IZKW_ERR_VOICE_SERVICE_50012 = 50012,            // speech service: its own error 50012, passed on
  IZKW_ERR_VOICE_TRANSLATE_SERVICE = 7019,         // translation or text-to-speech: the service's error 1000
  IZKW_ERR_VOICE_TRANSLATE_FAIL = 7020,            // translation or text-to-speech failed
  IZKW_ERR_VOICE_TRANSLATE_REFUSED = 7021,         // translation or text-to-speech: the messaging service refused
  IZKW_ERR_VOICE_TRANSLATE_REJECTED = 7022,        // translation or text-to-speech: the service's error 30002

  // Application server and messaging service
  IZKW_ERR_ROVKT_FAIL = 6999,                      // the messaging service failed; also a switch the room operator locked
  IZKW_ERR_ROVKT_REFUSED = 7000,                   // the messaging service refused the request
  IZKW_ERR_APP_SERVER_FAIL = 7004,                 // the application server failed the request, or a speech connection failed
  IZKW_ERR_APP_SERVER_REFUSED = 7005,              // the application server refused (its code 88; speech service 20003)
  IZKW_ERR_APP_SERVER_DENIED = 7006,               // the application server denied entry (its codes 27, 28, 33, 34, 80)
  IZKW_ERR_ALREADY_IN_OTHER_ROOM = 7007,           // another room is entered
  IZKW_ERR_APP_SERVER_REJECTED = 7012,             // rejected by the application server (its code 89) or a speech service
  IZKW_ERR_PLUGIN_NOT_AVAILABLE = 7014,            // an optional plug-in library is not available
  IZKW_ERR_SDK_NOT_MATCH = 7015,                   // the interface header and the library differ in version
  IZKW_ERR_STALE_REQUEST = 7016,                   // a room-operator request older than the last one

  // Room
  IZKW_ERR_SERVER_FAIL = 10001,                    // the server or the room logic failed; a bad loopback-driver bundle (event 6001)
  IZKW_ERR_SERVER_NO_PERMISSION = 10003,           // not allowed on this connection; kicked out; the server failed the room
  IZKW_ERR_APP_SERVER_REQUEST_FAIL = 10004,        // the application-server request failed
  IZKW_ERR_REQUEST_FAIL = 10005,                   // the request was refused or could not be sent
  IZKW_ERR_ROOM_OVERUSE = 10007,                   // the server dissolved the room for overuse
  IZKW_ERR_ROOM_SHARING_REFUSED = 700000,          // room sharing: the server's refusal n arrives as 700000 + n
  IZKW_ERR_CHORUS_NOT_PARTNER = 720000,            // chorus: the member is not the chorus partner
  IZKW_ERR_CHORUS_WRONG_STATUS = 720001,           // chorus: not possible in the chorus's present state

  // Speaker age detection
  IZKW_AGE_CHILD = 730000,                         // the speaker sounds like a child
  IZKW_AGE_ADULT = 730001,                         // the speaker sounds like an adult
  IZKW_AGE_UNCERTAIN = 730002,                     // the age could not be told
  IZKW_ERR_AGE_INFERENCE = 730003,                 // the inference library failed
  IZKW_ERR_AGE_NO_VOICE = 730004,                  // no voice in the collected audio

  // Vision kits
  IZKW_ERR_FACE_TRACKER_LOAD_FAIL = 740010,        // the face-tracking kit is not available
  IZKW_ERR_FACE_TRACKER_NO_HANDLE = 740012,        // face tracker without a handle
  IZKW_ERR_FACE_TRACK_NOT_ON_CREATE_THREAD = 740013, // face tracking off the tracker's creating thread
  IZKW_ERR_FACE_RENDERER_LOAD_FAIL = 740020,       // the face-rendering kit is not available
  IZKW_ERR_FACE_RENDERER_NO_HANDLE = 740021,       // face renderer without a handle
  IZKW_ERR_FACE_RENDERER_NOT_ON_CREATE_THREAD = 740022, // face rendering off the renderer's creating thread
  IZKW_ERR_POSE_DETECTOR_LOAD_FAIL = 740030,       // the pose-tracking kit is not available

  // Audio engine (the high bit set)
  IZKW_ERR_ENGINE_OUT_OF_MEMORY = -2147483647 - 1, // 0x80000000: out of memory, or a node cannot be made
  IZKW_ERR_ENGINE_NULL_POINTER = -2147483647,      // 0x80000001: the engine part is missing, or a bad argument
  IZKW_ERR_ENGINE_INVALID_ARGUMENT = -2147483646,  // 0x80000002: an argument out of range
  IZKW_ERR_ENGINE_BUILD_TOPO = -2147483645,        // 0x80000003: the audio graph cannot be built
  IZKW_ERR_ENGINE_START = -2147483644,             // 0x80000004: the engine cannot start
  IZKW_ERR_ENGINE_STOP = -2147483643,              // 0x80000005: the engine cannot stop
  IZKW_ERR_ENGINE_ITEM_NOT_FOUND = -2147483642,    // 0x80000006: no such item or interface name
  IZKW_ERR_ENGINE_CREATE_CAPTURE = -2147418112,    // 0x80010000: the capture device cannot be opened
  IZKW_ERR_ENGINE_CREATE_RENDERER = -2147418109,   // 0x80010003: the playback device cannot be opened
};
// clang-format on

#endif /* KYZ_RESULT_CODES_H */
