// development_media.h: development settings of the virtual audio device, read from the process's
// environment whenever the default device table is installed (at first use and at Reset). They let a
// host that sees only the library's public interface speak a file and record what it hears:
//   KYZ_DEV_MIC_WAV      a WAV file the "Virtual Microphone" plays over and over
//   KYZ_DEV_SPEAKER_WAV  a WAV file the "Virtual Speaker" writes (16-bit stereo at the clock rate),
//                        finished when the process exits
// A file that cannot be used leaves that device at its default, with a log line.
// Threads: constants only.
#pragma once

namespace vad {

constexpr const char* kDevelopmentMicVariable = "KYZ_DEV_MIC_WAV";
constexpr const char* kDevelopmentSpeakerVariable = "KYZ_DEV_SPEAKER_WAV";

}  // namespace vad
