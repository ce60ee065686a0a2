// The audio-output capability of the output ports' device information, answered by the stand-in
// audio service task on the real bus through the real audio client.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_log_capture.h"
#include "scripted_audioctrl.h"
#include "video_out_records.h"
#include "vyra_audio_api.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

namespace {

using audtest::AudioCtrl;
using audtest::Bytes;

// What the stand-in answers to the device queries: a count, then that many records, or a
// refusal (an answer of the wrong size, which the client reports as a failure).
struct Script {
    std::mutex mu;
    bool refuseCount = false;
    bool refuseCaps = false;
    std::vector<VyraAudioOutDevCaps> devices;
    int countQueries = 0;
    int capsQueries = 0;
};
Script &S()
{
    static Script *s = new Script;
    return *s;
}

Bytes Answer(const audtest::Received &r)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (r.param1 == 1u) {  // output device count
        ++S().countQueries;
        if (S().refuseCount) {
            return Bytes(1, 0);
        }
        uint32_t n = static_cast<uint32_t>(S().devices.size());
        Bytes b(4);
        std::memcpy(b.data(), &n, 4);
        return b;
    }
    if (r.param1 == 3u) {  // output device records
        ++S().capsQueries;
        if (S().refuseCaps) {
            return Bytes(1, 0);
        }
        const auto *p = reinterpret_cast<const uint8_t *>(S().devices.data());
        return Bytes(p, p + r.param2 * sizeof(VyraAudioOutDevCaps));
    }
    return Bytes();
}

VyraAudioOutDevCaps Device(uint32_t portId, const char *name, uint32_t subs)
{
    VyraAudioOutDevCaps d;
    std::memset(&d, 0, sizeof d);
    d.portId = portId;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.subDevNum = subs;
    for (uint32_t i = 0; i < VYRA_AUDIO_SUB_DEV_NUM; ++i) {
        d.subDevIds[i] = 0xBB000100u + i;
    }
    return d;
}

class AudioOutCapability : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool started = [] {
            EXPECT_EQ(OsMsgInit("sysctrl"), OS_MSG_OK);
            AudioCtrl::Start();
            return true;
        }();
        (void)started;
    }
    void SetUp() override
    {
        AudioCtrl::Reset();
        AudioCtrl::AnswerWith(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, Answer);
        media_test::CaptureLog();
    }
    static MediaJson State(const std::string &name)
    {
        MediaJson json;
        json["keep"] = MediaJson(1);
        video_records::AddSupportAudioState(name, json);
        return json;
    }
};

// One test: the device list lives as long as the library, so the steps follow each other.
TEST_F(AudioOutCapability, FailuresAddNothingAndRetryThenTheListServesEveryPort)
{
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().devices = {Device(0xBB000001, "HDMI OUT", 2), Device(0xBB000002, "HDMI OUT 2", 40),
                       Device(0xBB000003, "HDMI OUT", 1)};
        S().refuseCount = true;
    }
    MediaJson j = State("HDMI OUT");
    EXPECT_EQ(j.GetMemberNames(), std::vector<std::string>{"keep"});
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(MediaLogger::ERROR, "GetSupportAudioState",
                                                           "MediaDeviceOut", "VyraAudioGetOutputDevNums error")));
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().refuseCount = false;
        S().refuseCaps = true;
    }
    j = State("HDMI OUT");
    EXPECT_EQ(j.GetMemberNames(), std::vector<std::string>{"keep"});
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(MediaLogger::ERROR, "GetSupportAudioState",
                                                           "MediaDeviceOut", "VyraAudioGetOutputDevCaps error")));
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().refuseCaps = false;
    }
    // The first exact match wins; its sub-device count is the record's.
    j = State("HDMI OUT");
    EXPECT_EQ(j["supportAudioId"].AsUInt(), 0xBB000001u);
    EXPECT_EQ(j["supportAudio"].AsInt(), 1);
    ASSERT_EQ(j["subDevice"].Size(), 2);
    EXPECT_EQ(j["subDevice"][1].AsUInt(), 0xBB000101u);
    // More sub-devices than the record holds: its 32 ids.
    j = State("HDMI OUT 2");
    ASSERT_EQ(j["subDevice"].Size(), 32);
    EXPECT_EQ(j["subDevice"][31].AsUInt(), 0xBB00011Fu);
    // No match (a prefix is no match).
    j = State("HDMI");
    EXPECT_EQ(j["supportAudioId"].AsInt(), 255);
    EXPECT_EQ(j["supportAudio"].AsInt(), 0);
    EXPECT_FALSE(j.IsMember("subDevice"));

    int counts, caps;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        counts = S().countQueries;
        caps = S().capsQueries;
    }
    EXPECT_EQ(counts, 3);  // refused, then with the refused records, then the fill; cached since
    EXPECT_EQ(caps, 2);

    // The device information of an output port carries the state with the port's attributes.
    PortInfo port(0x1040100);
    port.UpdateDeviceInfo("{\"videoPort\":1,\"deviceName\":\"HDMI OUT 2\",\"linkState\":1,\"mutexGroup\":9,"
                          "\"isSupportGUI\":true,\"displayCap\":4,\"format\":{\"width\":1920,\"height\":1080,"
                          "\"fps\":60,\"isProgressive\":true},\"capbility\":[{\"width\":1280,\"height\":720,"
                          "\"fps\":30,\"isProgressive\":false}],\"ctrlParamType\":2,\"ctrlParamNum\":1,"
                          "\"ctrlParam\":[{\"paramName\":\"gamma\",\"option\":\"a|b\",\"defaultValue\":3}]}");
    port.SetScreenId(2);
    MediaJson info;
    ASSERT_EQ(info.Deserialize(video_records::OutDeviceInfo(0x1040100, &port)), 0);
    EXPECT_EQ(info["deviceId"].AsUInt(), 0x1040100u);
    EXPECT_EQ(info["deviceType"].AsInt(), 0x1040000);
    EXPECT_EQ(info["videoPortId"].AsUInt(), 1u);
    EXPECT_EQ(info["plugStatus"].AsInt(), 1);
    EXPECT_EQ(info["mutexDeviceId"].AsUInt(), 9u);
    EXPECT_EQ(info["supportGUI"].AsInt(), 1);
    EXPECT_FALSE(info["supportGUI"].IsString());
    EXPECT_EQ(info["displayCap"].AsUInt(), 4u);
    EXPECT_EQ(info["supportAudioId"].AsUInt(), 0xBB000002u);
    EXPECT_EQ(info["subDevice"].Size(), 32);
    EXPECT_EQ(info["curformat"]["width"].AsUInt(), 1920u);
    EXPECT_EQ(info["curformat"]["fps"].AsUInt(), 60u);
    ASSERT_EQ(info["format"].Size(), 1);
    EXPECT_EQ(info["format"][0]["height"].AsUInt(), 720u);
    EXPECT_FALSE(info["format"][0]["isProgressive"].AsBool());
    EXPECT_EQ(info["ctrlParamType"].AsInt(), 2);
    EXPECT_EQ(info["ctrlParamNum"].AsInt(), 1);
    EXPECT_EQ(info["ctrlParam"][0]["option"].AsString(), "a|b");
    EXPECT_EQ(info["ctrlParam"][0]["defaultValue"].AsUInt(), 3u);
    EXPECT_EQ(info["screenId"].AsUInt(), 2u);
    EXPECT_EQ(video_records::OutDeviceInfo(0x1040200, nullptr), "");
}

} // namespace
