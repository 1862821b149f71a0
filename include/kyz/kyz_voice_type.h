/* kyz_voice_type.h: the equalizer and reverb of a custom karaoke preset, one layout for the C++
 * and the C interface; the meanings of the values are the audio effects'.
 * Threads: plain types only. Valid in C and C++. */
#ifndef KYZ_VOICE_TYPE_H
#define KYZ_VOICE_TYPE_H

struct _tag_IZKW_VOICE_TYPE_EQUALIZER {
  float EQUALIZER_32HZ;
  float EQUALIZER_64HZ;
  float EQUALIZER_128HZ;
  float EQUALIZER_250HZ;
  float EQUALIZER_500HZ;
  float EQUALIZER_1KHZ;
  float EQUALIZER_2KHZ;
  float EQUALIZER_4KHZ;
  float EQUALIZER_8KHZ;
  float EQUALIZER_16KHZ;
  float EQUALIZER_MASTER_GAIN;
};

struct _tag_IZKW_VOICE_TYPE_REVERB {
  float HARMONIC_GAIN;
  float HARMONIC_START_FREQUENCY;
  float HARMONIC_BASS_CONTROL;
  float REVERB_SIZE;
  float REVERB_DEPTH;
  float REVERB_GAIN;
  float REVERB_ECHO_DEPTH;
};

#endif /* KYZ_VOICE_TYPE_H */
