// recording_engine.h: a test engine behind the engine entry table: an instance whose named faces
// record every call ("Face.Method(arg,...)") in one journal and answer a programmable value (0 by
// default), and whose faces can be taken away by name. Used where the real engine cannot show what
// a test needs: the missing-interface results and the order of engine calls.
// Threads: any thread; the journal and the answers sit under one mutex.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/observer/pyxo_data_interface.h"
#include "engine/observer/pyxo_effect_interface.h"
#include "engine/observer/pyxo_file_accompy_interface.h"
#include "engine/observer/pyxo_file_record_interface.h"
#include "engine/stat/engine_stat_interface.h"
#include "enginegraph/engine_faces.h"
#include "enginegraph/pyxo_instance.h"
#include "enginegraph/speech_engine.h"
#include "session/holder/pyxo_engine_entries.h"

namespace PX {
// The recording faces are declared early because RecordingEngine keeps typed pointers to the first
// two. Their definitions must come after RecordingEngine: their inline bodies call its Note
// template, which needs the complete class. A call on a face thus runs from a one-line override
// into Note, which formats the arguments, adds the journal line and converts the programmed number
// to the method's return type. The faces keep no state except the pointer back to their engine.
class RecCSpeakerControl;
class RecCMicControl;
class RecCSpeechEngine;
class RecCPYXOEngieStatInterface;
class RecCPYXODataInterface;
class RecCPYXOFileAccompyInterface;
class RecCPYXOEffectInterface;
class RecCPYXOFileRecordInterface;
class RecCPYXOArq;
class RecCPYXOMethods;
class RecCPYXODSPCtrl;
class RecCPYXOSpatializer;
class RecCPYXOEnableSpeakerByUid;
class RecCPYXOLoopback;
class RecCPYXOAecCtrl;
class RecCPYXORsFEC;
class RecCPYXOFecConfig;
class RecCPYXOJitterCtrl;
}  // namespace PX

namespace kyz_test {

// Turns one argument into the text that stands between the commas of a journal line. The branch is
// chosen at compile time from the decayed type, so const, references and array bounds don't
// matter; a string literal, for instance, decays to a char pointer and is printed as text. Branch
// order matters where types overlap: a char pointer is also a pointer, so the text test has to
// come before the pointer test.
template <class T>
std::string FormatArg(const T& v) {
  using D = std::decay_t<T>;
  // A char pointer is read up to its terminating zero, so it must be null or point at a terminated
  // string. The text is copied unescaped: a comma inside it looks like an argument separator, and
  // the text "null" can't be told from a null pointer. unsigned char* doesn't match here and falls
  // to the next branch, which never reads the bytes.
  if constexpr (std::is_same<D, const char*>::value || std::is_same<D, char*>::value) {
    return v ? std::string(v) : std::string("null");
  } else if constexpr (std::is_pointer<D>::value) {
    // Records whether there was a pointer, not which one. An address would change from run to run
    // and a journal line could then not be compared with a fixed string. The price is that two
    // different non-null pointers give the same line.
    return v ? "p" : "null";
  } else if constexpr (std::is_floating_point<D>::value) {
    // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 1.0 gives "1" and
    // 0.1234567 gives "0.123457". std::to_string would give "0.500000" for the first. Expected
    // strings in tests must use this short form. The longest %g result for a double is far below
    // 32 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
  } else if constexpr (std::is_same<D, bool>::value) {
    // bool counts as arithmetic too, so this test comes before that branch. Both would print 1 or
    // 0, since std::to_string promotes a bool to int.
    return v ? "1" : "0";
  } else if constexpr (std::is_enum<D>::value) {
    // An enum isn't an arithmetic type, so without this branch it would fall through to "r" and
    // its value would be lost. The journal shows the number, not the enumerator's name.
    return std::to_string(static_cast<long long>(v));
  } else if constexpr (std::is_arithmetic<D>::value) {
    // Character types land here as well and print as numbers, so 'A' becomes "65". Unsigned types
    // print their wrapped value: -1 passed as a 32-bit unsigned shows as 4294967295.
    return std::to_string(v);
  } else {
    // Whatever is left, such as a struct or class object, becomes a fixed mark. The argument still
    // takes its place in the line, so the arguments after it keep their positions.
    return "r";
  }
}

// The test engine: an instance handing out recording faces.
class RecordingEngine : public PX::CPYXOInstance {
 public:
  // The std::mutex member makes the engine neither copyable nor movable. Its address therefore
  // stays the same for its whole life, which the raw back pointers in the faces depend on.
  RecordingEngine();
  // The faces call back into this object through a raw pointer. A face pointer obtained from
  // GetInterface, speaker or mic must not be called once the engine is destroyed.
  ~RecordingEngine() override;

  // The result travels through a void pointer, so the compiler can't check it. The caller has to
  // convert it to exactly the interface type that belongs to the name it asked for.
  int GetInterface(const char* name, void** out) override;

  // Records the call and answers what Answer set for "Face.Method" (0 by default).
  template <class R, class... A>
  R Note(const char* name, const A&... args) {
    // The line is built before the lock is taken, from locals and the arguments alone.
    // Note("CSpeechEngine.SetCodec", 5, true) starts with "CSpeechEngine.SetCodec(", adds "5"
    // without a comma because first is still true, then ",1", then ")", which gives
    // "CSpeechEngine.SetCodec(5,1)". With no arguments the fold below expands to nothing and the
    // line ends in "()".
    std::string line = std::string(name) + "(";
    bool first = true;
    ((line += (first ? "" : ","), line += FormatArg(args), first = false), ...);
    line += ")";
    (void)first;
    // Both are declared outside the locked block so that they outlive it. The hook is copied under
    // the lock and called after its release.
    std::function<void(const std::string&)> hook;
    double v = 0.0;
    {
      // Recording the call and reading its answer happen in one locked step, so a line and its
      // answer belong to the same moment even with several threads. The order of the journal is
      // the order in which calls got this lock.
      std::lock_guard<std::mutex> hold(m_oLock);
      m_vJournal.push_back(line);
      // The key is the bare name without arguments, so calls with different arguments, and
      // overloads that share a name, share one answer. An entry set to 0 still counts as found and
      // wins over a default that isn't 0. A misspelt key is not reported; the method just keeps
      // returning the default.
      auto it = m_mAnswers.find(name);
      v = it == m_mAnswers.end() ? m_dDefaultAnswer : it->second;
      hook = m_fnHook;
    }
    // The lock is free here, so a hook may read the journal, set answers or call a face.
    // std::mutex isn't recursive, and doing that under the lock would hang. The value for the
    // current call has already been read, so an answer set by the hook takes effect from the next
    // call. A hook that calls a face is itself invoked again for that call and needs a condition
    // to stop. It receives the name without the arguments.
    if (hook) hook(name);
    (void)v;
    // For a void method this block is dropped at compile time, and the answer, though still looked
    // up, is not used.
    if constexpr (!std::is_void<R>::value) {
      if constexpr (std::is_same<R, bool>::value) {
        // Any value other than zero is true, including 0.5 and -1. Setting the default answer to
        // an error code such as -1 therefore also turns each bool query without its own answer to
        // true.
        return v != 0.0;
      } else {
        // Answers are stored as double, which holds every 32-bit integer exactly and also serves
        // the methods that return double. For an integer result the fraction is cut off, so 2.7
        // returns 2. The truncated value must fit the return type: a negative answer is out of
        // range for a uint32_t method, and that conversion is undefined in C++.
        return static_cast<R>(v);
      }
    }
  }
  // name has the same form as the names passed to Note, for example "CSpeakerControl.GetVolume":
  // the interface's own name without the Rec prefix, a dot and the method, with no parentheses.
  // The value becomes the return value; it is not written through the method's output pointers.
  void Answer(const std::string& name, double value);
  // What every call without an answer of its own returns.
  void DefaultAnswer(double value);
  // Called with "Face.Method" after each call is recorded, outside the journal's lock.
  void OnCall(std::function<void(const std::string&)> hook);
  // The face of that name is absent (GetInterface answers kFWErrItemNotFound).
  void Remove(const std::string& face);
  // Returns the list by value, so the caller can walk it while other threads go on recording.
  std::vector<std::string> Journal();
  // The journal lines that start with prefix ("CSpeechEngine.", "CPYXODSPCtrl.SetDSPParameter").
  std::vector<std::string> Matching(const std::string& prefix);
  void Clear();
  // These are plain public ints, separate from the journal, and Note doesn't touch them. They are
  // neither atomic nor part of what Note locks, so a test that reads them while another thread
  // changes them needs its own synchronisation.
  int creates = 0;
  int destroys = 0;
  int lastMode = -1;

  // The entry table over the engine made current by Install (one at a time).
  static nskyz::av::PyxoEngineEntries Entries();
  // Both functions are static, so the table from Entries isn't tied to an engine by an argument;
  // the engine it reaches is the one passed here. Tests that run at the same time in one process
  // would share that single choice.
  static void Install(RecordingEngine* engine);

  // Typed pointers that let a test reach these two faces without a lookup and a cast from void*.
  // They have no initialiser here, so the constructor has to set them.
  PX::RecCSpeakerControl* speaker;
  PX::RecCMicControl* mic;

 private:
  // Guards the members that Note reads and writes: journal, answers, default answer and hook. It
  // isn't recursive, so code that holds it must not call Note or a face method on the same thread.
  std::mutex m_oLock;
  std::vector<std::string> m_vJournal;
  std::map<std::string, double> m_mAnswers;
  double m_dDefaultAnswer = 0.0;
  std::function<void(const std::string&)> m_fnHook;
  // A set keeps a name once, so removing the same face twice is the same as removing it once.
  std::set<std::string> m_sRemoved;
  // void* lets unrelated interfaces share one map, but the type is lost. With classes that have
  // bases, a pointer must be stored as the same type it is later cast back to, or the cast may
  // yield a wrong address.
  std::map<std::string, void*> m_mFaces;
  // A void* can't be deleted directly because the concrete class is unknown. A plain function
  // pointer that casts back to that class first can do it, and a lambda without captures converts
  // to this type.
  std::vector<void (*)(void*)> m_vDeleters;
  std::vector<void*> m_vOwned;
};

}  // namespace kyz_test

namespace PX {

// Pattern for the faces that follow: each override makes one Note call with a hand-written
// "Face.Method" name and the arguments in declared order, and returns its result. Nothing checks
// that string, so a typo compiles and then misses both Answer keys and prefix searches. A wrong
// signature, in contrast, fails to compile because of override.
class RecCSpeakerControl : public PX::CSpeakerControl {
 public:
  // The engine pointer is neither owned nor checked for null; each method dereferences it at once.
  explicit RecCSpeakerControl(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // Output pointers are recorded but never written. With Answer("CSpeakerControl.GetDeviceCount",
  // 2) the method returns 2 and *count keeps the value the caller gave it, so callers under test
  // should initialise such variables. The line reads "CSpeakerControl.GetDeviceCount(p)".
  int GetDeviceCount(int* count) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetDeviceCount", count);
  }
  int DescribeDevice(int index, DEV_INFO_t* info) override {
    return m_pEngine->Note<int>("CSpeakerControl.DescribeDevice", index, info);
  }
  int SelectDevice(int index) override { return m_pEngine->Note<int>("CSpeakerControl.SelectDevice", index); }
  int GetSelectedDevice(int* index) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetSelectedDevice", index);
  }
  int GetVolume(unsigned* volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetVolume", volume);
  }
  // volume is unsigned and isn't range-checked or clamped: 150 is recorded as 150, and -1 passed
  // by a caller shows as 4294967295. GetVolume doesn't return it later, since setters store
  // nothing.
  int SetVolume(unsigned volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.SetVolume", volume);
  }
  int GetHardwareVolume(unsigned* volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetHardwareVolume", volume);
  }
  int SetHardwareVolume(unsigned volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.SetHardwareVolume", volume);
  }
  int GetLevel(unsigned* level) override { return m_pEngine->Note<int>("CSpeakerControl.GetLevel", level); }
  // The user id is one 64-bit number here, while other methods take it as two 32-bit halves. The
  // id with high half 1 and low half 2 appears as 4294967298 in this line.
  int SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.SetSpeakerVolumeByOpenID", uid, volume);
  }
  // The answer doesn't depend on uid. Two users can't be given different volumes through Answer;
  // the value has to be changed between the calls.
  int GetSpeakerVolumeByOpenID(unsigned long long uid) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetSpeakerVolumeByOpenID", uid);
  }
  int GetMuteState(bool* mute) override { return m_pEngine->Note<int>("CSpeakerControl.GetMuteState", mute); }
  int IsDeviceUseable() override { return m_pEngine->Note<int>("CSpeakerControl.IsDeviceUseable"); }
  int GetCurrentDeviceInfo(DEV_INFO_t* info) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetCurrentDeviceInfo", info);
  }
  int GetRenderSessionVolume(float* volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetRenderSessionVolume", volume);
  }
  int GetRenderSessionMute(bool* mute) override {
    return m_pEngine->Note<int>("CSpeakerControl.GetRenderSessionMute", mute);
  }
  int SetRenderSessionVolume(float volume) override {
    return m_pEngine->Note<int>("CSpeakerControl.SetRenderSessionVolume", volume);
  }
  int SetRenderSessionMute(bool mute) override {
    return m_pEngine->Note<int>("CSpeakerControl.SetRenderSessionMute", mute);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

// Many method names are the same as on the speaker face, so the face name in front of the dot is
// what keeps their journal lines and answers apart. An answer for "CSpeakerControl.GetVolume" has
// no effect on "CMicControl.GetVolume".
class RecCMicControl : public PX::CMicControl {
 public:
  explicit RecCMicControl(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int GetDeviceCount(int* count) override {
    return m_pEngine->Note<int>("CMicControl.GetDeviceCount", count);
  }
  int DescribeDevice(int index, DEV_INFO_t* info) override {
    return m_pEngine->Note<int>("CMicControl.DescribeDevice", index, info);
  }
  int SelectDevice(int index) override { return m_pEngine->Note<int>("CMicControl.SelectDevice", index); }
  int GetSelectedDevice(int* index) override {
    return m_pEngine->Note<int>("CMicControl.GetSelectedDevice", index);
  }
  int GetVolume(unsigned* volume) override { return m_pEngine->Note<int>("CMicControl.GetVolume", volume); }
  int SetVolume(unsigned volume) override { return m_pEngine->Note<int>("CMicControl.SetVolume", volume); }
  int GetHardwareVolume(unsigned* volume) override {
    return m_pEngine->Note<int>("CMicControl.GetHardwareVolume", volume);
  }
  int SetHardwareVolume(unsigned volume) override {
    return m_pEngine->Note<int>("CMicControl.SetHardwareVolume", volume);
  }
  int GetMicBoost(bool* on) override { return m_pEngine->Note<int>("CMicControl.GetMicBoost", on); }
  int SetMicBoost(bool on) override { return m_pEngine->Note<int>("CMicControl.SetMicBoost", on); }
  int GetLevel(unsigned* level) override { return m_pEngine->Note<int>("CMicControl.GetLevel", level); }
  int GetMuteState(bool* mute) override { return m_pEngine->Note<int>("CMicControl.GetMuteState", mute); }
  int IsDeviceUseable() override { return m_pEngine->Note<int>("CMicControl.IsDeviceUseable"); }
  // info is left untouched whatever the return value. A test that needs a filled structure has to
  // derive from this class and override the method; the engine pointer is protected, so the
  // override can still record its call.
  int GetCurrentDeviceInfo(DEV_INFO_t* info) override {
    return m_pEngine->Note<int>("CMicControl.GetCurrentDeviceInfo", info);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

// The face doesn't enforce a life cycle. StartEngine before InitEngine, or StopEngine twice, is
// recorded and answered like any other call, so a test for correct order must compare the journal
// lines itself.
class RecCSpeechEngine : public PX::CSpeechEngine {
 public:
  explicit RecCSpeechEngine(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int InitEngine() override { return m_pEngine->Note<int>("CSpeechEngine.InitEngine"); }
  int UninitEngine() override { return m_pEngine->Note<int>("CSpeechEngine.UninitEngine"); }
  // The sink is recorded as p or null and then forgotten. This face will not call it, so a test
  // that needs notifications must invoke the sink itself. The same holds for SetNetworkSink and
  // RegisterDeviceEvent.
  int SetNotify(CSpeechNotify* sink) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetNotify", sink);
  }
  int SetNetworkSink(CNetworkSink* sink) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetNetworkSink", sink);
  }
  // The low half comes first. For the id with high half 1 and low half 2 the line is
  // "CSpeechEngine.SetUserID(2,1)".
  int SetUserID(unsigned uidLow, unsigned uidHigh) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetUserID", uidLow, uidHigh);
  }
  int SetPacketSpan(int ms) override { return m_pEngine->Note<int>("CSpeechEngine.SetPacketSpan", ms); }
  int StartEngine() override { return m_pEngine->Note<int>("CSpeechEngine.StartEngine"); }
  int StopEngine() override { return m_pEngine->Note<int>("CSpeechEngine.StopEngine"); }
  int SetAudioFormat(int rate, int channels) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetAudioFormat", rate, channels);
  }
  int SetCodec(int codecId, bool flag) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetCodec", codecId, flag);
  }
  int SetBitRate(int bitRate, bool isDefault) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetBitRate", bitRate, isDefault);
  }
  int SetPacketSizeInband(int frames, bool isDefault) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetPacketSizeInband", frames, isDefault);
  }
  int SetPacketRedundance(int percent, bool isDefault) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetPacketRedundance", percent, isDefault);
  }
  int SetCodecRateControlType(se_codec_rate_type type) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetCodecRateControlType", type);
  }
  int RequestFEC(int a, int b, int c, int d) override {
    return m_pEngine->Note<int>("CSpeechEngine.RequestFEC", a, b, c, d);
  }
  int SetRSPacketRedundance(int n, int m, bool flag) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetRSPacketRedundance", n, m, flag);
  }
  // Records the call without storing a control in *out, even when the answer is 0. A derived class
  // can override this method to hand out a control. The caller's pointer should start as null,
  // otherwise it stays uninitialised after the call.
  int GetSpeakerControl(CSpeakerControl** out) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetSpeakerControl", out);
  }
  int GetMicControl(CMicControl** out) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetMicControl", out);
  }
  int EnableMic(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableMic", on); }
  // Not linked to EnableMic: after EnableMic(true) this still returns false until an answer or a
  // nonzero default is set. The other enable and query pairs on this face behave the same way.
  bool IsMicEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsMicEnabled"); }
  int EnableSpeaker(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableSpeaker", on); }
  bool IsSpeakerEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsSpeakerEnabled"); }
  bool IsInDevStarted() override { return m_pEngine->Note<bool>("CSpeechEngine.IsInDevStarted"); }
  bool IsOutDevStarted() override { return m_pEngine->Note<bool>("CSpeechEngine.IsOutDevStarted"); }
  int GetInDevState() override { return m_pEngine->Note<int>("CSpeechEngine.GetInDevState"); }
  int GetOutDevState() override { return m_pEngine->Note<int>("CSpeechEngine.GetOutDevState"); }
  int RegisterDeviceEvent(IDeviceNotification* notification) override {
    return m_pEngine->Note<int>("CSpeechEngine.RegisterDeviceEvent", notification);
  }
  int UnregisterDeviceEvent() override { return m_pEngine->Note<int>("CSpeechEngine.UnregisterDeviceEvent"); }
  // The three ReceiveNetPacket overloads record the same name, so they share one answer and are
  // told apart by the number of arguments: seven here, six without sendSeq, two for the short
  // form. A six-argument call with 60 bytes, id halves 2 and 1, no playDelay and timestamp 960
  // reads "CSpeechEngine.ReceiveNetPacket(p,60,2,1,null,960)". The packet bytes aren't read or
  // kept.
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp, unsigned sendSeq) override {
    return m_pEngine->Note<int>("CSpeechEngine.ReceiveNetPacket", buf, len, uidLow, uidHigh, playDelay,
                                capTimeStamp, sendSeq);
  }
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp) override {
    return m_pEngine->Note<int>("CSpeechEngine.ReceiveNetPacket", buf, len, uidLow, uidHigh, playDelay,
                                capTimeStamp);
  }
  int ReceiveEOS(unsigned uidLow, unsigned uidHigh) override {
    return m_pEngine->Note<int>("CSpeechEngine.ReceiveEOS", uidLow, uidHigh);
  }
  int ReceiveNetPacket(unsigned char* buf, int len) override {
    return m_pEngine->Note<int>("CSpeechEngine.ReceiveNetPacket", buf, len);
  }
  // Shares its name and answer with the two-argument ReceiveEOS; the journal shows one number
  // instead of two.
  int ReceiveEOS(unsigned uid) override { return m_pEngine->Note<int>("CSpeechEngine.ReceiveEOS", uid); }
  int EnableDTX(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableDTX", on); }
  bool IsDTXEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsDTXEnabled"); }
  int EnableVAD(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableVAD", on); }
  bool IsVADEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsVADEnabled"); }
  // This name begins with the whole of "EnableVAD", so the prefix "CSpeechEngine.EnableVAD"
  // matches lines of both methods. End the prefix with the opening parenthesis,
  // "CSpeechEngine.EnableVAD(", to select just the shorter one.
  int EnableVADreport(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableVADreport", on); }
  bool IsVADreported() override { return m_pEngine->Note<bool>("CSpeechEngine.IsVADreported"); }
  int EnableAEC(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableAEC", on); }
  bool IsAECEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsAECEnabled"); }
  int EnableNS(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableNS", on); }
  bool IsNSEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsNSEnabled"); }
  int EnableAGC(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableAGC", on); }
  bool IsAGCEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsAGCEnabled"); }
  int ResetAGC() override { return m_pEngine->Note<int>("CSpeechEngine.ResetAGC"); }
  int EnableAiNS(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableAiNS", on); }
  bool IsAiNSEnabled() override { return m_pEngine->Note<bool>("CSpeechEngine.IsAiNSEnabled"); }
  int SetAiNSModelFilePath(const char* path) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetAiNSModelFilePath", path);
  }
  int EnableStereoMix(bool on) override { return m_pEngine->Note<int>("CSpeechEngine.EnableStereoMix", on); }
  int GetCurSteMixState() override { return m_pEngine->Note<int>("CSpeechEngine.GetCurSteMixState"); }
  int SetSoftwareStereoMix(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetSoftwareStereoMix", on);
  }
  int IsStereoMixExist() override { return m_pEngine->Note<int>("CSpeechEngine.IsStereoMixExist"); }
  int IsSoftMixEnable() override { return m_pEngine->Note<int>("CSpeechEngine.IsSoftMixEnable"); }
  // id is a reference to a number, so the journal shows the value it holds on entry, not p: with 7
  // in the variable the line ends in "(7)". The variable must be initialised before the call, and
  // it isn't changed.
  int GetCommunicateID(unsigned& id) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetCommunicateID", id);
  }
  int GetChildProcRunningState(unsigned long id) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetChildProcRunningState", id);
  }
  int ForceSetStereoMixByHook(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.ForceSetStereoMixByHook", on);
  }
  int GetSEAbilityProperty(void* buf, int size) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetSEAbilityProperty", buf, size);
  }
  // *size stays as the caller set it. Code that asks for the size, allocates and then fetches the
  // data will work with its own initial value.
  int GetSEAbilityPropertySize(int* size) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetSEAbilityPropertySize", size);
  }
  int GetSEAbilityPropertyDec(void* buf, int size) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetSEAbilityPropertyDec", buf, size);
  }
  int GetSEAbilityPropertySizeDec(int* size) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetSEAbilityPropertySizeDec", size);
  }
  int GetRRStatisticsSize(int* size) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetRRStatisticsSize", size);
  }
  int GetRRStatistics(SERReport_t* out, int* n) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetRRStatistics", out, n);
  }
  int EnableRRStatistics(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.EnableRRStatistics", on);
  }
  bool IsRRStatisticsEnabled() override {
    return m_pEngine->Note<bool>("CSpeechEngine.IsRRStatisticsEnabled");
  }
  int SetSEAudioMTU(int mtu) override { return m_pEngine->Note<int>("CSpeechEngine.SetSEAudioMTU", mtu); }
  int GetJitterStat(SEJitterStat_t* out) override {
    return m_pEngine->Note<int>("CSpeechEngine.GetJitterStat", out);
  }
  // A float with a whole value prints without a decimal point, so the arguments 10, 0.5, 20 and
  // 1.0 give "(10,0.5,20,1)".
  int SetJitterDropRate(int a, float b, int c, float d) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterDropRate", a, b, c, d);
  }
  int SetJitterDelay(int a, int b, int c) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterDelay", a, b, c);
  }
  int SetJitterAdjustRate(float rate) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterAdjustRate", rate);
  }
  int SetJitterStatWindow(int window) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterStatWindow", window);
  }
  int SetJitterDuplicateCheck(int check) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterDuplicateCheck", check);
  }
  int SetJitterAdjustThreshold(int threshold) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetJitterAdjustThreshold", threshold);
  }
  // request is untyped, so the line shows that a request was made but not its contents. To check
  // the contents, a test must look at the caller's data or override the method.
  int SetProperty(void* request) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetProperty", request);
  }
  int GenFinalReport(SpeechEngineStatReport_t* report) override {
    return m_pEngine->Note<int>("CSpeechEngine.GenFinalReport", report);
  }
  int GenReport(SpeechEngineStatReport_t* report) override {
    return m_pEngine->Note<int>("CSpeechEngine.GenReport", report);
  }
  int EnableDumpInputWave(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.EnableDumpInputWave", on);
  }
  int EnableDumpOutputWave(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.EnableDumpOutputWave", on);
  }
  int EnableDumpVADData(bool on) override {
    return m_pEngine->Note<int>("CSpeechEngine.EnableDumpVADData", on);
  }
  int SetDebugOutputPath(const char* path) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetDebugOutputPath", path);
  }
  // An empty string leaves nothing between its commas and a null pointer prints null, so "a", an
  // empty string and nullptr give "(a,,null)".
  int SetupOutputDump(const char* a, const char* b, const char* c) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetupOutputDump", a, b, c);
  }
  int SetSpeechMixCount(int count) override {
    return m_pEngine->Note<int>("CSpeechEngine.SetSpeechMixCount", count);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

// Names recorded here use the interface's spelling, "CPYXOEngieStatInterface", letter for letter.
// Answer keys and journal prefixes have to repeat it exactly.
class RecCPYXOEngieStatInterface : public PX::CPYXOEngieStatInterface {
 public:
  explicit RecCPYXOEngieStatInterface(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // buf is char*, so the line holds the text found in the buffer on entry, not p. It must be null
  // or a terminated string; an empty one of length 64 gives "(,64)". Nothing is written to it.
  int getAudioEngineStat(char* buf, int len) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.getAudioEngineStat", buf, len);
  }
  int getAudioEngineInfo(tagAudioEngineStat_t* info) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.getAudioEngineInfo", info);
  }
  int getAudioSynChroInfoReport(uint32_t uidLow, uint32_t uidHigh, uint32_t* capTs,
                                uint32_t* sysTs) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.getAudioSynChroInfoReport", uidLow, uidHigh, capTs,
                                sysTs);
  }
  int GetDynamicVolume(uint32_t uidLow, uint32_t uidHigh) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.GetDynamicVolume", uidLow, uidHigh);
  }
  int GetSendDynamicVolume() override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.GetSendDynamicVolume");
  }
  // The result is unsigned, so its answer must lie between 0 and 4294967295. This also applies to
  // a default answer used for the whole engine: with a negative default, this method needs an
  // answer of its own.
  uint32_t getMicOpenTotalTime() override {
    return m_pEngine->Note<uint32_t>("CPYXOEngieStatInterface.getMicOpenTotalTime");
  }
  int getDevState(DevStat_t* state) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.getDevState", state);
  }
  int setRecvMixStrmCnt(int count) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.setRecvMixStrmCnt", count);
  }
  // Doesn't reflect setRecvMixStrmCnt. A test that sets 4 and expects to read 4 must also set the
  // answer for this name to 4.
  int getRecvMixStrmCnt() override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.getRecvMixStrmCnt");
  }
  int getCapPlayDelay() override { return m_pEngine->Note<int>("CPYXOEngieStatInterface.getCapPlayDelay"); }
  int setInterruptOwner(EAudioInterruptOwner owner) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.setInterruptOwner", owner);
  }
  int setSpeakerStreamType(int type) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.setSpeakerStreamType", type);
  }
  int EnableRnn(bool on) override { return m_pEngine->Note<int>("CPYXOEngieStatInterface.EnableRnn", on); }
  int EnableNetStream(bool on) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.EnableNetStream", on);
  }
  int EnableSystemAudioHook(bool on) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.EnableSystemAudioHook", on);
  }
  int NeedReselectDevice(uint32_t playbackId, uint32_t recordingId) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.NeedReselectDevice", playbackId, recordingId);
  }
  int ResetDefautlForSystemAudioHook(bool on) override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.ResetDefautlForSystemAudioHook", on);
  }
  bool CheckAudioHookIsEnable() override {
    return m_pEngine->Note<bool>("CPYXOEngieStatInterface.CheckAudioHookIsEnable");
  }
  int GetPrepDynamicVolume() override {
    return m_pEngine->Note<int>("CPYXOEngieStatInterface.GetPrepDynamicVolume");
  }
  // The one void method among the faces. The call is recorded and the hook runs as usual, but an
  // answer set for this name has no effect.
  void SetRecvNetStream(bool on) override {
    return m_pEngine->Note<void>("CPYXOEngieStatInterface.SetRecvNetStream", on);
  }
  bool IsNeedRecvNetStream() override {
    return m_pEngine->Note<bool>("CPYXOEngieStatInterface.IsNeedRecvNetStream");
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

// The base is named without PX::, so lookup tries namespace PX first and then the global one.
// Adding the qualifier would require the interface to be in PX itself.
class RecCPYXODataInterface : public CPYXODataInterface {
 public:
  explicit RecCPYXODataInterface(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // cb and userData are recorded but not kept, so this face never delivers data to a callback. A
  // test that needs data must call cb itself.
  int reg(int src, DataCallback cb, void* userData, int fadeInMs) override {
    return m_pEngine->Note<int>("CPYXODataInterface.reg", src, cb, userData, fadeInMs);
  }
  // Removing a callback that was never registered is recorded and answered like any other call. To
  // find these lines by prefix, include the parenthesis, because "unreg" is also the start of
  // "unreg_all".
  int unreg(int src, DataCallback cb, int fadeOutMs) override {
    return m_pEngine->Note<int>("CPYXODataInterface.unreg", src, cb, fadeOutMs);
  }
  int unreg_all(int src) override { return m_pEngine->Note<int>("CPYXODataInterface.unreg_all", src); }
  int enable(int src, bool on) override { return m_pEngine->Note<int>("CPYXODataInterface.enable", src, on); }
  // One answer covers all sources: isenable(1) and isenable(2) return the same value, whatever
  // enable was called with.
  bool isenable(int src) override { return m_pEngine->Note<bool>("CPYXODataInterface.isenable", src); }
  // The halves are in the opposite order from SetUserID, high first. For the id with high half 1
  // and low half 2, source 3 gives "CPYXODataInterface.filter_uin(3,1,2)". Swapped halves still
  // compile, as both are uint32_t, so the journal order is what reveals them.
  int filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) override {
    return m_pEngine->Note<int>("CPYXODataInterface.filter_uin", src, uidHigh, uidLow);
  }
  int remove_filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) override {
    return m_pEngine->Note<int>("CPYXODataInterface.remove_filter_uin", src, uidHigh, uidLow);
  }
  int clear_uinlist(int src) override {
    return m_pEngine->Note<int>("CPYXODataInterface.clear_uinlist", src);
  }
  int SetOutputFormat(int src, audio_param* fmt) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetOutputFormat", src, fmt);
  }
  int GetOutputFormat(int src, audio_param* fmt) override {
    return m_pEngine->Note<int>("CPYXODataInterface.GetOutputFormat", src, fmt);
  }
  int SetVolume(int src, DataCallback cb, float volume) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetVolume", src, cb, volume);
  }
  int GetVolume(int src, DataCallback cb, float* volume) override {
    return m_pEngine->Note<int>("CPYXODataInterface.GetVolume", src, cb, volume);
  }
  int SetDB(int src, DataCallback cb, int level) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetDB", src, cb, level);
  }
  int GetDB(int src, DataCallback cb, int* level) override {
    return m_pEngine->Note<int>("CPYXODataInterface.GetDB", src, cb, level);
  }
  int SetVoiceChangeType(int type) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetVoiceChangeType", type);
  }
  int SetKaraokeType(int type) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetKaraokeType", type);
  }
  // Shows whether each array was given and its count, as in "(p,10,p,4)", but none of the values.
  int SetKaraokeUserDefinedIF(float* a, int aCount, float* b, int bCount) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetKaraokeUserDefinedIF", a, aCount, b, bCount);
  }
  int ExternalFillCapBuffer(char* buf, int len, int rate, int channels, int bits) override {
    return m_pEngine->Note<int>("CPYXODataInterface.ExternalFillCapBuffer", buf, len, rate, channels, bits);
  }
  int GetRingbufSize(int src) override {
    return m_pEngine->Note<int>("CPYXODataInterface.GetRingbufSize", src);
  }
  int GetRingbufBuffedSize(int src) override {
    return m_pEngine->Note<int>("CPYXODataInterface.GetRingbufBuffedSize", src);
  }
  int EnableExternalCap(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.EnableExternalCap", on);
  }
  bool IsEnableExternalCap() override {
    return m_pEngine->Note<bool>("CPYXODataInterface.IsEnableExternalCap");
  }
  int EnableExternalRnd(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.EnableExternalRnd", on);
  }
  bool IsEnableExternalRnd() override {
    return m_pEngine->Note<bool>("CPYXODataInterface.IsEnableExternalRnd");
  }
  int ExternalPullRndBuffer(char* buf, int len, int rate, int channels, int bits) override {
    return m_pEngine->Note<int>("CPYXODataInterface.ExternalPullRndBuffer", buf, len, rate, channels, bits);
  }
  int muteRealTimeCommnicationSend(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.muteRealTimeCommnicationSend", on);
  }
  bool GetMuteStateOfRealTimeCommnicationSend() override {
    return m_pEngine->Note<bool>("CPYXODataInterface.GetMuteStateOfRealTimeCommnicationSend");
  }
  int muteRealTimeCommnicationPlay(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.muteRealTimeCommnicationPlay", on);
  }
  bool GetMuteStateOfRealTimeCommnicationPlay() override {
    return m_pEngine->Note<bool>("CPYXODataInterface.GetMuteStateOfRealTimeCommnicationPlay");
  }
  int SetBluetoothUseMediaType(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.SetBluetoothUseMediaType", on);
  }
  int OpenSpeaker(bool on) override { return m_pEngine->Note<int>("CPYXODataInterface.OpenSpeaker", on); }
  int AllowSwitchSpeaker(bool on) override {
    return m_pEngine->Note<int>("CPYXODataInterface.AllowSwitchSpeaker", on);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOFileAccompyInterface : public CPYXOFileAccompyInterface {
 public:
  explicit RecCPYXOFileAccompyInterface(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int SetAccompanyChangeKey(int key) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.SetAccompanyChangeKey", key);
  }
  // The call is recorded even if the file doesn't exist, as the path is never opened. For path
  // "s.mp3", true, -1, 0, 0 and 5 the arguments read "(s.mp3,1,-1,0,0,5)".
  int StartAccompany(const char* path, bool flag, int loops, int a, int b, uint32_t c) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StartAccompany", path, flag, loops, a, b, c);
  }
  int StopAccompany(int fadeMs) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StopAccompany", fadeMs);
  }
  // on is an int here, not a bool, so the journal shows the exact number: 2 stays 2, where a bool
  // parameter would show 1.
  int EnableSrc(int kind, int on) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.EnableSrc", kind, on);
  }
  int PauseAccompany() override { return m_pEngine->Note<int>("CPYXOFileAccompyInterface.PauseAccompany"); }
  int ResumeAccompany() override { return m_pEngine->Note<int>("CPYXOFileAccompyInterface.ResumeAccompany"); }
  int SetAccompanyVolumeDB(int level) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.SetAccompanyVolumeDB", level);
  }
  int GetAccompanyVolumeDB(int* level) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.GetAccompanyVolumeDB", level);
  }
  int SetAccompanyVolume(double volume) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.SetAccompanyVolume", volume);
  }
  // Returns double, so a fractional answer such as 0.75 arrives unchanged, while the int methods
  // around it would cut it to 0. SetAccompanyVolume has no influence on it.
  double GetAccompanyVolume() override {
    return m_pEngine->Note<double>("CPYXOFileAccompyInterface.GetAccompanyVolume");
  }
  int GetFileTotalTimeByMs() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.GetFileTotalTimeByMs");
  }
  int GetCurrentPlayedTimeByMs() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.GetCurrentPlayedTimeByMs");
  }
  // Returns false until told otherwise. Code that polls for the end of playback needs a true
  // answer, or a hook that sets one, to leave its loop.
  bool IsPlayEnd() override { return m_pEngine->Note<bool>("CPYXOFileAccompyInterface.IsPlayEnd"); }
  int SeekTo(int ms) override { return m_pEngine->Note<int>("CPYXOFileAccompyInterface.SeekTo", ms); }
  int StartChorusVocalAccompaniment(uint64_t id) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StartChorusVocalAccompaniment", id);
  }
  int StopChorusVocalAccompaniment() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StopChorusVocalAccompaniment");
  }
  int ChorusVocalBufferNeedReset() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.ChorusVocalBufferNeedReset");
  }
  int StartRecordForHardwareDelayTest() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StartRecordForHardwareDelayTest");
  }
  int StopRecordForHardwareDelayTest() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StopRecordForHardwareDelayTest");
  }
  int SetHardWareDelay(int ms) override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.SetHardWareDelay", ms);
  }
  int StartPreviewDelayTest() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StartPreviewDelayTest");
  }
  int StopPreviewDelayTest() override {
    return m_pEngine->Note<int>("CPYXOFileAccompyInterface.StopPreviewDelayTest");
  }
  bool IsPreviewDelayTestEnd() override {
    return m_pEngine->Note<bool>("CPYXOFileAccompyInterface.IsPreviewDelayTestEnd");
  }
  bool IsHardWareDelayRecordOverFlow() override {
    return m_pEngine->Note<bool>("CPYXOFileAccompyInterface.IsHardWareDelayRecordOverFlow");
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOEffectInterface : public CPYXOEffectInterface {
 public:
  explicit RecCPYXOEffectInterface(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  double getEffectsVolume() override {
    return m_pEngine->Note<double>("CPYXOEffectInterface.getEffectsVolume");
  }
  int setEffectsVolume(double volume) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.setEffectsVolume", volume);
  }
  // Three doubles follow the bool, and whole values look like integers. Sound 3 with "a.wav",
  // looping, pitch 1.0, pan 0.0 and gain 0.25 gives "(3,a.wav,1,1,0,0.25)", so read the fields by
  // position.
  int playEffect(int soundId, const char* path, bool loop, double pitch, double pan, double gain) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.playEffect", soundId, path, loop, pitch, pan, gain);
  }
  int pauseEffect(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.pauseEffect", soundId);
  }
  int pauseAllEffects() override { return m_pEngine->Note<int>("CPYXOEffectInterface.pauseAllEffects"); }
  int resumeEffect(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.resumeEffect", soundId);
  }
  int resumeAllEffects() override { return m_pEngine->Note<int>("CPYXOEffectInterface.resumeAllEffects"); }
  int stopEffect(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.stopEffect", soundId);
  }
  int stopAllEffects() override { return m_pEngine->Note<int>("CPYXOEffectInterface.stopAllEffects"); }
  int preloadEffect(int soundId, const char* path) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.preloadEffect", soundId, path);
  }
  int unloadEffect(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.unloadEffect", soundId);
  }
  int setVolumeOfEffect(int soundId, double volume) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.setVolumeOfEffect", soundId, volume);
  }
  // soundId is in the journal line but not in the answer key, so all effects report the same
  // volume.
  double getVolumeOfEffect(int soundId) override {
    return m_pEngine->Note<double>("CPYXOEffectInterface.getVolumeOfEffect", soundId);
  }
  int enableEffectSrc(int soundId, int kind, int on) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.enableEffectSrc", soundId, kind, on);
  }
  int getEffectDuration(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.getEffectDuration", soundId);
  }
  int getEffectPlayedTime(int soundId) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.getEffectPlayedTime", soundId);
  }
  // ms is unsigned, unlike SeekTo on the accompaniment face. A caller passing -1 is recorded here
  // as 4294967295 and there as -1.
  int seekToEffect(int soundId, uint32_t ms) override {
    return m_pEngine->Note<int>("CPYXOEffectInterface.seekToEffect", soundId, ms);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOFileRecordInterface : public CPYXOFileRecordInterface {
 public:
  explicit RecCPYXOFileRecordInterface(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // The three flags are recorded in the order mic, remote, accompaniment. "a.wav" at 48000 with 2
  // channels, mic and accompaniment but no remote gives "(a.wav,48000,2,1,0,1)".
  int StartRecord(const char* path, int rate, int channels, bool recordMic, bool recordRemote,
                  bool recordAccompany) override {
    return m_pEngine->Note<int>("CPYXOFileRecordInterface.StartRecord", path, rate, channels, recordMic,
                                recordRemote, recordAccompany);
  }
  int StopRecord() override { return m_pEngine->Note<int>("CPYXOFileRecordInterface.StopRecord"); }
  int PauseRecord() override { return m_pEngine->Note<int>("CPYXOFileRecordInterface.PauseRecord"); }
  int ResumeRecord() override { return m_pEngine->Note<int>("CPYXOFileRecordInterface.ResumeRecord"); }
  int EnableRecordLocalMic(bool on) override {
    return m_pEngine->Note<int>("CPYXOFileRecordInterface.EnableRecordLocalMic", on);
  }
  int EnableRecordAccompany(bool on) override {
    return m_pEngine->Note<int>("CPYXOFileRecordInterface.EnableRecordAccompany", on);
  }
  int EnableRecordRemote(bool on) override {
    return m_pEngine->Note<int>("CPYXOFileRecordInterface.EnableRecordRemote", on);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOArq : public PX::CPYXOArq {
 public:
  explicit RecCPYXOArq(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int SetRttValue(unsigned rtt) override { return m_pEngine->Note<int>("CPYXOArq.SetRttValue", rtt); }
  int EnablePyxoArq(bool on) override { return m_pEngine->Note<int>("CPYXOArq.EnablePyxoArq", on); }
  // Shows that a parameter block was passed, but not its fields. Two calls with different settings
  // give identical lines.
  int SetPyxoArqParam(stArqParam* param) override {
    return m_pEngine->Note<int>("CPYXOArq.SetPyxoArqParam", param);
  }
  int SetPyxoArqMode(ArqAlgorithmMode mode) override {
    return m_pEngine->Note<int>("CPYXOArq.SetPyxoArqMode", mode);
  }
  int GetPyxoArqInfoSize(int* size) override {
    return m_pEngine->Note<int>("CPYXOArq.GetPyxoArqInfoSize", size);
  }
  int GetPyxoArqStat(ArqReport_t* out, int* n) override {
    return m_pEngine->Note<int>("CPYXOArq.GetPyxoArqStat", out, n);
  }
  // The function isn't stored, so this face never calls it. A test that needs the callback to run
  // must keep its own copy and call it.
  int RegisterARQFunc(FECARQ_CBFunction function, void* context) override {
    return m_pEngine->Note<int>("CPYXOArq.RegisterARQFunc", function, context);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOMethods : public PX::CPYXOMethods {
 public:
  explicit RecCPYXOMethods(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // The method name is recorded as text and can be searched for, while arg appears as p or null
  // beside its length. The answer is shared by all names passed in: it is keyed by
  // "CPYXOMethods.call_method_name", not by the name argument.
  int call_method_name(const char* name, void* arg, int len) override {
    return m_pEngine->Note<int>("CPYXOMethods.call_method_name", name, arg, len);
  }
  int call_method_name_noarg(const char* name) override {
    return m_pEngine->Note<int>("CPYXOMethods.call_method_name_noarg", name);
  }
  int call_method_id(unsigned id, void* arg, int len) override {
    return m_pEngine->Note<int>("CPYXOMethods.call_method_id", id, arg, len);
  }
  int call_method_id_noarg(unsigned id) override {
    return m_pEngine->Note<int>("CPYXOMethods.call_method_id_noarg", id);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXODSPCtrl : public PX::CPYXODSPCtrl {
 public:
  explicit RecCPYXODSPCtrl(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // value is an untyped pointer, so the option's content isn't in the journal, just its name and
  // length. SetDSPParameter takes its value as a float, and there the number can be checked
  // directly.
  int SetDSPOption(const char* name, void* value, int len) override {
    return m_pEngine->Note<int>("CPYXODSPCtrl.SetDSPOption", name, value, len);
  }
  int SetDSPParameter(const char* version, const char* name, float value, int flag) override {
    return m_pEngine->Note<int>("CPYXODSPCtrl.SetDSPParameter", version, name, value, flag);
  }
  int GetDSPParameter(const char* name, void* out, int len) override {
    return m_pEngine->Note<int>("CPYXODSPCtrl.GetDSPParameter", name, out, len);
  }
  int GetPESVinfo(char* a, char* b, int len, float* value) override {
    return m_pEngine->Note<int>("CPYXODSPCtrl.GetPESVinfo", a, b, len, value);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOSpatializer : public PX::CPYXOSpatializer {
 public:
  explicit RecCPYXOSpatializer(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  // path is printed up to its terminating zero and len isn't applied to it: "abc" with length 2
  // gives "(abc,2)".
  int SetSpatializerResourcePath(const char* path, int len) override {
    return m_pEngine->Note<int>("CPYXOSpatializer.SetSpatializerResourcePath", path, len);
  }
  int EnableSpatializer(bool on) override {
    return m_pEngine->Note<int>("CPYXOSpatializer.EnableSpatializer", on);
  }
  bool IsEnableSpatializer() override {
    return m_pEngine->Note<bool>("CPYXOSpatializer.IsEnableSpatializer");
  }
  int UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation,
                        float distance) override {
    return m_pEngine->Note<int>("CPYXOSpatializer.UpdateSpatializer", uidLow, uidHigh, azimuth, elevation,
                                distance);
  }
  // Begins with the name of UpdateSpatializer, so a prefix without the opening parenthesis
  // collects lines of both methods. Each has its own answer, since Answer compares the whole name.
  int UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z) override {
    return m_pEngine->Note<int>("CPYXOSpatializer.UpdateSpatializer_xyz", uidLow, uidHigh, x, y, z);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOEnableSpeakerByUid : public PX::CPYXOEnableSpeakerByUid {
 public:
  explicit RecCPYXOEnableSpeakerByUid(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int EnableSpeakerByUid(bool on, unsigned uidLow, unsigned uidHigh) override {
    return m_pEngine->Note<int>("CPYXOEnableSpeakerByUid.EnableSpeakerByUid", on, uidLow, uidHigh);
  }
  // uidLow and uidHigh are arrays of count entries, but FormatArg sees two pointers. Two users
  // give "(p,p,2)", with no ids in the line.
  int WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count) override {
    return m_pEngine->Note<int>("CPYXOEnableSpeakerByUid.WhiteListClearAudioRecvState", uidLow, uidHigh,
                                count);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOLoopback : public PX::CPYXOLoopback {
 public:
  explicit RecCPYXOLoopback(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int EnableLoopback(bool on) override { return m_pEngine->Note<int>("CPYXOLoopback.EnableLoopback", on); }
  // Independent of EnableLoopback; a test that simulates an active loopback has to set this
  // answer.
  bool IsEnableLoopback() override { return m_pEngine->Note<bool>("CPYXOLoopback.IsEnableLoopback"); }
  int GetLoopbackBufCapacity() override {
    return m_pEngine->Note<int>("CPYXOLoopback.GetLoopbackBufCapacity");
  }
  int GetLoopbackBuffedSize() override { return m_pEngine->Note<int>("CPYXOLoopback.GetLoopbackBuffedSize"); }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOAecCtrl : public PX::CPYXOAecCtrl {
 public:
  explicit RecCPYXOAecCtrl(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int GetAecInfoStatistic(tagAECInfo_t* info) override {
    return m_pEngine->Note<int>("CPYXOAecCtrl.GetAecInfoStatistic", info);
  }
  int SetAecOption(const char* name, void* value, int len) override {
    return m_pEngine->Note<int>("CPYXOAecCtrl.SetAecOption", name, value, len);
  }
  // Leaves the out buffer as it was, whatever value is returned.
  int GetAecOption(const char* name, void* out, int len) override {
    return m_pEngine->Note<int>("CPYXOAecCtrl.GetAecOption", name, out, len);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXORsFEC : public PX::CPYXORsFEC {
 public:
  explicit RecCPYXORsFEC(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int GetFECStatisticsSize(int* size) override {
    return m_pEngine->Note<int>("CPYXORsFEC.GetFECStatisticsSize", size);
  }
  int GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate) override {
    return m_pEngine->Note<int>("CPYXORsFEC.GetFECStatistics", out, n, rate);
  }
  // Splits the id low half first, as SetUserID does. Neither the report array nor *n is written,
  // so after the call *n still holds the caller's number.
  int GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n) override {
    return m_pEngine->Note<int>("CPYXORsFEC.GetFECStatisticsUID", uidLow, uidHigh, out, n);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOFecConfig : public PX::CPYXOFecConfig {
 public:
  explicit RecCPYXOFecConfig(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int FecSetMergePacketMode(bool on) override {
    return m_pEngine->Note<int>("CPYXOFecConfig.FecSetMergePacketMode", on);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

class RecCPYXOJitterCtrl : public PX::CPYXOJitterCtrl {
 public:
  explicit RecCPYXOJitterCtrl(::kyz_test::RecordingEngine* engine) : m_pEngine(engine) {}
  int GetJitterInfoSize(int* size) override {
    return m_pEngine->Note<int>("CPYXOJitterCtrl.GetJitterInfoSize", size);
  }
  // Writes no entries and leaves *n alone. If the caller passes its capacity in *n, it finds that
  // same number afterwards and must not take it as a count of filled entries.
  int GetJitterInfoStatistic(JITTERInfo_t* out, int* n) override {
    return m_pEngine->Note<int>("CPYXOJitterCtrl.GetJitterInfoStatistic", out, n);
  }
  int SetJitterMinDelay(int ms) override {
    return m_pEngine->Note<int>("CPYXOJitterCtrl.SetJitterMinDelay", ms);
  }
  // Passes the three values on without checking their order or range, so the journal shows exactly
  // what the caller computed.
  int SetJitterMaxDelayThreshold(int a, int b, int c) override {
    return m_pEngine->Note<int>("CPYXOJitterCtrl.SetJitterMaxDelayThreshold", a, b, c);
  }

 protected:
  ::kyz_test::RecordingEngine* m_pEngine;
};

}  // namespace PX
