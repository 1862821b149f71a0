// A C# host of the installed library through its C functions: registers the ten room callbacks as
// delegates it keeps alive for the life of the process, enters a room, stays about three seconds
// with its microphone on, leaves, records a voice message of about a second and a half, uploads it,
// downloads it again by its file id and plays the download, and stops, polling at 60 Hz on its main
// thread.
//
//   mono kyz_csharp_host.exe APP_HOST ROOM ROOM_TYPE OPEN_ID [TICKET_HEX]
//
// Prints each callback as the C host does; exits 0 when the enter completed with 0, the exit
// completed and the voice message was recorded, uploaded, downloaded and played with 0, every callback
// having run on the main thread. Threads: the main thread only.
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Threading;

static class Kyz {
  const string Lib = "kyz";
  // The header version this host was written against (kyz_c_bridge.h).
  public const string HeaderVersion = "2_9_13_452618d5";

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void EnterRoomComplete(int result, [MarshalAs(UnmanagedType.LPStr)] string errorInfo);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void ExitRoomComplete();
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void RoomDisconnect(int result, [MarshalAs(UnmanagedType.LPStr)] string errorInfo);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void EndpointsUpdateInfo(int eventId, int count, IntPtr openIds);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void OnRoomEvent(int newRoomType);
  // C's bool is one byte.
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void DeviceStateChanged(int type, [MarshalAs(UnmanagedType.LPStr)] string deviceId,
                                          [MarshalAs(UnmanagedType.I1)] bool state);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void AudioEngineReady();
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void RoomQuality(int weight, float loss, int delay);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void DisableAudioIssue(int a, int b, int c);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void OnEvent(int eventId, int result, [MarshalAs(UnmanagedType.LPStr)] string text);
  // The record and play completions of a voice message.
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void PttFileComplete(int code, [MarshalAs(UnmanagedType.LPStr)] string filePath);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void PttUploadComplete(int code, [MarshalAs(UnmanagedType.LPStr)] string filePath,
                                         [MarshalAs(UnmanagedType.LPStr)] string fileId);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  public delegate void PttDownloadComplete(int code, [MarshalAs(UnmanagedType.LPStr)] string filePath,
                                           [MarshalAs(UnmanagedType.LPStr)] string fileId,
                                           [MarshalAs(UnmanagedType.LPStr)] string auditResult);

  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_Poll();
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern void DIRUDE_AVContext_SetDelegate(EnterRoomComplete enter, ExitRoomComplete exit,
      RoomDisconnect disconnect, EndpointsUpdateInfo endpoints, OnRoomEvent roomEvent, DeviceStateChanged device,
      AudioEngineReady engineReady, RoomQuality quality, DisableAudioIssue disableAudio, OnEvent onEvent);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_SetLogLevel(int levelWrite, int levelPrint);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_SetHost(string chatHost, string pttHost);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int RnnNsSetWeightFile(string path);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_Start(string headerVersion, string appId, string openId);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_EnterRoom(string roomId, byte[] authBuffer, int authBufferLength,
                                                      int roomType);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_ExitRoom();
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_Stop();
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice([MarshalAs(UnmanagedType.I1)] bool enable);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVAudioCtrl_EnableAudioSend([MarshalAs(UnmanagedType.I1)] bool enable);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_AVContext_SetAdvanceParams(string key, string value);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_StartRecording(string filePath, PttFileComplete callback);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_StopRecording();
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_StartPlayFile(string filePath, PttFileComplete callback);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_GetVoiceFileDuration(string filePath);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_SetAppInfo(string appId, string openId);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_ApplyPTTAuthbuffer(byte[] authBuffer, int length);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_UploadRecordedFile(string filePath, PttUploadComplete callback);
  [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
  public static extern int DIRUDE_PTT_DownloadRecordedFile(string fileId, string filePath,
                                                           PttDownloadComplete callback);
}

static class Host {
  static int mainThread;
  static int entered = -1;
  static bool exited;
  static bool offMain;
  static int recorded = -1;
  static int played = -1;
  static int uploaded = -1;
  static int downloaded = -1;
  static string fileId = "";

  // The library keeps only the function pointers: the delegates must outlive every call.
  static readonly Kyz.EnterRoomComplete enterCb = (result, info) => {
    Seen(string.Format("enterRoomComplete {0} \"{1}\"", result, info));
    entered = result;
  };
  static readonly Kyz.ExitRoomComplete exitCb = () => {
    Seen("exitRoomComplete");
    exited = true;
  };
  static readonly Kyz.RoomDisconnect disconnectCb = (result, info) =>
      Seen(string.Format("roomDisconnect {0} \"{1}\"", result, info));
  static readonly Kyz.EndpointsUpdateInfo endpointsCb = (eventId, count, openIds) => {
    var line = "endpointsUpdateInfo " + eventId;
    for (int i = 0; i < count; i++)
      line += " " + Marshal.PtrToStringAnsi(Marshal.ReadIntPtr(openIds, i * IntPtr.Size));
    Seen(line);
  };
  static readonly Kyz.OnRoomEvent roomEventCb = newRoomType => Seen("onRoomEvent " + newRoomType);
  static readonly Kyz.DeviceStateChanged deviceCb = (type, deviceId, state) =>
      Seen(string.Format("onDeviceStateChangedEvent {0} \"{1}\" {2}", type, deviceId, state ? "true" : "false"));
  static readonly Kyz.AudioEngineReady engineReadyCb = () => Seen("audioEngineReady");
  static readonly Kyz.RoomQuality qualityCb = (weight, loss, delay) =>
      Seen(string.Format(System.Globalization.CultureInfo.InvariantCulture, "roomQuality {0} {1:F3} {2}", weight,
                         loss, delay));
  static readonly Kyz.DisableAudioIssue disableAudioCb = (a, b, c) =>
      Seen(string.Format("disableAudioIssue {0} {1} {2}", a, b, c));
  static readonly Kyz.OnEvent eventCb = (eventId, result, text) =>
      Seen(string.Format("onEventCallback {0} {1} {2}", eventId, result, text ?? "(null)"));
  static readonly Kyz.PttFileComplete recordCb = (code, path) => {
    Seen(string.Format("pttRecordComplete {0} \"{1}\"", code, path));
    recorded = code;
  };
  static readonly Kyz.PttUploadComplete uploadCb = (code, path, id) => {
    Seen(string.Format("pttUploadComplete {0} \"{1}\" \"{2}\"", code, path, id));
    fileId = id ?? "";
    uploaded = code;
  };
  static readonly Kyz.PttDownloadComplete downloadCb = (code, path, id, audit) => {
    Seen(string.Format("pttDownloadComplete {0} \"{1}\" \"{2}\" \"{3}\"", code, path, id, audit));
    downloaded = code;
  };
  static readonly Kyz.PttFileComplete playCb = (code, path) => {
    Seen(string.Format("pttPlayComplete {0} \"{1}\"", code, path));
    played = code;
  };

  // One voice message: recorded from the microphone into a file of its own, uploaded, downloaded by
  // its file id into another file and played from there. Any length is kept: the virtual device's
  // clock may run late on a busy machine.
  static void VoiceRound(string openId) {
    var path = string.Format("/tmp/kyz_csharp_host_{0}.silk", Process.GetCurrentProcess().Id);
    var received = string.Format("/tmp/kyz_csharp_host_{0}_received.silk", Process.GetCurrentProcess().Id);
    var auth = System.Text.Encoding.ASCII.GetBytes("loopback-voice-ticket");
    Kyz.DIRUDE_AVContext_SetAdvanceParams("SetPTTRecordMinTime", "0");
    Console.WriteLine("pttSetAppInfo " + Kyz.DIRUDE_PTT_SetAppInfo("1400", openId));
    Console.WriteLine("pttApplyPTTAuthbuffer " + Kyz.DIRUDE_PTT_ApplyPTTAuthbuffer(auth, auth.Length));
    Console.WriteLine("pttStartRecording " + Kyz.DIRUDE_PTT_StartRecording(path, recordCb));
    PollFor(1.5, null);
    Console.WriteLine("pttStopRecording " + Kyz.DIRUDE_PTT_StopRecording());
    PollFor(20.0, () => recorded != -1);
    if (recorded == 0) {
      Console.WriteLine(string.Format("pttVoiceFile {0} ms", Kyz.DIRUDE_PTT_GetVoiceFileDuration(path)));
      Console.WriteLine("pttUploadRecordedFile " + Kyz.DIRUDE_PTT_UploadRecordedFile(path, uploadCb));
      PollFor(20.0, () => uploaded != -1);
    }
    if (uploaded == 0) {
      Console.WriteLine("pttDownloadRecordedFile " + Kyz.DIRUDE_PTT_DownloadRecordedFile(fileId, received, downloadCb));
      PollFor(20.0, () => downloaded != -1);
    }
    if (downloaded == 0) {
      Console.WriteLine("pttStartPlayFile " + Kyz.DIRUDE_PTT_StartPlayFile(received, playCb));
      PollFor(20.0, () => played != -1);
    }
    System.IO.File.Delete(path);
    System.IO.File.Delete(received);
  }

  static void Seen(string line) {
    Console.WriteLine(line);
    if (Thread.CurrentThread.ManagedThreadId != mainThread) {
      offMain = true;
      Console.WriteLine(line.Split(' ')[0] + ": not on the main thread");
    }
  }

  // Polls at 60 Hz until done() says so (null: for the whole time) or the time is over.
  static void PollFor(double seconds, Func<bool> done) {
    var clock = Stopwatch.StartNew();
    while (clock.Elapsed.TotalSeconds < seconds && (done == null || !done())) {
      Kyz.DIRUDE_Poll();
      Thread.Sleep(16);
    }
  }

  static int Main(string[] args) {
    if (args.Length < 4 || args.Length > 5 || (args.Length == 5 && args[4].Length % 2 != 0)) {
      Console.Error.WriteLine("usage: kyz_csharp_host.exe APP_HOST ROOM ROOM_TYPE OPEN_ID [TICKET_HEX]");
      return 2;
    }
    var ticket = new byte[args.Length == 5 ? args[4].Length / 2 : 0];
    for (int i = 0; i < ticket.Length; i++) ticket[i] = Convert.ToByte(args[4].Substring(2 * i, 2), 16);
    mainThread = Thread.CurrentThread.ManagedThreadId;

    Kyz.DIRUDE_AVContext_SetDelegate(enterCb, exitCb, disconnectCb, endpointsCb, roomEventCb, deviceCb,
                                     engineReadyCb, qualityCb, disableAudioCb, eventCb);
    Kyz.DIRUDE_AVContext_SetLogLevel(2, 0);  // the log to its file only: standard output is the host's
    // Before the start, which keeps hosts that were set (it picks the app id's region otherwise).
    Kyz.DIRUDE_AVContext_SetHost(args[0], args[0]);
    int started = Kyz.DIRUDE_AVContext_Start(Kyz.HeaderVersion, "1400", args[3]);
    Console.WriteLine("start " + started);
    // The noise suppressor's weight file: a path is taken, one longer than a path may be is not.
    Console.WriteLine("rnnNsSetWeightFile " + Kyz.RnnNsSetWeightFile("/nonexistent/kyz-weights.bin") + " " +
                      Kyz.RnnNsSetWeightFile(new string('w', 4096)));
    Kyz.RnnNsSetWeightFile(null);
    Kyz.DIRUDE_AVContext_EnterRoom(args[1], ticket, ticket.Length, int.Parse(args[2]));
    PollFor(20.0, () => entered != -1);
    if (entered == 0) {
      Kyz.DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(true);
      Kyz.DIRUDE_AVAudioCtrl_EnableAudioSend(true);
      PollFor(3.0, null);
      Kyz.DIRUDE_AVContext_ExitRoom();
      PollFor(20.0, () => exited);
    }
    if (started == 0) VoiceRound(args[3]);
    Console.WriteLine("stop " + Kyz.DIRUDE_AVContext_Stop());
    return started == 0 && entered == 0 && exited && recorded == 0 && uploaded == 0 && downloaded == 0 && played == 0 &&
                   !offMain ? 0 : 1;
  }
}
