// The video binding: the real video client started towards the stand-in video service, its
// notifications sent by the stand-in to the client's task and handed to the server thread, and
// the media objects of the tests that the handlers reach.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_env.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_init_module.h"
#include "media_parameters.h"
#include "media_sync_callback.h"
#include "media_video_server.h"
#include "scripted_vctl.h"
#include "service_env.h"
#include "video_codec_interface.h"
#include "vyra_test_wait.h"
#include "vyra_video_interface.h"
#include "vyra_video_notify.h"

using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Notify;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

// What a media object of the tests was called with, and on which thread.
struct Seen {
    std::string call;
    std::vector<uint32_t> values;
    std::thread::id thread;
};

class Recorder {
public:
    void Note(const std::string &call, std::vector<uint32_t> values)
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back({call, std::move(values), std::this_thread::get_id()});
    }
    std::vector<Seen> Calls() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_.size();
    }

private:
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

uint32_t Read(const int32_t *data, size_t i)
{
    uint32_t v;
    std::memcpy(&v, data + i, sizeof(v));
    return v;
}

class CodecMedia : public Media, public VideoCodecManagerInterface, public Recorder {
public:
    CodecMedia(int type, const char *name) : Media(type, name) {}
    void *Interfaces() override { return static_cast<VideoCodecManagerInterface *>(this); }
    void RecvDecodeStatus(uint32_t id, const VideoDecodeStatus &s, uint32_t value) override
    {
        Note("status", {id, s.width, s.height, s.value, s.flag, value});
    }
    void RecvKeyFrameRequest(uint32_t id) override { Note("keyframe", {id}); }
    void RecvDecoderRecreateReq(uint32_t id) override { Note("recreate", {id}); }
    int GetCapabilty(std::vector<VideoCodecCapability> &, uint32_t &) override { return 0; }
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &) override {}
    void CodecResrcInsufficientNotify(const int32_t *data) override { Note("insufficient", {Read(data, 0)}); }
    void RecvEncoderStatus(const int32_t *data) override { Note("encoder", {Read(data, 0), Read(data, 1)}); }
};

class ThirdInMedia : public Media, public ThirdInInterface, public Recorder {
public:
    ThirdInMedia() : Media(0x10d0000, "third_in") {}
    void *Interfaces() override { return static_cast<ThirdInInterface *>(this); }
    ThirdInAppInfo GetAppInfo() override { return {}; }
    int GetChrStatistics(MediaChrCaptureStatistics &) override { return 0; }
    void RecvThirdInPixelInfo(uint32_t) override {}
    void RecvFrameRefreshRequest(uint32_t value) override { Note("refresh", {value}); }
    std::unique_ptr<Parameters> CreateDeviceParam() override { return nullptr; }
    int ApplyDeviceParam(Parameters &) override { return 0; }
};

// Runs fn on the server thread, as everything that touches the media registry does.
template <typename F> void OnServer(F fn)
{
    SyncCallback call;
    call.SetCallback(fn);
    call.Run();
}

// A media object of the tests in the media registry for the scope of a test; the registry
// deletes it when it is released.
template <typename T> class Registered {
public:
    template <typename... Args> explicit Registered(Args... args) : media_(new T(args...))
    {
        type_ = media_->Type();
        OnServer([this] { Media::RegisterMedia(*media_, Parameters("")); });
    }
    ~Registered()
    {
        const int type = type_;
        OnServer([type] { Media::ForceRelease(type); });
    }
    T &operator*() { return *media_; }
    T *operator->() { return media_; }

private:
    T *media_;
    int type_;
};

Recorder g_exits;
void VideoExit()
{
    g_exits.Note("exit", {});
}

// Notifications are handled on other threads: the tests wait for the calls they expect.
// Waits until r has seen n calls, for as long as calls keep arriving: a thousand hand-overs to
// the server thread take long on a loaded machine, but none may stall for 10 s.
bool WaitCount(const Recorder &r, size_t n)
{
    size_t seen = r.Count();
    while (seen < n) {
        if (!vyra::test::WaitFor([&] { return r.Count() != seen; }, 10000)) {
            return false;
        }
        seen = r.Count();
    }
    return true;
}

class VideoEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_test::StartServices();
        engine_test::Reset();
        engine_test::AnswerVideoInit();
        SetQueueServerName("MC");
        InitVideoServer();
    }
    static bool Logged(const std::string &text) { return engine_test::Log().Contains(text); }
};

} // namespace

TEST(VideoBinding, WithoutAQueueServerNameNothingIsBound)
{
    engine_test::Reset();
    SetQueueServerName("");
    InitVideoServer();
    EXPECT_TRUE(engine_test::Log().Contains("1|InitVideoServer|VideoServer|Video init, shmServer is null!"));
    EXPECT_FALSE(engine_test::Log().Contains("Init video client end"));
    EXPECT_TRUE(Vctl::Requests().empty());
}

TEST_F(VideoEvents, BindingOpensTheClientAndGoesOnAfterAFailedStart)
{
    EXPECT_TRUE(Logged("3|InitVideoServer|VideoServer|Init video client begin"));
    EXPECT_TRUE(Logged("Init video client end"));
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_INIT).size(), 1u);

    engine_test::Reset();
    Vctl::Answer(VYRA_VIDEO_MSG_INIT, Reply(VYRA_VIDEO_MSG_INIT, 0x33));
    Vctl::Answer(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, Reply(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, 0));
    InitVideoServer();
    // The queue server name goes to the video service.
    ASSERT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT).size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(Vctl::RequestsOf(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT)[0].data.data() + 16),
                 "MC");
    EXPECT_TRUE(Logged("Video init failed ret:0x33."));
    EXPECT_TRUE(Logged("Init video client end"));
    // The callback is still installed: notifications keep arriving.
    EXPECT_EQ(VyraVideoGetCallbackPtr(), &VideoCallBack);
}

TEST_F(VideoEvents, CodecNotificationsReachTheCodecMediaOnTheServerThread)
{
    Registered<CodecMedia> encoderMedia(0x2020000, "venc");
    Registered<CodecMedia> decoderMedia(0x2030000, "vdec");
    CodecMedia &encoder = *encoderMedia;
    CodecMedia &decoder = *decoderMedia;
    Notify(VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, 0x11, 0, {});
    Notify(VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY, 0, 0, Le().U32(4).U32(5));
    Notify(VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, 0, 0x22, {});
    // The record main control sends (stream, frame rate, reserved, width, height).
    VideoDecodeStatusNotify status{};
    status.streamNo = 7u;
    status.frameRate = 30u;
    status.width = 1920u;
    status.height = 1080u;
    Bytes statusBytes(sizeof status);
    std::memcpy(statusBytes.data(), &status, sizeof status);
    Notify(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, 0, 0, statusBytes);
    Notify(VYRA_VIDEO_ON_IFREAME_REQUEST, 0x44, 0, {});
    ASSERT_TRUE(WaitCount(encoder, 2));
    ASSERT_TRUE(WaitCount(decoder, 3));

    const auto enc = encoder.Calls();
    EXPECT_EQ(enc[0].call, "insufficient");
    EXPECT_EQ(enc[0].values, std::vector<uint32_t>{0x11});
    EXPECT_EQ(enc[1].call, "encoder");
    EXPECT_EQ(enc[1].values, (std::vector<uint32_t>{4, 5}));
    const auto dec = decoder.Calls();
    EXPECT_EQ(dec[0].call, "recreate");
    EXPECT_EQ(dec[0].values, std::vector<uint32_t>{0x22});
    EXPECT_EQ(dec[1].call, "status");
    EXPECT_EQ(dec[1].values, (std::vector<uint32_t>{7, 1920, 1080, 0, 1, 30}));
    EXPECT_EQ(dec[2].call, "keyframe");
    EXPECT_EQ(dec[2].values, std::vector<uint32_t>{0x44});
    EXPECT_TRUE(Logged("3|OnVideoDecodeStatusNotify|VideoServer|decoder id: 7, w:1920, h:1080."));
    const std::thread::id server = svc::ServerThread();
    for (const auto &calls : {enc, dec}) {
        for (const Seen &s : calls) {
            EXPECT_EQ(s.thread, server) << s.call;
        }
    }
}

TEST_F(VideoEvents, MissingMediaAndShortRecordsAreLoggedTwiceAndDropped)
{
    // No codec media at all.
    Notify(VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, 1, 0, {});
    Notify(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, 0, 0, Le().U32(7).U32(30).U32(0).U32(1920).U32(1080));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("Handle event:0x4 failed:0xffffffff!"); }));
    EXPECT_TRUE(Logged("1|OnVideoEncodeResourceInsufficientNotify|VideoServer|MEDIA_VIDEO_ENC is not exist!"));
    EXPECT_TRUE(Logged("1|OnVideoCallBack|VideoServer|Handle event:0x1 failed:0xffffffff!"));
    EXPECT_TRUE(Logged("1|OnVideoDecodeStatusNotify|VideoServer|MEDIA_VIDEO_DEC is not exist!"));

    // A decode status record shorter than its five words is not read.
    Registered<CodecMedia> decoderMedia(0x2030000, "vdec");
    CodecMedia &decoder = *decoderMedia;
    Notify(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, 0, 0, Le().U32(7).U32(30).U32(0).U32(1920));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("decInfo is nullptr!"); }));
    EXPECT_EQ(decoder.Count(), 0u);
}

TEST_F(VideoEvents, FrameRefreshAndVideoDeath)
{
    // Without the third-party input the refresh request is only logged.
    Notify(104, 0, 0, Le().U32(3));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("recv frash frame request!"); }));
    EXPECT_FALSE(Logged("Handle event:0x68"));
    {
        Registered<ThirdInMedia> thirdInMedia;
        ThirdInMedia &thirdIn = *thirdInMedia;
        Notify(104, 0, 0, Le().U32(9));
        ASSERT_TRUE(WaitCount(thirdIn, 1));
        EXPECT_EQ(thirdIn.Calls()[0].values, std::vector<uint32_t>{9});
    }

    RegisterVideoExitCallback(nullptr);
    Notify(VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY, 0, 0, Le().U32(0));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("Handle event:0xce failed:0xffffffff!"); }));
    EXPECT_TRUE(Logged("no video exit callback"));
    RegisterVideoExitCallback(VideoExit);
    EXPECT_TRUE(Logged("register video exit call back!"));
    const size_t before = g_exits.Count();
    Notify(VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY, 0, 0, Le().U32(0));
    ASSERT_TRUE(WaitCount(g_exits, before + 1));
    EXPECT_EQ(g_exits.Calls().back().thread, svc::ServerThread());
}

TEST_F(VideoEvents, NotificationsKeepTheirOrderAndUnlistedOnesAreIgnoredSilently)
{
    Registered<CodecMedia> decoderMedia(0x2030000, "vdec");
    CodecMedia &decoder = *decoderMedia;
    constexpr uint32_t kCount = 1000;
    // The client's task holds at most VYRA_VIDEO_MSG_TASK_DEPTH waiting notifications, and one
    // sent while they are full is dropped without a word to the sender (the bus's loop-back send
    // reports success whatever became of it). More than that sent at once is lost as soon as
    // the task runs behind the sender: no more than half of it is ever waiting here.
    constexpr uint32_t kWaiting = VYRA_VIDEO_MSG_TASK_DEPTH / 2;
    for (uint32_t i = 0; i < kCount; ++i) {
        // Unlisted notifications between the counted ones.
        if (i % 100 == 0) {
            if (i >= kWaiting) {
                ASSERT_TRUE(WaitCount(decoder, i - kWaiting)) << decoder.Count() << " handled of " << i << " sent";
            }
            Notify(VYRA_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY, 0, 0, Le().U32(1));
            Notify(VYRA_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY, 1, 1, {});
            Notify(16, 0, 0, Le().U32(1));
        }
        Notify(VYRA_VIDEO_ON_IFREAME_REQUEST, i, 0, {});
    }
    ASSERT_TRUE(WaitCount(decoder, kCount)) << decoder.Count() << " of " << kCount << " handled; last "
                                            << (decoder.Count() > 0 ? decoder.Calls().back().values[0] : 0u);
    const auto calls = decoder.Calls();
    ASSERT_EQ(calls.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(calls[i].values, std::vector<uint32_t>{i}) << i;
    }
    EXPECT_FALSE(Logged("Handle event"));
    EXPECT_FALSE(Logged("failed"));
}

namespace {
// One notification of the video service with the line its handler logs when the media it
// concerns are absent (or, for the display error, the channel it reports).
struct Row {
    uint32_t id;
    uint32_t param; // the message's first parameter, which the client hands on for some ids
    Bytes body;
    std::string line;
};
} // namespace

TEST_F(VideoEvents, EveryNotificationOfTheServiceReachesItsHandlerOnTheServerThread)
{
    RegisterDeviceNotify(nullptr);
    const Bytes shortRecord = Le().U32(1).U32(2);
    const Row rows[] = {
        {6, 3, Le().U32(3), "1|OnWallpaperDecodeOkNotify|VideoServer|wallpaperMeida is nullptr!"},
        // The client hands on the parameter as the one word of the display error.
        {7, 5, {}, "3|OnDecDisplayAbnormalNotify|VideoServer|recv dec display abnormal, channelId: 5"},
        // The records' lengths come through the client as the service sent them.
        {100, 0, shortRecord,
         "1|OnVoPlugStateNotify|VideoServer|VyraVideoOutPortInfo is null! or wrong len[8], target len[2376]"},
        {101, 0, shortRecord,
         "1|OnVoDdcInfoNotify|VideoServer|VyraVideoOutPortInfo is null! or wrong len[8], target len[2376]"},
        {102, 0, shortRecord,
         "1|OnViPlugStateNotify|VideoServer|VyraVideoInPortInfo is null! or wrong len[8], target len[1376]"},
        {103, 0, shortRecord,
         "1|OnViPixelInfoNotify|VideoServer|VyraVideoInPortInfo is null! or wrong len[8], target len[1376]"},
        {105, 0, Le().U32(4).U32(1).U32(1), "3|OnViEventNotify|VideoServer|port 4 recv vi event 1"},
        {106, 0, Le().U32(0), "1|OnVideoIOPortInfoUpdate|VideoServer|no device notify!"},
        {108, 0, Le().U32(9).U32(2).U32(13),
         "3|OnCameraControlResultNotify|VideoServer|recv Camera Control Result [0x6c]! port=[9] errCode[13] camCtrlCmd[2]"},
        {110, 0, Le().U32(0), "1|OnDataAuxAnnoCapReadyNotify|VideoServer|stream is nullptr!"},
        {200, 0, {}, "1|OnUvcConnectNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {201, 0, {}, "1|OnUvcDisConnectNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {202, 0, Le().U32(1), "1|OnUvcSetupNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {203, 0, Le().U32(1), "1|OnUvcDataNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {204, 0, {}, "1|OnUvcStreamOnNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {205, 0, {}, "1|OnUvcStreamOffNotify|VideoServer|DEVICE_UVC_OUT is not exist!"},
        {208, 0, Le().U32(7), "1|OnVideoCapbilityUpdateNotify|VideoServer|no device notify!"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        Notify(row.id, row.param, 0, row.body);
        EXPECT_TRUE(vyra::test::WaitFor([&] { return Logged(row.line); })) << row.line;
    }
    // Each handler and the dispatcher logged on the server thread only.
    const std::thread::id server = svc::ServerThread();
    size_t handlerLines = 0;
    for (const auto &line : engine_test::LogThreads()) {
        if (line.first.rfind("On", 0) == 0) {
            ++handlerLines;
            EXPECT_EQ(line.second, server) << line.first;
        }
    }
    EXPECT_GE(handlerLines, sizeof(rows) / sizeof(rows[0]));
}

namespace {
// A sync function whose wait gives up at once: it keeps the token the server's message would
// carry and returns without running anything, as after a hand-over that timed out.
std::mutex g_tokenLock;
std::vector<uint64_t> g_tokens;
void GiveUp(const SyncCallback &call)
{
    std::lock_guard<std::mutex> guard(g_tokenLock);
    g_tokens.push_back(call.Token());
}
size_t TokenCount()
{
    std::lock_guard<std::mutex> guard(g_tokenLock);
    return g_tokens.size();
}
} // namespace

TEST_F(VideoEvents, ANotificationWhoseHandOverGaveUpIsNeverRunLater)
{
    Registered<CodecMedia> decoderMedia(0x2030000, "vdec");
    CodecMedia &decoder = *decoderMedia;
    {
        std::lock_guard<std::mutex> guard(g_tokenLock);
        g_tokens.clear();
    }
    RegisterSyncFunction(GiveUp);
    Notify(VYRA_VIDEO_ON_IFREAME_REQUEST, 0x55, 0, {});
    // The client's task handles one notification at a time: once the second is handed over,
    // the first one's call object is gone.
    Notify(VYRA_VIDEO_ON_IFREAME_REQUEST, 0x56, 0, {});
    const bool handed = vyra::test::WaitFor([] { return TokenCount() >= 2u; });
    engine_test::StartServices(); // the stand-in server task's sync function again
    ASSERT_TRUE(handed);
    uint64_t late = 0;
    {
        std::lock_guard<std::mutex> guard(g_tokenLock);
        late = g_tokens[0];
    }
    // The server task's message for the first one arrives late and finds nothing to run.
    bool ran = true;
    OnServer([&] { ran = SyncCallback::ExecuteMessage(&late, sizeof(late)); });
    EXPECT_FALSE(ran);
    Notify(VYRA_VIDEO_ON_IFREAME_REQUEST, 0x66, 0, {});
    ASSERT_TRUE(WaitCount(decoder, 1));
    EXPECT_EQ(decoder.Calls()[0].values, std::vector<uint32_t>{0x66});
}
