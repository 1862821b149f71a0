/*
 * Runs voice-message recording and playback over two devices, each made at its first start and
 * kept for later ones. RecordToFile opens the file and starts capture, OnCaptureData appends and
 * counts each block, and OnCaptureDataOK closes the file, decides whether it stays and tells the
 * sink. An open m_recordFile is what marks a recording as under way, so a stop is complete only
 * after that last callback. Playback is tracked by a count that StartPlayback raises and
 * OnPlayDataOK lowers.
 */
#include "voicemsgmanager/av_ptt_audio_engine.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "pttutil/ptt_util.h"
#include "voicemsgaudio/jv_silk_file.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_result_codes.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kSampleRateIndex16k = 2;  // the tag byte of 16000 Hz in the tagged form
constexpr double kPeakFullScale = 32767.0;

// Selects the results after which StartPlayback also stops and uninitialises the device; after
// another non-zero result it only takes back the count.
bool IsPlaybackFailure(int code) { return code == kPTTErrPlayFailed || (code >= 20486 && code <= 20489); }

// Cuts off the fraction: a peak of 16384 gives 50, and 327 gives 0 (0.998).
int LevelPercent(int peak) { return static_cast<int>(peak * 100.0 / kPeakFullScale); }

// "/data/ptt/a" gives "/data/ptt". A bare name and a file directly under the root both give an
// empty string, as neither needs a folder made.
std::string DirPart(const std::string& filePath) {
  const size_t slash = filePath.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : filePath.substr(0, slash);
}

}  // namespace

bool isDirExist(const std::string& filePath) {
  const std::string dir = DirPart(filePath);
  if (dir.empty()) return true;
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool mkDir(const std::string& filePath) {
  const std::string dir = DirPart(filePath);
  // Starts at 1 to step over a leading slash. For "/a/b/c" the folder part is "/a/b", and the
  // passes make "/a", then "/a/b".
  for (size_t pos = 1; pos != std::string::npos && pos <= dir.size(); ++pos) {
    pos = dir.find('/', pos);
    const std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) break;
    // Must leave before ++pos, which would wrap npos to 0 and let the loop begin again.
    if (pos == std::string::npos) break;
  }
  return true;
}

AVPTTAudioEngine::AVPTTAudioEngine() { m_info.sink = this; }

AVPTTAudioEngine::~AVPTTAudioEngine() {
  // Cleared first, so a callback that begins during teardown finds no sink. The devices go before
  // the file because they feed the writes to it; a file still open by then is closed but not
  // deleted.
  m_sink = nullptr;
  {
    CXPLockGuard hold(m_deviceLock);
    IPTTAudioDevice::Destroy(m_capDevice);
    IPTTAudioDevice::Destroy(m_playDevice);
    m_capDevice = m_playDevice = nullptr;
  }
  CXPLockGuard hold(m_fileLock);
  if (m_recordFile) std::fclose(m_recordFile);
  m_recordFile = nullptr;
}

void AVPTTAudioEngine::SetDeviceFactory(DeviceFactory factory) {
  CXPLockGuard hold(m_deviceLock);
  m_factory = std::move(factory);
  // Devices of the old factory go; the next recording or playback makes its own.
  IPTTAudioDevice::Destroy(m_capDevice);
  IPTTAudioDevice::Destroy(m_playDevice);
  m_capDevice = m_playDevice = nullptr;
}

void AVPTTAudioEngine::SetInterruptionHandler(PTTInterruptionHandler* handler) { m_handler = handler; }

// Reads the pointer once, so the test and the result agree even if SetInterruptionHandler runs in
// between.
PTTInterruptionHandler* AVPTTAudioEngine::Handler() {
  PTTInterruptionHandler* handler = m_handler;
  return handler ? handler : PTTInterruptionHandler::getInstance();
}

int AVPTTAudioEngine::Init(SilkAudioManagerEvent* sink) {
  // Borrowed, not owned: the sink must live until Destroy has cleared it and callbacks that had
  // already loaded it have returned.
  m_sink = sink;
  return 0;
}

int AVPTTAudioEngine::Destroy() {
  m_sink = nullptr;
  return 1;
}

// The caller owns the result. A device whose Init fails is destroyed and null returned, so the
// next start tries with a new one.
IPTTAudioDevice* AVPTTAudioEngine::MakeDevice(EStremMode mode) {
  IPTTAudioDevice* device = m_factory ? m_factory() : IPTTAudioDevice::Create();
  if (device && device->Init(mode, &m_info) != 0) {
    if (mode == kStremModePlay) KYZ_LOGE("init PTTAudioDevice Failed");
    IPTTAudioDevice::Destroy(device);
    device = nullptr;
  }
  return device;
}

int AVPTTAudioEngine::RecordToFile(const std::string& filePath, int nMaxRecordTimeInMS) {
  return RecordToFile(filePath, nMaxRecordTimeInMS, kRecordModelFile);
}

int AVPTTAudioEngine::RecordToFile(const std::string& filePath, int nMaxRecordTimeInMS, RecordModel model) {
  KYZ_LOGE_ROUTINE("RecordToFile filePath :%s nMaxRecordTimeInMS:%d  model:%d  recordGain: %d",
                   filePath.c_str(), nMaxRecordTimeInMS, static_cast<int>(model), m_recordingGain.load());
  // Stays true until OnCaptureData has counted enough time, so a recording that ends without a
  // single block is deleted as too short.
  m_tooShort = true;
  {
    CXPLockGuard hold(m_fileLock);
    // StopRecord leaves the file open, so a new start right after it is refused until
    // OnCaptureDataOK has run.
    if (m_recordFile) {
      KYZ_LOGE("File isRecording");
      return kPTTErrRecordFileOpen;
    }
    m_recordPath = filePath;
  }
  if (filePath.empty()) return kPTTErrRecordPathEmpty;
  m_model = model;
  // Whole seconds: a maximum of 58999 ms acts as 58000 ms.
  m_maxRecordSec = nMaxRecordTimeInMS / 1000;
  m_elapsedMs = 0;
  m_cancel = false;

  // Held until the return: a StopRecord that already sees the open file waits for this lock until
  // the device has started or failed.
  CXPLockGuard device(m_deviceLock);
  if (m_capDevice == nullptr) m_capDevice = MakeDevice(kStremModeRecord);
  if (m_capDevice == nullptr) {
    KYZ_LOGE(" m_pCapEng is NULL");
    return kPTTErrNoRecordDevice;
  }
  if (!isDirExist(filePath)) mkDir(filePath);
  if (PTTUtil::PathFileExit(filePath)) {
    KYZ_LOGE(" DeleteInternal file :%s", filePath.c_str());
    PTTUtil::DeleteInternal(filePath);
  }
  {
    CXPLockGuard hold(m_fileLock);
    // Never blocks: a FIFO, a device or a directory at the path is refused like a missing folder.
    // Voice files hold the user's voice: created readable by the owner only.
    m_recordFile = util::OpenPrivateFile(filePath.c_str(), "wb");
    if (m_recordFile == nullptr) {
      KYZ_LOGE("file openFailed:%s (%s)", filePath.c_str(), std::strerror(errno));
      return kPTTErrRecordFileCreate;
    }
    m_writeFailed = false;
    // Flushed at once so that a disk with no room fails this start, instead of showing up only
    // when the recording ends.
    if (!util::WriteFully(m_recordFile, kSilkMagic, kSilkMagicBytes) || !util::FlushWritten(m_recordFile)) {
      KYZ_LOGE("file writeFailed:%s (%s)", filePath.c_str(), std::strerror(errno));
      std::fclose(m_recordFile);
      m_recordFile = nullptr;
      PTTUtil::DeleteInternal(filePath);
      return kPTTErrRecordFileCreate;
    }
  }
  m_paused = false;
  m_capDevice->SetInGain(m_recordingGain);
  if (m_capDevice->StartRecording() == 0) return 0;

  KYZ_LOGE("StartRecording Failed");
  // Undoes the start without telling the sink. The device object is kept for the next attempt, and
  // with m_recordFile null a late OnCaptureDataOK returns early.
  m_capDevice->UnInit();
  {
    CXPLockGuard hold(m_fileLock);
    std::fclose(m_recordFile);
    m_recordFile = nullptr;
  }
  PTTUtil::DeleteInternal(filePath);
  return kPTTErrNoRecordDevice;
}

bool AVPTTAudioEngine::IsRecording() {
  CXPLockGuard hold(m_fileLock);
  return m_recordFile != nullptr;
}

int AVPTTAudioEngine::StopRecord(bool cancel) {
  KYZ_LOGE_ROUTINE("StopRecord  is Cancel %s", cancel ? "YES" : "NO");
  if (!IsRecording()) return kPTTErrRecordNotStarted;
  // Set before the device is told to stop, because OnCaptureDataOK reads it and could otherwise
  // keep and announce a cancelled recording.
  m_cancel = cancel;
  CXPLockGuard hold(m_deviceLock);
  if (m_capDevice) {
    m_capDevice->StopRecording();
    m_capDevice->UnInit();
  }
  return 0;
}

int AVPTTAudioEngine::PauseRecording() {
  if (!IsRecording()) return kPTTErrRecordNotStarted;
  // The device is not told: OnCaptureData drops blocks while the flag is set, and they add no
  // time. The exchange tests and sets in one step, so of two simultaneous calls only one gets 0.
  if (m_paused.exchange(true)) return kPTTErrPauseState;
  return 0;
}

int AVPTTAudioEngine::ResumeRecording() {
  if (!IsRecording()) return kPTTErrRecordNotStarted;
  if (!m_paused.exchange(false)) return kPTTErrPauseState;
  return 0;
}

int AVPTTAudioEngine::SetMinRecordTime(int ms) {
  m_minRecordMs = ms;
  return 0;
}

int AVPTTAudioEngine::OnCaptureData(EAudioDataType, const void* data, int length) {
  if (m_paused || data == nullptr || length <= 0) return 0;
  // Time is counted in blocks, whatever their length. With a minimum of 1000 ms, block 49 (980 ms)
  // is still too short and block 50 is enough.
  const int elapsed = m_elapsedMs += kRecordMs;
  m_tooShort = elapsed < m_minRecordMs;
  std::string path;
  bool written = false;
  {
    CXPLockGuard hold(m_fileLock);
    path = m_recordPath;
    if (m_recordFile && !m_writeFailed) {
      written = util::WriteFully(m_recordFile, data, static_cast<size_t>(length));
      if (!written) {
        // Logged once; the rest of the recording is dropped and its end reports the failure.
        m_writeFailed = true;
        KYZ_LOGE("record file writeFailed:%s (%s)", m_recordPath.c_str(), std::strerror(errno));
      }
    }
  }
  SilkAudioManagerEvent* sink = m_sink;
  // Nothing is stopped here; blocks are still written until StopRecord. A maximum below 1000 ms
  // became 0 s, so the first block already raises the event.
  if (sink && elapsed >= m_maxRecordSec * 1000) sink->OnCaptureMaxTime(true, path, elapsed);
  // Only a block that reached the file is passed on, so the stream never holds data the file
  // lacks.
  if (sink && written && m_model == kRecordModelFileAndStream && !m_cancel) sink->OnCaptureData(data, length);
  return 0;
}

void AVPTTAudioEngine::OnCaptureDataOK(int code, bool flag) {
  std::string path;
  bool writeFailed = false;
  {
    CXPLockGuard hold(m_fileLock);
    if (m_recordFile == nullptr) {
      // Only a recording under way can end; a second end would resume the room twice.
      KYZ_LOGE("OnCaptureDataOK %d without a recording", code);
      return;
    }
    // Copied before the close, which stands first in the condition below so that the file is
    // closed after an earlier failure too; only a new failure is logged.
    writeFailed = m_writeFailed;
    // The data still buffered reaches the disk only here: a full disk shows as a failed close.
    if (!util::FinishWrittenFile(m_recordFile) && !writeFailed) {
      writeFailed = true;
      KYZ_LOGE("record file writeFailed:%s (%s)", m_recordPath.c_str(), std::strerror(errno));
    }
    m_recordFile = nullptr;
    m_writeFailed = false;
    path = m_recordPath;
  }
  // Both flags are read once, so that the deletion and the report agree even if a new start resets
  // them.
  const bool cancel = m_cancel;
  const bool tooShort = m_tooShort;
  // A file cut short by a failed write is no voice message: removed, never uploaded.
  if ((cancel || tooShort || writeFailed) && !path.empty()) PTTUtil::DeleteInternal(path);
  m_maxRecordSec = 0;
  m_elapsedMs = 0;
  Handler()->ResumeAudio();
  SilkAudioManagerEvent* sink = m_sink;
  // A failed write outranks a short time, which outranks the device's code: a disk that fills
  // after 200 ms reports the file error.
  const int result = writeFailed ? kPTTErrRecordFileCreate : tooShort ? kPTTErrRecordTooShort : code;
  if (sink && !cancel) sink->OnRecordComplete(result, flag, path);
  {
    CXPLockGuard hold(m_fileLock);
    // The sink may have started another recording from its event; the path then belongs to that
    // one and must stay.
    if (m_recordFile == nullptr) m_recordPath.clear();
  }
  m_cancel = false;
}

int AVPTTAudioEngine::StartPlayback(const std::string& filePath, int audioCategory, int voiceType) {
  KYZ_LOGE_ROUTINE("[StartPlayback][Error]StartPlayback");
  CXPLockGuard hold(m_deviceLock);
  m_playPath = filePath;
  if (filePath.empty()) return kPTTErrPlayPathEmpty;
  if (!PTTUtil::PathFileExit(filePath)) return kPTTErrPlayFileMissing;
  if (m_playDevice == nullptr) m_playDevice = MakeDevice(kStremModePlay);
  if (m_playDevice == nullptr) return kPTTErrNoRecordDevice;
  // Counted before the device starts, since OnPlayDataOK may arrive on another thread before
  // StartPlayback returns and must find this start counted.
  ++m_playCount;
  m_playing = true;
  m_playDevice->SetOutGain(m_playingGain);
  int result = m_playDevice->StartPlayback(filePath, audioCategory, voiceType);
  if (result == -1) {
    KYZ_LOGE("[StartPlayback][Error]StartPlayback nRet=%d", result);
    result = kPTTErrPlayFailed;
  }
  if (result == 0) return 0;
  if (IsPlaybackFailure(result)) {
    m_playDevice->UnInit();
    KYZ_LOGE("[StartPlayback][Error]StartPlayback nRet=%d", result);
    m_playDevice->StopPlayback();
    m_playDevice->UnInit();
  }
  // A start that failed plays nothing and ends nothing: its count goes again.
  if (--m_playCount <= 0) {
    m_playCount = 0;
    m_playing = false;
  }
  return result;
}

int AVPTTAudioEngine::StopPlayback() {
  KYZ_LOGE_ROUTINE("[SilkAudioManager][Error]StopPlayback");
  CXPLockGuard hold(m_deviceLock);
  // The flag and the count are left as they are; OnPlayDataOK lowers them.
  if (m_playDevice && m_playing) {
    m_playDevice->StopPlayback();
    m_playDevice->UnInit();
  }
  return 0;
}

void AVPTTAudioEngine::OnPlayDataOK(std::string filePath, bool flag1, bool flag2, int) {
  // With two starts counted, the first end leaves 1 and m_playing set. Lowered before the sink is
  // told, so the listener sees the new state.
  if (--m_playCount <= 0) {
    m_playCount = 0;
    m_playing = false;
  }
  {
    CXPLockGuard hold(m_deviceLock);
    // A later StartPlayback may have stored its own path, which the end of an older file must not
    // clear.
    if (filePath == m_playPath) m_playPath.clear();
  }
  KYZ_LOGE_ROUTINE("PTT OnPlayDataOK");
  if (SilkAudioManagerEvent* sink = m_sink) sink->OnPlayComplete(flag1, flag2, filePath);
}

int AVPTTAudioEngine::SetRecordingGain(int gain) {
  // Stored even without a device; RecordToFile applies it at the next start.
  m_recordingGain = gain;
  CXPLockGuard hold(m_deviceLock);
  if (m_capDevice) m_capDevice->SetInGain(gain);
  return 0;
}

int AVPTTAudioEngine::SetPlayingGain(int gain) {
  m_playingGain = gain;
  CXPLockGuard hold(m_deviceLock);
  if (m_playDevice) m_playDevice->SetOutGain(gain);
  return 0;
}

int AVPTTAudioEngine::GetRecordingLevel() {
  CXPLockGuard hold(m_deviceLock);
  // Starts at 0 so that a missing device, or one that leaves the value untouched, reads as level
  // 0.
  int peak = 0;
  if (m_capDevice) m_capDevice->GetDynamicInVol(&peak);
  return LevelPercent(peak);
}

int AVPTTAudioEngine::GetPlayingLevel() {
  CXPLockGuard hold(m_deviceLock);
  int peak = 0;
  if (m_playDevice) m_playDevice->GetDynamicOutVol(&peak);
  return LevelPercent(peak);
}

int AVPTTAudioEngine::GetVoiceFileDuration(const std::string& filePath) {
  FILE* f = util::kyz_fopen(filePath.c_str(), "rb");
  if (f == nullptr) {
    KYZ_LOGE("GetVoiceFileDuration: cannot open %s (%s)", filePath.c_str(), std::strerror(errno));
    return 0;
  }
  int result = 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > kMaxDurationFileBytes) KYZ_LOGE("GetVoiceFileDuration: %ld bytes is no voice file", size);
  if (size >= 1 && size <= kMaxDurationFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
    // One byte longer than the file, as the tag byte goes in front: 1000 bytes are read to index 1
    // onward and 1001 are passed on. A short read leaves the result 0.
    std::vector<unsigned char> data(static_cast<size_t>(size) + 1);
    data[0] = kSampleRateIndex16k;
    if (std::fread(data.data() + 1, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size))
      result = CalculateFileTimeByMs(data.data(), static_cast<int>(data.size()));
  }
  std::fclose(f);
  return result;
}

int AVPTTAudioEngine::CalculateFileTimeByMs(const unsigned char* data, int length) {
  // The full qualification reaches the namespace function; the bare name would find this member
  // and recurse without end.
  return data && length > 0 ? nskyz::av::CalculateFileTimeByMs(data, static_cast<size_t>(length)) : 0;
}

int AVPTTAudioEngine::GetVoiceFileSize(const std::string& filePath) {
  FILE* f = util::kyz_fopen(filePath.c_str(), "rb");
  if (f == nullptr) {
    KYZ_LOGE("GetVoiceFileSize: cannot open %s (%s)", filePath.c_str(), std::strerror(errno));
    return 0;
  }
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  // A size that does not fit an int gives 0 rather than a wrapped value, as does the -1 of a
  // failed ftell.
  return size > 0 && size <= INT32_MAX ? static_cast<int>(size) : 0;
}

}  // namespace av
}  // namespace nskyz
