// The vision pass-throughs through the host's objects, which the context interface hands out and
// which reach the kits through the context facade and the context: with no kit bound (every kit
// call answers its load failure) and with fake kits bound into the wrappers, which record what
// reaches them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/host/slot_host.h"
#include "api/zkw_context_imp.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"
#include "pose/pose_tracker_helper.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "vision/av_vision_context.h"
#include "vision/face_renderer_helper.h"
#include "vision/face_tracker_helper.h"
#include "vision/pose_tracker_kit_helper.h"
#include "vision/wo_common_helper.h"
#include "vision/zkw_face_renderer_impl.h"
#include "vision/zkw_face_tracker_impl.h"
#include "vision/zkw_pose_tracker_impl.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AVContextProxy;
using nskyz::av::CFaceRendererHelper;
using nskyz::av::CFaceTrackerHelper;
using nskyz::av::CPoseTrackerHelper;
using nskyz::av::CPoseTrackerKitHelper;
using nskyz::av::CWOCommonHelper;
using nskyz::av::IAVVisionOperations;
using nskyz::av::ZKWFaceRenderer;
using nskyz::av::ZKWFaceTracker;
using nskyz::av::ZKWPoseTracker;

constexpr float kPi = 3.14159265358979f;
float Radians(float degrees) { return degrees * kPi / 180.0f; }

// ---- Fake kits: what they were handed, and what they answer ----
struct FakeKits {
  int handle = 0;  // its address is the handle
  int trackRet = 0;
  int poseRet = 0;
  bool poseFound = true;
  std::vector<tagFaceTrackerTrackedFace> faces;
  std::vector<std::string> paths;
  tagFaceTrackerImage image{};
  int orientation = -1;
  int releasedArrays = 0;
  tagFaceTrackerTrackedFace* releasedLast = nullptr;
  tagFaceTrackerParam param{};
  std::vector<unsigned char> config;
  std::vector<unsigned char> renderFaces;
  int renderType = -1;
  int renderCount = 0;
  int logLevel = -1;
  FaceRendererLogCallback logCallback = nullptr;
  int poseType = -1;
  float keyPoints[kZKWPoseKeyPointCount] = {};
  float box[kZKWPoseBoxCount] = {};
  float euler[kZKWPoseEulerCount] = {};
};
FakeKits g_kits;

const FaceTrackerEntryPoints kFaceTrackerKit = {
    [](void** h, const char* dir, const char* config) {
      g_kits.paths = {dir, config};
      *h = &g_kits.handle;
      return 0;
    },
    [](void*) {},
    [](void*) { return 0; },
    [](void*, tagFaceTrackerParam* p) {
      *p = g_kits.param;
      return 0;
    },
    [](void*, const tagFaceTrackerParam* p) {
      g_kits.param = *p;
      return 0;
    },
    [](void*, tagFaceTrackerImage image, int orientation, tagFaceTrackerTrackedFace** faces, int* count) {
      g_kits.image = image;
      g_kits.orientation = orientation;
      *faces = g_kits.faces.empty() ? nullptr : g_kits.faces.data();
      *count = static_cast<int>(g_kits.faces.size());
      return g_kits.trackRet;
    },
    [](tagFaceTrackerTrackedFace* faces) {
      ++g_kits.releasedArrays;
      g_kits.releasedLast = faces;
    },
    [] { return "ft-1.0"; },
};

const FaceRendererEntryPoints kFaceRendererKit = {
    [](FaceRendererLogCallback cb, int level) {
      g_kits.logCallback = cb;
      g_kits.logLevel = level;
    },
    [] { return "fr-2.0"; },
    [](void** h, const _tag_FaceRendererConfig* config) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(config);
      g_kits.config.assign(bytes, bytes + sizeof(*config));
      *h = &g_kits.handle;
      return 0;
    },
    [](void*, const char* a, const char* b) {
      g_kits.paths = {a, b};
      return 0;
    },
    [](void*, void*, void*, int type, int, int, int, _tag_FaceRendererFaceInfo* faces, int count) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(faces);
      g_kits.renderFaces.assign(bytes, bytes + sizeof(*faces) * count);
      g_kits.renderType = type;
      g_kits.renderCount = count;
      return 0;
    },
    [](void*) {},
};

const PoseTrackerEntryPoints kPoseTrackerKit = {
    [](const char* p1, const char* p2, const char* p3, const char* p4, const char* p5, const char* p6,
       void** h) {
      g_kits.paths = {p1, p2, p3, p4, p5, p6};
      *h = &g_kits.handle;
      return 0;
    },
    [](void*, void*, int, int, int type, _tag_PoseTrackerPoseInfo* pose) {
      g_kits.poseType = type;
      pose->bFound = g_kits.poseFound;
      pose->keyPoints = g_kits.keyPoints;
      pose->box = g_kits.box;
      pose->euler = g_kits.euler;
      return g_kits.poseRet;
    },
    [](void*) { return 0; },
};

class Vision : public ::testing::Test {
 protected:
  void SetUp() override {
    g_kits = FakeKits();
    kyz_test::InitSchedTestProcess();
    m_host = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
    m_context = AVContextProxy::CreateInstance();
  }
  void TearDown() override {
    AVContextProxy::DestroyInstance();
    kyz_test::SettleMainAndWorker();
    CFaceTrackerHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(nullptr);
    CFaceRendererHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(nullptr);
    CPoseTrackerKitHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(nullptr);
    CWOCommonHelper::GetInstance()->SetVersionEntryForTest(nullptr);
    CPoseTrackerHelper::GetInstance()->SetRenderEngine("native");
  }
  void BindKits() {
    CFaceTrackerHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(&kFaceTrackerKit);
    CFaceRendererHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(&kFaceRendererKit);
    CPoseTrackerKitHelper::GetInstance()->GetWrapper()->SetEntryPointsForTest(&kPoseTrackerKit);
  }
  bool Logged(const std::string& text) const { return m_log.Text().find(text) != std::string::npos; }
  template <class F>
  static int OnOtherThread(F f) {
    int ret = 0;
    std::thread t([&] { ret = f(); });
    t.join();
    return ret;
  }

  // The host's objects, as the context interface makes them.
  ZKWFaceTracker* NewFaceTracker(const char* a, const char* b) {
    return static_cast<ZKWFaceTracker*>(m_host->CreateFaceTracker(a, b));
  }
  ZKWFaceRenderer* NewFaceRenderer(const char* a, const char* b) {
    return static_cast<ZKWFaceRenderer*>(m_host->CreateFaceRenderer(a, b));
  }
  ZKWPoseTracker* NewPoseTracker() {
    return static_cast<ZKWPoseTracker*>(m_host->CreatePoseTracker("1", "2", "3", "4", "5", "6"));
  }

  kyz_test::LogFileCapture m_log{"vision"};
  kyz_test::ScopedDocumentsDir m_docs{m_log.Root() + "/docs"};
  IZKWContext* m_host = nullptr;
  // The facade's vision operations, which the host's objects call.
  IAVVisionOperations* m_context = nullptr;
  unsigned char m_pixels[16] = {};
};

TEST_F(Vision, WithoutKitsEveryCallAnswersTheLoadFailureInOrder) {
  ZKWFaceTracker* tracker = NewFaceTracker("models", "config.json");
  EXPECT_EQ(tracker->GetHandle(), nullptr);
  EXPECT_TRUE(Logged("ZKWFaceTracker::FaceTrackerCreateHandle ret = 740010"));
  EXPECT_TRUE(Logged("[API]FaceTrackerCreateHandle=740010")) << "through the facade";
  EXPECT_TRUE(Logged("AV_ASSERT_MESSAGE ERROR. AV_ERR_FACE_TRACKER_LOAD_FAIL."));
  EXPECT_TRUE(Logged("ZKWFaceTracker::FaceTrackerGetVersion version = unKnown"));
  _tag_ZKWFaceTrackerParam param{};
  EXPECT_EQ(tracker->GetParam(nullptr), AV_ERR_INVALID_ARGUMENT);  // the record is checked before the handle
  EXPECT_EQ(tracker->SetParam(nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(tracker->GetParam(&param), 740012);
  EXPECT_EQ(tracker->SetParam(&param), 740012);
  EXPECT_EQ(tracker->Reset(), 740012);
  _tag_ZKWFaceTrackerFaceInfo* faces = nullptr;
  int count = -1;
  // The process's context keeps the thread of the last handle made (by an earlier test, or none):
  // a new thread is never it, and the thread check answers before the null handle is looked at.
  EXPECT_EQ(OnOtherThread([&] {
              return tracker->TrackFace(m_pixels, IZKW_IMG_FORMAT_0, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &faces,
                                        &count);
            }),
            740013);
  EXPECT_TRUE(Logged("AV_ASSERT_MESSAGE ERROR. AV_ERR_FACE_TRACK_NOT_ON_CREATE_THREAD."));
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(count, -1);
  tracker->ReleaseTrackedFace(nullptr);
  EXPECT_EQ(tracker->Destroy(), 0);

  ZKWFaceRenderer* renderer = NewFaceRenderer("asset", "name");
  EXPECT_TRUE(Logged("ZKWFaceRenderer::FaceRendererCreateHandle ret = 740020"));
  EXPECT_TRUE(Logged("[API]FaceRendererCreateHandle = 740020"));
  EXPECT_TRUE(Logged("ZKWFaceRenderer::FaceRendererLoadAsset ret = 740021"));
  EXPECT_TRUE(Logged("ZKWFaceRenderer::FaceRendererGetVersion version = unKnown"));
  EXPECT_TRUE(Logged("AV_ASSERT_MESSAGE ERROR. AV_ERR_FACE_RENDERER_LOAD_FAIL."));
  _tag_ZKWFaceTrackerFaceInfo face{};
  EXPECT_EQ(OnOtherThread([&] {
              return renderer->RenderFace(m_pixels, m_pixels, IZKW_IMG_FORMAT_0, 4, 4, IZKW_IMG_ORIENTATION_0,
                                          &face, 1);
            }),
            740022);
  EXPECT_EQ(renderer->Destroy(), 0);

  m_log.Mark();
  ZKWPoseTracker* pose = NewPoseTracker();
  EXPECT_TRUE(Logged("ZKWPoseTracker::PoseTrackerCreateHandle ret = 740030"));
  EXPECT_TRUE(Logged("AV_ASSERT_MESSAGE ERROR. AV_ERR_POSE_DETECTOR_LOAD_FAIL."));
  _tag_ZKWPoseTrackerPoseInfo info;
  memset(&info, 0xAB, sizeof(info));
  EXPECT_EQ(pose->TrackPose(m_pixels, IZKW_IMG_FORMAT_23, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &info), 740030);
  const _tag_ZKWPoseTrackerPoseInfo zero{};
  EXPECT_EQ(memcmp(&info, &zero, sizeof(info)), 0);
  EXPECT_EQ(pose->SetRenderEngine("Unity"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(pose->Destroy(), 0);

  EXPECT_STREQ(m_context->FaceTrackerGetVersion(), "unKnown");
  EXPECT_STREQ(m_context->FaceRendererGetVersion(), "unKnown");
  m_log.Mark();
  EXPECT_EQ(AVContextProxy::GetContext()->WOCommonGetVersion(), "unKnown");
  EXPECT_TRUE(Logged("AV_ASSERT_MESSAGE ERROR. AV_ERR_FACE_TRACK_LOAD_FAIL."));
}

TEST_F(Vision, ContextChecksArgumentsBeforeTheKit) {
  void* handle = nullptr;
  EXPECT_EQ(m_context->FaceTrackerCreateHandle(&handle, nullptr, "c"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Logged("FaceTrackerCreateHandle modelDirPath is NULL"));
  EXPECT_EQ(m_context->FaceTrackerCreateHandle(&handle, "m", nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Logged("FaceTrackerCreateHandle configFileName is NULL"));
  m_context->FaceTrackerDestroyHandle(nullptr);
  EXPECT_TRUE(Logged("FaceTrackerDestroyHandle handle is NULL"));
  m_context->FaceRendererDestroyHandle(nullptr);
  EXPECT_TRUE(Logged("FaceRendererDestroyHandle handle is NULL"));
  EXPECT_EQ(m_context->FaceRendererLoadAsset(nullptr, "a", "b"), 740021);
  EXPECT_EQ(m_context->PoseTrackerTrackPose(nullptr, m_pixels, 0, 4, 4, 4, 0, nullptr),
            AV_ERR_INVALID_ARGUMENT);
}

// Counts its destructor runs.
class CountedPoseTracker : public ZKWPoseTracker {
 public:
  CountedPoseTracker(IAVVisionOperations* context, int* destroyed)
      : ZKWPoseTracker(context, "a", "b", "c", "d", "e", "f"), m_destroyed(destroyed) {}

 protected:
  ~CountedPoseTracker() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

TEST_F(Vision, DestroyDeletesThePoseTrackerOnceAndPassesTheSixPathsInOrder) {
  BindKits();
  int destroyed = 0;
  auto* tracker = new CountedPoseTracker(m_context, &destroyed);
  EXPECT_EQ(g_kits.paths, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(tracker->GetHandle(), &g_kits.handle);
  EXPECT_EQ(tracker->Destroy(), 0);
  EXPECT_EQ(destroyed, 1);
  // The context interface's factory hands its six paths on in the same order.
  IZKWPoseTracker* made = m_host->CreatePoseTracker("p1", "p2", "p3", "p4", "p5", "p6");
  EXPECT_EQ(g_kits.paths, (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6"}));
  EXPECT_EQ(made->Destroy(), 0);
}

TEST_F(Vision, FaceRecordsCarryTheLastValuesAndTheConvertedAngles) {
  BindKits();
  ZKWFaceTracker* tracker = NewFaceTracker("models", "config.json");
  ASSERT_EQ(tracker->GetHandle(), &g_kits.handle);
  EXPECT_EQ(g_kits.paths, (std::vector<std::string>{"models", "config.json"}));
  EXPECT_TRUE(Logged("ZKWFaceTracker::FaceTrackerGetVersion version = ft-1.0"));

  g_kits.faces.resize(2);
  for (size_t f = 0; f < 2; ++f) {
    for (int i = 0; i < kFaceTrackerFaceValues; ++i)
      g_kits.faces[f].values[i] = static_cast<float>(f * 100000 + i);
  }
  // A head angle of 170 degrees against each orientation: 170 - (4 - o) x 90, folded once.
  const struct {
    IZKW_IMG_ORIENTATION orientation;
    float roll;
  } cases[] = {{IZKW_IMG_ORIENTATION_1, -100.0f},
               {IZKW_IMG_ORIENTATION_3, 80.0f},
               {IZKW_IMG_ORIENTATION_0, 170.0f},
               {IZKW_IMG_ORIENTATION_4, 170.0f},
               {IZKW_IMG_ORIENTATION_2, -10.0f}};
  for (const auto& c : cases) {
    for (auto& face : g_kits.faces) {  // the helper converts the kit's records in place
      face.values[kFaceTrackerPitchIndex] = Radians(30.0f);
      face.values[kFaceTrackerYawIndex] = Radians(-45.0f);
      face.values[kFaceTrackerRollIndex] = Radians(170.0f);
    }
    _tag_ZKWFaceTrackerFaceInfo* faces = nullptr;
    int count = 0;
    ASSERT_EQ(tracker->TrackFace(m_pixels, IZKW_IMG_FORMAT_3, 640, 480, 1920, c.orientation, &faces, &count),
              0);
    ASSERT_EQ(count, 2);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(g_kits.image.data, m_pixels);
    EXPECT_EQ(g_kits.image.width, 640);
    EXPECT_EQ(g_kits.image.height, 480);
    EXPECT_EQ(g_kits.image.size3, 1920);
    EXPECT_EQ(g_kits.image.type, 5);
    EXPECT_EQ(g_kits.orientation, c.orientation);
    EXPECT_EQ(g_kits.releasedLast, g_kits.faces.data());
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < kZKWFaceDataCount; ++i) {
        ASSERT_EQ(faces[f].faceData[i], static_cast<float>(f * 100000 + kFaceTrackerFaceValues - 51 + i));
      }
      EXPECT_NEAR(faces[f].pitch, 30.0f, 1e-3);
      EXPECT_NEAR(faces[f].yaw, -45.0f, 1e-3);
      EXPECT_NEAR(faces[f].roll, c.roll, 1e-3) << "orientation " << c.orientation;
    }
    tracker->ReleaseTrackedFace(faces);
  }
  EXPECT_EQ(g_kits.releasedArrays, 5);

  // A failed or empty tracking leaves the outputs alone, and the kit still gets its array back.
  for (int ret : {0, 77}) {
    g_kits.trackRet = ret;
    if (ret == 0) g_kits.faces.clear();
    _tag_ZKWFaceTrackerFaceInfo* faces = nullptr;
    int count = -1;
    EXPECT_EQ(
        tracker->TrackFace(m_pixels, IZKW_IMG_FORMAT_0, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &faces, &count),
        ret);
    EXPECT_EQ(faces, nullptr);
    EXPECT_EQ(count, -1);
  }
  EXPECT_EQ(g_kits.releasedArrays, 7);

  // Tracking belongs to the creating thread; the check comes before the handle's.
  _tag_ZKWFaceTrackerFaceInfo* faces = nullptr;
  int count = 0;
  EXPECT_EQ(OnOtherThread([&] {
              return tracker->TrackFace(m_pixels, IZKW_IMG_FORMAT_0, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &faces,
                                        &count);
            }),
            740013);
  EXPECT_EQ(OnOtherThread([&] {
              return m_context->FaceTrackerTrackFace(nullptr, m_pixels, 0, 4, 4, 4, 0, &faces, &count);
            }),
            740013);
  EXPECT_EQ(m_context->FaceTrackerTrackFace(nullptr, m_pixels, 0, 4, 4, 4, 0, &faces, &count), 740012);
  EXPECT_EQ(tracker->Destroy(), 0);
}

TEST_F(Vision, ParametersAreCopiedBothWays) {
  BindKits();
  ZKWFaceTracker* tracker = NewFaceTracker("m", "c");
  _tag_ZKWFaceTrackerParam in{1, -2, 3, true, 0.5f, 6};
  EXPECT_EQ(tracker->SetParam(&in), 0);
  EXPECT_EQ(memcmp(&g_kits.param, &in, sizeof(in)), 0);
  EXPECT_TRUE(Logged("FaceTrackerSetParam ret = 0 param = 1--2-3-1-0.500000-6"));
  g_kits.param.nParam5 = 60;
  _tag_ZKWFaceTrackerParam out{};
  EXPECT_EQ(tracker->GetParam(&out), 0);
  EXPECT_EQ(out.nParam5, 60);
  EXPECT_EQ(out.nParam1, -2);
  EXPECT_EQ(tracker->Destroy(), 0);
}

TEST_F(Vision, RendererGetsItsConfigurationAndZeroLedFaceRecords) {
  BindKits();
  ZKWFaceRenderer* renderer = NewFaceRenderer("asset-a", "asset-b");
  ASSERT_EQ(g_kits.config.size(), 4240u);
  for (size_t i = 0; i < g_kits.config.size(); ++i) {
    if (i < 4232 || i >= 4236) {
      ASSERT_EQ(g_kits.config[i], 0) << i;
    }
  }
  int32_t flag = 0;
  memcpy(&flag, &g_kits.config[4232], 4);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(g_kits.logLevel, 4);
  EXPECT_EQ(g_kits.paths, (std::vector<std::string>{"asset-a", "asset-b"}));
  EXPECT_TRUE(Logged("ZKWFaceRenderer::FaceRendererGetVersion version = fr-2.0"));
  ASSERT_NE(g_kits.logCallback, nullptr);
  g_kits.logCallback("kit says hi");
  EXPECT_TRUE(Logged("FACE # kit says hi"));

  _tag_ZKWFaceTrackerFaceInfo faces[3];
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < kZKWFaceDataCount; ++i) faces[f].faceData[i] = static_cast<float>(f * 1000 + i + 1);
    faces[f].pitch = 1.0f + f;
    faces[f].yaw = 2.0f + f;
    faces[f].roll = 3.0f + f;
  }
  ASSERT_EQ(
      renderer->RenderFace(m_pixels, m_pixels, IZKW_IMG_FORMAT_25, 4, 4, IZKW_IMG_ORIENTATION_1, faces, 3),
      0);
  EXPECT_EQ(g_kits.renderType, 7);
  ASSERT_EQ(g_kits.renderFaces.size(), 3u * 408u);
  for (int f = 0; f < 3; ++f) {
    const unsigned char* record = &g_kits.renderFaces[408 * f];
    for (int i = 0; i < 192; ++i) ASSERT_EQ(record[i], 0) << f << " " << i;
    EXPECT_EQ(memcmp(record + 192, &faces[f], 216), 0) << f;
  }

  EXPECT_EQ(
      renderer->RenderFace(m_pixels, m_pixels, IZKW_IMG_FORMAT_0, 4, 4, IZKW_IMG_ORIENTATION_0, faces, 0),
      1004);
  EXPECT_TRUE(Logged("trackedCount invalid"));
  EXPECT_EQ(
      renderer->RenderFace(m_pixels, m_pixels, IZKW_IMG_FORMAT_0, 4, 4, IZKW_IMG_ORIENTATION_0, nullptr, 2),
      1004);
  // Another thread is refused before the count is looked at.
  EXPECT_EQ(OnOtherThread([&] {
              return renderer->RenderFace(m_pixels, m_pixels, IZKW_IMG_FORMAT_0, 4, 4, IZKW_IMG_ORIENTATION_0,
                                          faces, 0);
            }),
            740022);
  EXPECT_EQ(m_context->FaceRendererRender(nullptr, m_pixels, m_pixels, 0, 4, 4, 0, faces, 0), 740021);
  EXPECT_TRUE(Logged("face render handle is null"));
  EXPECT_EQ(renderer->Destroy(), 0);
}

TEST_F(Vision, ImageFormatsMapPerKitAndUnknownFormatsGiveZero) {
  BindKits();
  const struct {
    int format;
    int face;
    int pose;
  } table[] = {{0, 8, 0},  {1, 4, 0},  {2, 8, 0},  {3, 5, 0}, {4, 1, 0},  {5, 0, 0},  {23, 8, 1},
               {24, 8, 1}, {25, 7, 1}, {26, 6, 1}, {6, 0, 0}, {22, 0, 0}, {99, 0, 0}, {-1, 0, 0}};
  void* handle = nullptr;
  ASSERT_EQ(m_context->FaceTrackerCreateHandle(&handle, "m", "c"), 0);
  void* renderer = nullptr;
  ASSERT_EQ(m_context->FaceRendererCreateHandle(&renderer), 0);
  _tag_ZKWFaceTrackerFaceInfo face{};
  for (const auto& row : table) {
    _tag_ZKWFaceTrackerFaceInfo* faces = nullptr;
    int count = 0;
    ASSERT_EQ(m_context->FaceTrackerTrackFace(handle, m_pixels, row.format, 4, 4, 4, 0, &faces, &count), 0);
    EXPECT_EQ(g_kits.image.type, row.face) << row.format;
    ASSERT_EQ(m_context->FaceRendererRender(renderer, m_pixels, m_pixels, row.format, 4, 4, 0, &face, 1), 0);
    EXPECT_EQ(g_kits.renderType, row.face) << row.format;
    _tag_ZKWPoseTrackerPoseInfo pose;
    ASSERT_EQ(m_context->PoseTrackerTrackPose(&g_kits.handle, m_pixels, row.format, 4, 4, 4, 0, &pose), 0);
    EXPECT_EQ(g_kits.poseType, row.pose) << row.format;
  }
  m_context->FaceTrackerDestroyHandle(handle);
  m_context->FaceRendererDestroyHandle(renderer);
}

TEST_F(Vision, PoseRecordCarriesTheArraysAndTheEngineAngles) {
  BindKits();
  ZKWPoseTracker* tracker = NewPoseTracker();
  for (int i = 0; i < kZKWPoseKeyPointCount; ++i) g_kits.keyPoints[i] = 0.25f * i;
  for (int i = 0; i < kZKWPoseBoxCount; ++i) g_kits.box[i] = 10.0f + i;
  auto fillEuler = [] {
    for (int j = 0; j < 24; ++j) {
      g_kits.euler[3 * j] = Radians(10.0f);
      g_kits.euler[3 * j + 1] = Radians(20.0f);
      g_kits.euler[3 * j + 2] = Radians(30.0f);
    }
  };
  fillEuler();
  _tag_ZKWPoseTrackerPoseInfo pose;
  ASSERT_EQ(tracker->TrackPose(m_pixels, IZKW_IMG_FORMAT_24, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &pose), 0);
  EXPECT_TRUE(pose.bFound);
  EXPECT_EQ(memcmp(pose.keyPoints, g_kits.keyPoints, sizeof(pose.keyPoints)), 0);
  EXPECT_EQ(memcmp(pose.box, g_kits.box, sizeof(pose.box)), 0);
  for (int j = 0; j < 24; ++j) {
    EXPECT_NEAR(pose.euler[3 * j], 10.0f, 1e-3);
    EXPECT_NEAR(pose.euler[3 * j + 2], 30.0f, 1e-3);
  }

  // The engine chosen on the object converts every later pose: joint 0 read back in YXZ.
  EXPECT_EQ(tracker->SetRenderEngine("unity"), 0);
  fillEuler();
  ASSERT_EQ(tracker->TrackPose(m_pixels, IZKW_IMG_FORMAT_24, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &pose), 0);
  EXPECT_NEAR(pose.euler[0], 1.033f, 1e-3);
  EXPECT_NEAR(pose.euler[1], -22.246f, 1e-3);
  EXPECT_NEAR(pose.euler[2], 28.029f, 1e-3);

  // A pose not found keeps only the flag; a failed call leaves the record zeroed.
  const _tag_ZKWPoseTrackerPoseInfo zero{};
  g_kits.poseFound = false;
  ASSERT_EQ(tracker->TrackPose(m_pixels, IZKW_IMG_FORMAT_24, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &pose), 0);
  EXPECT_EQ(memcmp(&pose, &zero, sizeof(pose)), 0);
  g_kits.poseFound = true;
  g_kits.poseRet = 5;
  EXPECT_EQ(tracker->TrackPose(m_pixels, IZKW_IMG_FORMAT_24, 4, 4, 4, IZKW_IMG_ORIENTATION_0, &pose), 5);
  EXPECT_TRUE(pose.bFound);
  EXPECT_EQ(memcmp(pose.euler, zero.euler, sizeof(pose.euler)), 0);
  EXPECT_EQ(tracker->Destroy(), 0);
}

// A host compiled against include/ alone finds the objects' operations in the header's slots.
TEST_F(Vision, AHostReachesThePoseTrackerBySlotNumber) {
  EXPECT_EQ(slothost::CallPoseTrackerSetRenderEngine(m_host, "unity"), 0);
  EXPECT_TRUE(Logged("SetRenderEngine -> unity"));
  EXPECT_EQ(slothost::CallPoseTrackerSetRenderEngine(m_host, "Unity"), AV_ERR_INVALID_ARGUMENT);
}

TEST_F(Vision, CommonVersionComesFromItsEntryWhenBound) {
  CWOCommonHelper::GetInstance()->SetVersionEntryForTest([] { return "wo-3.1"; });
  EXPECT_EQ(AVContextProxy::GetContext()->WOCommonGetVersion(), "wo-3.1");
}

}  // namespace
