// The share as the projection library runs it: the media-control service booted from a signed
// boot list whose library list names the init module, the screen and video codec plug-ins and
// the stand-in share stream and RTP channel plug-in, over three screens of the stand-in video
// service; then the real media-control client reads the screen list, makes the share stream
// from the screen input, sets the encoder, starts it, switches screens and frees it, and the
// video service sees every engine object made and given back in the order the share needs.
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec_engine.h"
#include "corvalink_device_json.h"
#include "media.h"
#include "media_module.h"
#include "media_stream.h"
#include "screen_in_interface.h"
#include "server_task_hand_over.h"
#include "signed_boot_root.h"
#include "video_capture_interface.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_boot_log.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

namespace codec_test {
namespace {

constexpr uint32_t kScreenIn = 0x1170000;
constexpr uint32_t kShareStream = 0x4010000;
constexpr uint32_t kEncoder = 0x2020000;

void WriteText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// A member as the projection library reads it: an unsigned number, or 0 when it is missing or
// of another kind.
uint32_t U32Or0(const Json::Value &obj, const char *key)
{
    uint32_t value = 0;
    return corvalink::DeviceJsonGetUInt32(obj, key, &value) ? value : 0u;
}

// Boots the service in a fresh directory; the directory's path.
std::string Boot()
{
    signing::BootRoot boot = signing::MakeBootRoot("shareboot_", MEDIA_SERVICE_LIB_DIR);
    EXPECT_TRUE(boot.ok);
    const std::string &root = boot.root;
    const std::string &cfg = boot.cfg;
    const std::string &store = boot.store;

    const std::string &app = boot.app;
    EXPECT_TRUE(vyra::test::ForceBootLogService(cfg, app, SHIPPED_CONFIG_DIR));
    signing::WriteSmallConfigService(cfg);
    WriteText(cfg + "/mediacontrol/library/library.xml",
              "<r><lib>libvyra_mediacontrol_init_module</lib><lib>libvyra_mediacontrol_device_screen</lib>"
              "<lib>libvyra_mediacontrol_codecs_video</lib><lib>codecs_video_test_share</lib></r>");
    EXPECT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    EXPECT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    boot.WriteBootList(
                         "omlog libvyra_om_log_server VyraLogTaskMain 1 0\n"
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n"
                         "RedarOdeDivOra libvyra_mediacontrol_proc_server VyraMediaControlTaskMain 1 0\n");
    EXPECT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    return root;
}

uint32_t CaptureIdOf(uint32_t streamId)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr || stream->SourceControl() == nullptr) {
        return UINT32_MAX;
    }
    auto *source = static_cast<IScreenInSource *>(stream->SourceControl()->Interfaces());
    MediaControl *capture = source->GetSource();
    return capture == nullptr ? UINT32_MAX : static_cast<IVideoCapture *>(capture->Interfaces())->GetCaptureId();
}

// The client posts starts and parameter sets: the engine calls, once those it waits for are in.
std::vector<std::string> CallsOnceIn(const std::vector<std::string> &expected)
{
    std::vector<std::string> calls;
    (void)vyra::test::WaitFor(
        [&] {
            calls = EncoderCalls();
            return calls.size() >= expected.size();
        },
        30000);
    return calls;
}

void ShareThroughTheClient()
{
    ScriptCodecEngine();
    devices_test::SetInputs({devices_test::Input(0, 20, 1, 1920, 1080, 60, "screen 0"),
                             devices_test::Input(1, 20, 1, 2560, 1440, 60, "screen 1"),
                             devices_test::Input(2, 20, 1, 3840, 2160, 30, "screen 2")});
    // The service's start joins the video service and its queue server.
    Vctl::Answer(VYRA_VIDEO_MSG_INIT, Reply(VYRA_VIDEO_MSG_INIT, 0));
    Vctl::Answer(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, Reply(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, 0));
    // No display outputs: this is a share source only.
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VO_COUNT, Reply(VYRA_VIDEO_MSG_GET_VO_COUNT, 0, Le().U32(0)));
    const std::string root = Boot();
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The client connects once the service has finished its start.
    ASSERT_TRUE(vyra::test::WaitFor([] { return VyraMediaInitialize(IgnoreEvent) == 2; }, 30000));

    // The screen list: one entry per screen, screen 0 first.
    char info[2048] = {};
    ASSERT_EQ(VyraMediaGetDeviceInfoById(kScreenIn, info, sizeof(info)), 0);
    Json::Value list;
    ASSERT_EQ(corvalink::DeviceJsonParseObject(info, sizeof(info), &list), corvalink::DeviceJsonStatus::kOk) << info;
    uint32_t count = 0;
    ASSERT_TRUE(corvalink::DeviceJsonGetUInt32(list, "deviceNum", &count)) << info;
    EXPECT_EQ(count, 3u);
    const Json::Value *screens = corvalink::DeviceJsonMember(list, "deviceInfo");
    ASSERT_NE(screens, nullptr);
    ASSERT_TRUE(screens->isArray());
    ASSERT_EQ(screens->size(), 3u);
    const uint32_t widths[] = {1920, 2560, 3840};
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        const Json::Value &screen = (*screens)[i];
        EXPECT_EQ(U32Or0(screen, "screenId"), i) << info;
        EXPECT_EQ(U32Or0(screen, "linkState"), 1u) << info;
        const Json::Value *resolution = corvalink::DeviceJsonMember(screen, "resolution");
        ASSERT_NE(resolution, nullptr) << info;
        EXPECT_EQ(U32Or0(*resolution, "width"), widths[i]) << info;
    }

    // The share stream, made from the screen input: its source is the default screen.
    Vctl::Reset();
    ScriptCodecEngine();
    uint32_t id = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromSource(kScreenIn, kShareStream, &id), 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(CaptureIdOf(id), 0u);

    // The encoder document reaches the engine as the 72-byte record.
    ASSERT_EQ(VyraMediaStreamSetParam(id, kEncoder,
                                      R"({"protocol": 1, "codecDeviceType": 1, "codecType": 3, "profile": 100,
        "payload": 106, "maxLevel": 51, "resolution": {"width": 1920, "height": 1080}, "bitRate": 4000,
        "frameRate": 30, "packetMode": 1, "sliceMode": 2, "fec": 3, "effectPriority": 1})"),
              0);
    ASSERT_EQ(CallsOnceIn({"vi open 0", "vi open 0", "create 0", "queue 96 97", "param 96"}),
              (std::vector<std::string>{"vi open 0", "vi open 0", "create 0", "queue 96 97", "param 96"}));
    ASSERT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM).size(), 1u);
    EXPECT_EQ(Body(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM)[0]),
              Bytes(Le().U32(1).U32(106).U32(1920).U32(1080).U32(30).U32(4000).U32(3).U32(0).U32(0).U32(1)
                        .U32(1).U32(100).U32(0).U32(1).Zero(16)));

    // A list of codec sets is applied in order, each merged into what is set: the full record
    // goes out per entry, with the entry's bit rate and the earlier resolution.
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    ASSERT_EQ(VyraMediaStreamSetParam(id, kEncoder,
                                      R"({"capArray": [{"bitRate": 3000}, {"bitRate": 2000, "frameRate": 25}]})"),
              0);
    ASSERT_EQ(CallsOnceIn({"param 96", "param 96"}), (std::vector<std::string>{"param 96", "param 96"}));
    const std::vector<Request> sets = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM);
    ASSERT_EQ(sets.size(), 2u);
    const uint32_t expected[2][4] = {{1920, 1080, 30, 3000}, {1920, 1080, 25, 2000}};
    for (size_t i = 0; i < 2; ++i) {
        const Bytes body = Body(sets[i]);
        ASSERT_EQ(body.size(), 72u);
        for (size_t w = 0; w < 4; ++w) {
            EXPECT_EQ(U32At(body, 8 + 4 * w), expected[i][w]) << "entry " << i << " word " << w;
        }
    }

    // Start: the input opened, its parameters read, patched and set, the encoder created and
    // started and the input connected to it.
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    ASSERT_EQ(VyraMediaStartStream(id), 0);
    const std::vector<std::string> started = {"vi get 0", "vi set 0", "vi start 0", "connect 0 96", "start 96"};
    EXPECT_EQ(CallsOnceIn(started), started);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));

    // The switch to screen 2: the new input runs before the old one stops and closes, then the
    // encoder moves to it; the adapt mode is then set on the new input.
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(VyraMediaStreamSetParam(id, kScreenIn, R"({"screenId": 2, "adaptMode": 0})"), 0);
    const std::vector<std::string> switched = {"vi open 2", "vi get 2",   "vi set 2",    "vi start 2", "vi stop 0",
                                               "vi close 0", "modify 2 96", "vi get 2", "vi set 2"};
    EXPECT_EQ(CallsOnceIn(switched), switched);
    const auto took = std::chrono::steady_clock::now() - begin;
    // Seen through the polling of the stand-in's record, so an upper bound. On standard output:
    // the fresh process's standard error is kept by the test runner.
    std::printf("screen switch through the client: %.3f ms\n", std::chrono::duration<double, std::milli>(took).count());
    std::fflush(stdout);
    EXPECT_EQ(CaptureIdOf(id), 2u);

    // Stop and free: every engine object given back once.
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    EXPECT_EQ(VyraMediaStopStream(id), 0);
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
    const std::vector<std::string> freed = {"vi stop 2", "stop 96", "vi stop 2", "disconnect 2 96", "vi close 2",
                                            "delete 96"};
    EXPECT_EQ(CallsOnceIn(freed), freed);
    EXPECT_EQ(Calls({{VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"}}),
              (std::vector<std::string>{"release 98", "release 97"}));
    EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    EXPECT_TRUE(IMedia::GetMedia(static_cast<int>(kScreenIn))->GetController().empty());
    EXPECT_TRUE(IMedia::GetMedia(0x1870000)->GetController().empty());

    (void)VyraMediaUninitialize();
    // The plug-ins go on the server task, behind whatever it still handles (the engine's late
    // events among them), before the bus goes.
    EXPECT_TRUE(server_test::RunOnServerTask([] { (void)MediaStartUnInitializer(); }));
    (void)OsMsgDestroy("sysctrl");
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TEST(ShareBoot, TheClientSharesAScreenAndSwitchesItThroughTheBootedService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ShareThroughTheClient();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace codec_test
