// The virtual-camera transport plug-in in the real media-control server, beside the video
// stream plug-in: its load, a stream on a virtual-in device it opens itself, and a stream
// forked from a video decode stream that leaves the decoder to its own stream.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_module.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"
#include "vyra_mediacontrol_client.h"

namespace strm_test {
namespace {

using server_test::HasLine;

// Drives the transport through the client calls while the script records each device callback as a
// line of text. A typical step clears the script, makes one call and compares the recorded events,
// so both the devices touched and their order are checked. Server objects such as streams and
// controls are reached inside OnServer, and refusals are also checked by their log lines. One test
// names a source device type; the last two fork from streams of other types, which must come
// through unchanged.
constexpr uint32_t kTransport = 0x4250000;
constexpr uint32_t kVirtualIn = 0x1130000;
const char kLibrary[] = "libvyra_mediacontrol_stream_virtual_camera_transport.so";

class VirtualCameraTransportTest : public StreamServerTest {
protected:
    std::vector<std::string> Libraries() const override
    {
        return {"libvyra_mediacontrol_channels_rtp", "strmtest_controls", "libvyra_mediacontrol_stream_video",
                "libvyra_mediacontrol_stream_virtual_camera_transport"};
    }
    // Folds the call's result and the id into one value: 0 stands for a refusal, so the tests
    // compare with 0u. Fork and Create follow the same rule.
    static uint32_t FromSource(uint32_t sourceType)
    {
        uint32_t id = 0;
        return VyraMediaCreateStreamFromSource(sourceType, kTransport, &id) == 0 ? id : 0;
    }
    static uint32_t Fork(uint32_t from)
    {
        uint32_t id = 0;
        return VyraMediaCreateForkStreamFromStreamId(from, kTransport, &id) == 0 ? id : 0;
    }
    static uint32_t Create(uint32_t type)
    {
        uint32_t id = 0;
        return VyraMediaCreateStream(type, &id) == 0 ? id : 0;
    }
    // Pads to the 13-character column of the printed stream: "0x4250000" has 9 characters and gets
    // 4 spaces. The value may not be longer than 13, because the subtraction is unsigned and would
    // wrap.
    static std::string Field(std::string value) { return value.append(13 - value.size(), ' '); }
};

TEST_F(VirtualCameraTransportTest, ASecondLoadIsRefusedAndEveryUnloadIsLogged)
{
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so a non-null
    // result shows that the server has loaded it. The reference taken here is given back by
    // dlclose below.
    void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto load = reinterpret_cast<MediaModuleLoad>(dlsym(handle, "vyra_mediacontrol_module_load"));
    auto unload = reinterpret_cast<MediaModuleUnload>(dlsym(handle, "vyra_mediacontrol_module_unload"));
    ASSERT_NE(load, nullptr);
    ASSERT_NE(unload, nullptr);
    // Kept to compare by address later: neither the refused load nor the unload of another type
    // may replace or remove the registered group.
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(kTransport));
    ASSERT_NE(group, nullptr);
    LoadInfo info;
    EXPECT_EQ(load(&info), -1);
    EXPECT_TRUE(info.registeredTypes.empty());
    EXPECT_TRUE(HasLine("vyra_mediacontrol_module_load|STREAM_VIRTUAL_CAMERA_TRANSPORT Stream has been registered."));
    EXPECT_EQ(MediaStreamGroup::GetGroup(static_cast<int>(kTransport)), group);
    // A type without a group: nothing to shut down, the line all the same.
    unload(0x4990000);
    EXPECT_TRUE(HasLine("vyra_mediacontrol_module_unload|STREAM_VIRTUAL_CAMERA_TRANSPORT deregister success."));
    EXPECT_EQ(MediaStreamGroup::GetGroup(static_cast<int>(kTransport)), group);
    dlclose(handle);
    EXPECT_EQ(ExportsOfLoaded(kLibrary, "vyra_mediacontrol_module_load"),
              (std::set<std::string>{"vyra_mediacontrol_module_query", "vyra_mediacontrol_module_load",
                                     "vyra_mediacontrol_module_unload"}));
    // A transport stream needs a source, so creation by type alone gives nullptr and a log line.
    OnServer([] {
        EXPECT_EQ(IMediaStream::CreateStream(static_cast<int>(kTransport)), nullptr);
    });
    EXPECT_TRUE(HasLine("CreateStream|Not support this method"));
}

TEST_F(VirtualCameraTransportTest, AVirtualInSourceIsOpenedStartedAndStoppedByTheStream)
{
    // Only a virtual-in type is opened as a source. The refusal is logged twice, first by the
    // controller's creation and then by the group that asked for it.
    EXPECT_EQ(FromSource(0x1170000), 0u);
    EXPECT_TRUE(HasLine("CreateController|unsupported type 0x1170000"));
    EXPECT_TRUE(HasLine("CreateStreamFromSource|Create controller failed."));

    const uint32_t id = FromSource(kVirtualIn);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(HasLine("CreateController|CreateController successful."));
    // Drops the events of opening the devices, so the next comparison holds those of the start
    // alone.
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    // The source starts first, and the out device is connected to it before it starts itself, so
    // the consumer never runs without its peer.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"virtualin OnStart 0x1130000 rtp=-",
                                                           "camout ConnectQueue peer=0x1130000",
                                                           "camout OnStart 0x11a0000 rtp=-"}));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    std::string text;
    OnServer([&] { text = Stream(id)->PrintStream(); });
    // The devices' blocks follow the header line in chain order, source before out device.
    EXPECT_EQ(text, "[Virtual camera transport stream]\r\nstreamId: " + Field(Hex(id)) + " streamType: " +
                        Field("0x4250000") + " runStatus: RUNNING\r\nvirtualin block\r\ncamout block\r\n");
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // Stopping runs the other way round: the out device goes quiet before the source that feeds
    // it.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"camout OnStop 0x11a0000 rtp=-", "virtualin OnStop 0x1130000 rtp=-"}));

    // The out device failing: the virtual-in device stays started until the stream goes.
    Script().Clear();
    {
        // The device callbacks use the same script, so its failing list is changed under the lock.
        // The inner block releases the lock before StartStream sets off those callbacks.
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing = {"camout OnStart"};
    }
    EXPECT_EQ(StartStream(id), -1);
    EXPECT_TRUE(HasLine("Start|virtual out start failed."));
    EXPECT_EQ(EventsOf("virtualin"), (std::vector<std::string>{"virtualin OnStart 0x1130000 rtp=-"}));
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_TRUE(HasLine("Release|stream Shutdown success."));
    // The script was cleared just before the free, so this is the whole list: both devices are
    // destroyed, source first, with no OnStop recorded.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"virtualin OnDestroy 0x1130000", "camout OnDestroy 0x11a0000"}));
}

TEST_F(VirtualCameraTransportTest, AForkFromADecodeStreamLeavesItsDecoderToIt)
{
    const uint32_t decode = Create(0x4020000);
    Configure(decode, R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 96})", 1);
    ASSERT_EQ(StartStream(decode), 0);
    MediaControl *decoder = nullptr;
    OnServer([&] { decoder = Stream(decode)->GetControl(static_cast<int>(kMediaVideoDec)); });
    // The decoder's status is reported from a thread other than the server's; the join makes sure
    // the report has returned before the state is read.
    std::thread engine([&] { Script().decoderStatus(*decoder, true); });
    engine.join();
    ASSERT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::RUNNING));

    const uint32_t id = Fork(decode);
    ASSERT_NE(id, 0u);
    OnServer([&] {
        std::vector<MediaControl *> chain = Stream(id)->GetController();
        ASSERT_EQ(chain.size(), 2u);
        // The fork holds the very decoder object of the decode stream, not a second one; only the
        // out device is its own.
        EXPECT_EQ(chain[0], decoder);
        EXPECT_EQ(chain[1]->MediaType(), 0x11a0000);
    });
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    // No start of the decoder appears: it already runs for its own stream, and the fork only
    // connects to it.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"camout ConnectQueue peer=0x2030000", "camout OnStart 0x11a0000 rtp=-"}));
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"camout OnStop 0x11a0000 rtp=-"}));
    EXPECT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::RUNNING));
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"camout OnDestroy 0x11a0000"}));
    // The same pointer after the fork is gone shows that freeing it left the decoder in place. The
    // decode stream is freed last, since the fork borrowed from it.
    OnServer([&] { EXPECT_EQ(Stream(decode)->GetControl(static_cast<int>(kMediaVideoDec)), decoder); });
    EXPECT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_EQ(VyraMediaFreeStream(decode), 0);
}

TEST_F(VirtualCameraTransportTest, AForkNeedsAStreamWhoseOutputIsADecoderOrAVirtualInDevice)
{
    EXPECT_EQ(Fork(0x54250007u), 0u);
    EXPECT_TRUE(HasLine("ForkStreamFromStreamId|source stream is nullptr"));
    uint32_t encode = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromDeviceId(0x1170001, 0x4010000, &encode), 0);
    EXPECT_EQ(Fork(encode), 0u);
    // The type in the message is that of the encode stream's output control, which is not among
    // those a fork may take over.
    EXPECT_TRUE(HasLine("CreateController|0x3000000 is not valid device!"));
    EXPECT_TRUE(HasLine("ForkStreamFromStreamId|create controller failed."));
    // The out device cannot be opened: its type is printed in decimal.
    const uint32_t decode = Create(0x4020000);
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing = {"camout OnCreate"};
    }
    EXPECT_EQ(Fork(decode), 0u);
    // 18481152 is 0x11a0000, that is 16777216 + 1703936.
    EXPECT_TRUE(HasLine("CreateController|source device 18481152 create failed."));
    // A failed fork leaves no half-built stream behind in the group, and the source stream keeps
    // its decoder.
    EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kTransport)).empty());
    OnServer([&] { EXPECT_NE(Stream(decode)->GetControl(static_cast<int>(kMediaVideoDec)), nullptr); });
    EXPECT_EQ(VyraMediaFreeStream(decode), 0);
    EXPECT_EQ(VyraMediaFreeStream(encode), 0);
}

} // namespace
} // namespace strm_test
