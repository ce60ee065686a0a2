// The service's codec lists read into the caller's records, the software/hardware codec query and
// the video capability record, against the scripted service's canned JSON replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

// A reply text with its NUL, as the service sends it.
Bytes Text(const std::string &s)
{
    return Le().Text(s);
}

// The request every codec list call sends: an empty text.
const Bytes kEmptyTextBody = {0u};

class CodecCaps : public ServiceTest {
protected:
    void TearDown() override
    {
        MediaClientSeamSetAllocFail(nullptr);
        ServiceTest::TearDown();
    }
};

uint32_t DeviceTypeWord(const VyraMediaVideoCodecCapability &cap, uint32_t format)
{
    uint32_t w = 0u;
    std::memcpy(&w, reinterpret_cast<const uint8_t *>(&cap) + 36u + 184u * format, sizeof(w));
    return w;
}

TEST_F(CodecCaps, VideoRecordsFromTheList)
{
    const std::string list = R"([
      {"codecType": 33685504, "maxChannel": 2, "capabilityInfo": [
        {"protocol": 1, "videoCodecType": 1, "blocksPs": 244800, "blockspf": 8160,
         "resolution": {"width": 1920, "height": 1080}, "bandWidth": 8000, "codecDeviceType": 1,
         "isTile": true, "fecs": [0, 2]},
        {"protocol": 1, "blocksPs": 108000, "codecDeviceType": 2, "maxLevel": 0, "profile": 66, "fecs": [3]},
        {"protocol": 2, "fecs": []},
        {"protocol": 0},
        {"protocol": 3, "blocksPs": 5, "resolution": {"width": 7, "height": 9}, "fecs": "x"},
        {"protocol": 4, "blocksPs": 77},
        {"protocol": -1, "blocksPs": 77}]},
      {"codecType": 33751040, "capabilityInfo": []},
      {"codecType": 1, "capabilityInfo": []}])";
    Service::Answer(VIDEO_CODEC_INFO, Text(list));
    VyraMediaVideoCodecCapability caps[3];
    std::memset(caps, 0, sizeof(caps));
    caps[0].protocols[3].formatInfo.compQuality = 0xABCDu;  // format 3 has no reader
    caps[0].protocols[0].fecTypes = 0x55u;                 // no "fecs": left as it was
    caps[0].protocols[3].fecTypes = 0x66u;                 // "fecs" not an array: kept
    caps[2].codecType = 0x77u;
    caps[0].protocols[1].isSupported = 0u;
    caps[1].protocols[2].isSupported = 1u;  // cleared before the record is filled
    EXPECT_EQ(VyraMediaGetVideoCodecCapabilities(caps, 2u), 2u);
    std::vector<Request> r = Service::RequestsOf(VIDEO_CODEC_INFO);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].msgType, 1u);
    EXPECT_EQ(r[0].body, kEmptyTextBody);

    EXPECT_EQ(caps[0].codecType, 0x2020000u);
    EXPECT_EQ(caps[1].codecType, 0x2030000u);
    EXPECT_EQ(caps[2].codecType, 0x77u) << "only count records are filled";
    EXPECT_EQ(caps[1].protocols[2].isSupported, 0u);
    const VyraMediaVideoProtocolCapability &h264 = caps[0].protocols[1];
    EXPECT_EQ(h264.isSupported, 1u);
    // The later element of the same format replaces the earlier one, except the device bits.
    EXPECT_EQ(h264.blocksPs, 108000u);
    EXPECT_EQ(h264.width, 0u);
    EXPECT_EQ(h264.isTile, 0u);
    EXPECT_EQ(h264.codecDeviceType, 3u);
    EXPECT_EQ(DeviceTypeWord(caps[0], 1u), 3u);
    EXPECT_EQ(h264.formatInfo.h264.maxLevel, 0) << "a member present with 0 is taken";
    EXPECT_EQ(h264.formatInfo.h264.profile, 66);
    EXPECT_EQ(h264.fecSupported, 1u);
    EXPECT_EQ(h264.fecTypes, 0u) << "[3] means no FEC";
    const VyraMediaVideoProtocolCapability &h265 = caps[0].protocols[2];
    EXPECT_EQ(h265.formatInfo.h265.maxLevel, 157);
    EXPECT_EQ(h265.formatInfo.h265.profile, 4);
    EXPECT_EQ(h265.fecSupported, 1u);
    EXPECT_EQ(h265.fecTypes, 0u);
    const VyraMediaVideoProtocolCapability &h263 = caps[0].protocols[0];
    EXPECT_EQ(h263.isSupported, 1u);
    EXPECT_EQ(h263.formatInfo.h263.multiGobMode, 0u);
    EXPECT_EQ(h263.formatInfo.h263.auxFmt, 3);
    EXPECT_EQ(h263.fecSupported, 0u);
    EXPECT_EQ(h263.fecTypes, 0x55u);
    EXPECT_TRUE(HasLine("no member named \"fecs\""));
    const VyraMediaVideoProtocolCapability &q = caps[0].protocols[3];
    EXPECT_EQ(q.isSupported, 1u);
    EXPECT_EQ(q.blocksPs, 5u);
    EXPECT_EQ(q.width, 7u);
    EXPECT_EQ(q.height, 9u);
    EXPECT_EQ(q.formatInfo.compQuality, 0xABCDu);
    EXPECT_EQ(q.fecSupported, 1u);
    EXPECT_EQ(q.fecTypes, 0x66u);
    EXPECT_TRUE(HasLine("invalid codecType 0x3"));
}

TEST_F(CodecCaps, VideoFecTable)
{
    struct Case {
        const char *fecs;  // null: no member
        uint32_t supported;
        uint32_t types;
    } cases[] = {{"[0, 2]", 1u, 5u}, {"[1]", 1u, 2u}, {"[3]", 1u, 0u}, {"[]", 1u, 0u}, {"[0, 1, 2, 3, 9]", 1u, 7u},
                 {"7", 1u, 0x40u}, {nullptr, 0x30u, 0x40u}};
    for (const Case &c : cases) {
        std::string element = R"({"protocol": 1)";
        if (c.fecs != nullptr) {
            element += std::string(R"(, "fecs": )") + c.fecs;
        }
        element += "}";
        VyraMediaVideoCodecCapability cap;
        std::memset(&cap, 0, sizeof(cap));
        cap.protocols[1].fecSupported = 0x30u;
        cap.protocols[1].fecTypes = 0x40u;
        EXPECT_EQ(MediaCliDeserializeVideoCaps(R"([{"codecType": 1, "capabilityInfo": [)" + element + "]}]", &cap, 1u),
                  1u);
        EXPECT_EQ(cap.protocols[1].fecSupported, c.supported) << element;
        EXPECT_EQ(cap.protocols[1].fecTypes, c.types) << element;
    }
}

TEST_F(CodecCaps, VideoListFailures)
{
    VyraMediaVideoCodecCapability caps[2];
    std::memset(caps, 0, sizeof(caps));
    // A second record whose list is not an array fails the call; the first stays filled.
    Service::Answer(VIDEO_CODEC_INFO, Text(R"([{"codecType": 5, "capabilityInfo": [{"protocol": 1}]},
                                              {"codecType": 6, "capabilityInfo": {}}])"));
    EXPECT_EQ(VyraMediaGetVideoCodecCapabilities(caps, 2u), 0u);
    EXPECT_EQ(caps[0].codecType, 5u);
    EXPECT_EQ(caps[0].protocols[1].isSupported, 1u);
    EXPECT_EQ(caps[0].protocols[1].formatInfo.h264.maxLevel, 302);
    EXPECT_EQ(caps[0].protocols[1].formatInfo.h264.profile, 101);
    EXPECT_TRUE(HasLine("capaJson is not an array"));
    EXPECT_TRUE(HasLine("DeserializeVideoCapabilityInfo failed."));

    struct Case {
        Bytes reply;
        const char *line;
    } cases[] = {
        {Text("{\"codecType\": 1}"), "codecInfo is not an array."},
        {Text("[{"), "GetJsonValue failed"},
        {Bytes(), "GetJsonValue failed"},  // no data reads as text that does not parse
    };
    for (const Case &c : cases) {
        ClearLines();
        Service::Answer(VIDEO_CODEC_INFO, c.reply);
        EXPECT_EQ(VyraMediaGetVideoCodecCapabilities(caps, 2u), 0u);
        EXPECT_TRUE(HasLine(c.line)) << c.line;
    }
    Service::Answer(VIDEO_CODEC_INFO, Text("[{}, {}]"));
    size_t before = Service::RequestsOf(VIDEO_CODEC_INFO).size();
    EXPECT_EQ(VyraMediaGetVideoCodecCapabilities(caps, 0u), 0u);
    EXPECT_EQ(Service::RequestsOf(VIDEO_CODEC_INFO).size(), before + 1u) << "count 0 still asks";
    EXPECT_EQ(VyraMediaGetVideoCodecCapabilities(nullptr, 2u), 0u);
    EXPECT_TRUE(HasLine("capabilities is null ptr."));
    EXPECT_EQ(Service::RequestsOf(VIDEO_CODEC_INFO).size(), before + 1u);
}

TEST_F(CodecCaps, AudioRecordsFromTheList)
{
    std::string twenty = "[";
    for (int i = 0; i < 20; ++i) {
        twenty += std::to_string(i % 6) + (i < 19 ? "," : "]");
    }
    const std::string list = R"([{"codecType": 33554432, "capabilityInfo": [
        {"codecType": "OPUS", "audioChannels": 2, "sampleRates": [1, 5, 9], "netateEnable": true,
         "fec": {"version": 3}},
        {"codecType": "NULL", "audioChannels": 7},
        {"codecType": "AMR", "audioChannels": 7},
        {"codecType": "G711A", "sampleRates": )" + twenty + R"(},
        {"codecType": "RAW", "sampleRates": 3}]}])";
    Service::Answer(AUDIO_CODEC_INFO, Text(list));
    VyraMediaAudioCodecCapability caps[2];
    std::memset(caps, 0, sizeof(caps));
    caps[0].codecs[4].fec[0] = 9u;
    caps[0].codecs[2].isSupported = 1u;
    caps[0].codecs[2].sampleRateNum = 4u;
    EXPECT_EQ(VyraMediaGetAudioCodecCapabilities(caps, 2u), 1u);
    EXPECT_EQ(Service::RequestsOf(AUDIO_CODEC_INFO)[0].body, kEmptyTextBody);
    EXPECT_EQ(caps[0].codecType, 0x2000000u);
    const VyraMediaAudioCodecEntry &opus = caps[0].codecs[4];
    EXPECT_EQ(opus.isSupported, 1u);
    EXPECT_EQ(opus.audioChannels, 2u);
    ASSERT_EQ(opus.sampleRateNum, 3u);
    EXPECT_EQ(opus.sampleRates[0], 16000u);
    EXPECT_EQ(opus.sampleRates[1], 48000u);
    EXPECT_EQ(opus.sampleRates[2], 0u);
    EXPECT_EQ(opus.netateEnable, 1u);
    EXPECT_EQ(opus.fec[0], 0u);
    EXPECT_EQ(opus.fecVersion, 3u);
    const VyraMediaAudioCodecEntry &g711a = caps[0].codecs[1];
    ASSERT_EQ(g711a.sampleRateNum, 16u);
    EXPECT_EQ(g711a.sampleRates[2], 22500u);
    EXPECT_EQ(g711a.sampleRates[15], 32000u);
    EXPECT_EQ(g711a.sampleRates[4], 44100u);
    EXPECT_EQ(caps[0].codecs[2].isSupported, 0u) << "cleared before filling";
    EXPECT_EQ(caps[0].codecs[2].sampleRateNum, 0u);
    EXPECT_EQ(caps[0].codecs[9].isSupported, 1u);
    EXPECT_EQ(caps[0].codecs[9].sampleRateNum, 0u);
    EXPECT_TRUE(HasLine("SampleRates is not an array."));
    for (uint32_t i : {0u, 3u, 5u, 6u, 7u, 8u}) {
        EXPECT_EQ(caps[0].codecs[i].isSupported, 0u) << "NULL and unknown names are skipped: " << i;
    }

    Service::Answer(AUDIO_CODEC_INFO, Text(R"([{"capabilityInfo": []}, {"capabilityInfo": 1}])"));
    EXPECT_EQ(VyraMediaGetAudioCodecCapabilities(caps, 2u), 0u);
    EXPECT_TRUE(HasLine("DeserializeAudioCapabilityInfo failed."));
    Service::Answer(AUDIO_CODEC_INFO, Text("{}"));
    EXPECT_EQ(VyraMediaGetAudioCodecCapabilities(caps, 2u), 0u);
    EXPECT_TRUE(HasLine("get key codecInfo failed."));
    EXPECT_EQ(VyraMediaGetAudioCodecCapabilities(nullptr, 2u), 0u);
    EXPECT_TRUE(HasLine("param is null ptr."));
}

TEST_F(CodecCaps, NumberCalls)
{
    struct Case {
        Bytes reply;
        uint32_t count;
    } cases[] = {{Text("[{}, {}, {}]"), 3u}, {Text("[]"), 0u}, {Text("{\"a\": 1}"), 0u}, {Text("nope"), 0u},
                 {Text("[1]"), 1u}};
    for (const Case &c : cases) {
        Service::Answer(VIDEO_CODEC_INFO, c.reply);
        Service::Answer(AUDIO_CODEC_INFO, c.reply);
        EXPECT_EQ(VyraMediaGetVideoCodecCapabilityNumber(), c.count);
        EXPECT_EQ(VyraMediaGetAudioCodecCapabilityNumber(), c.count);
    }
    EXPECT_TRUE(HasLine("capInfoJson is not an array."));
    for (const Request &r : Service::Requests()) {
        EXPECT_EQ(r.body, kEmptyTextBody);
    }
    Service::Stop();
    EXPECT_EQ(VyraMediaGetVideoCodecCapabilityNumber(), 0u);
    EXPECT_EQ(VyraMediaGetAudioCodecCapabilityNumber(), 0u);
    EXPECT_TRUE(HasLine("send msg err, ret"));
    EXPECT_TRUE(HasLine("send msg failed! ret:0xffffffff!"));
}

// The video capability record: the service's 36 bytes with the word at +24 telling whether the
// codec lists could be read.
TEST_F(CodecCaps, VideoCapabilityWord)
{
    Bytes record;
    for (uint32_t i = 0u; i < 36u; ++i) {
        record.push_back(static_cast<uint8_t>(0xA0u + i));
    }
    struct Case {
        int listLen;
        uint32_t word;
    } cases[] = {{0, 1u}, {1, 0u}, {8, 0u}, {9, 1u}};
    for (const Case &c : cases) {
        std::string list = "[";
        for (int i = 0; i < c.listLen; ++i) {
            list += std::string(i == 0 ? "" : ",") + R"({"codecType": 33685504, "capabilityInfo": []})";
        }
        list += "]";
        Service::Reset();
        Service::Answer(VIDEO_CAP, record);
        Service::Answer(VIDEO_CODEC_INFO, Text(list));
        uint8_t cap[36];
        std::memset(cap, 0x5A, sizeof(cap));
        EXPECT_EQ(VyraMediaGetVideoCapability(cap), 0);
        uint32_t word = 0u;
        std::memcpy(&word, cap + 24, sizeof(word));
        EXPECT_EQ(word, c.word) << c.listLen;
        EXPECT_EQ(cap[0], 0xA0u);
        EXPECT_EQ(cap[35], 0xA0u + 35u);
        EXPECT_EQ(Service::RequestsOf(VIDEO_CAP)[0].body, Bytes(36, 0u));
        // The count and, when it is usable, the records: each their own request.
        EXPECT_EQ(Service::RequestsOf(VIDEO_CODEC_INFO).size(), c.word == 0u ? 2u : 1u) << c.listLen;
    }
    // The records cannot be allocated.
    Service::Answer(VIDEO_CODEC_INFO, Text("[{}]"));
    MediaClientSeamSetAllocFail([](size_t) { return true; });
    uint8_t cap[36] = {0};
    EXPECT_EQ(VyraMediaGetVideoCapability(cap), 0);
    uint32_t word = 0u;
    std::memcpy(&word, cap + 24, sizeof(word));
    EXPECT_EQ(word, 1u);
    EXPECT_TRUE(HasLine("capabilities is nullptr"));
    MediaClientSeamSetAllocFail(nullptr);

    Service::Answer(VIDEO_CAP, Bytes(record.begin(), record.end() - 1));
    std::memset(cap, 0x5A, sizeof(cap));
    EXPECT_EQ(VyraMediaGetVideoCapability(cap), -1);
    EXPECT_EQ(cap[0], 0x5Au) << "a short reply is not read";
    EXPECT_EQ(VyraMediaGetVideoCapability(nullptr), -1);
    EXPECT_TRUE(HasLine("cap is null!"));
    Service::Stop();
    EXPECT_EQ(VyraMediaGetVideoCapability(cap), -1);
}

const char kSoftHardList[] = R"([
  {"codecType": 33751040, "capabilityInfo": [{"videoCodecType": 10, "resolution": {"width": 1280, "height": 720},
                                             "blocksPs": 108000}]},
  {"codecType": 33685504, "capabilityInfo": [
     {"videoCodecType": 1, "resolution": {"width": 0, "height": 1080}, "blocksPs": 486000},
     {"videoCodecType": 3, "resolution": {"width": 1920, "height": 1080}, "blocksPs": 486000},
     {"videoCodecType": 3, "resolution": {"width": 640, "height": 480}, "blocksPs": 1},
     {"videoCodecType": 5, "resolution": {"width": 16, "height": 16}, "blocksPs": 4294967295}]},
  {"codecType": 33685504, "capabilityInfo": [{"videoCodecType": 4, "resolution": {"width": 1, "height": 1}}]},
  {"codecType": 33751040, "capabilityInfo": [{"videoCodecType": 11}]}])";

TEST_F(CodecCaps, SoftHardCodecInformation)
{
    Service::Answer(VIDEO_CODEC_INFO, Text(kSoftHardList));
    struct Case {
        uint32_t type;
        int ret;
        uint8_t supported;
        uint32_t width, height, rate;
    } cases[] = {
        {3u, 0, 1u, 1920u, 1080u, 60u},
        {10u, 0, 1u, 1280u, 720u, 30u},
        {1u, 0, 1u, 0u, 1080u, 0xEEEEEEEEu},  // width 0: the frame rate stays as it was
        {5u, 0, 1u, 16u, 16u, 4294967295u},   // the block rate times 256 does not wrap
        {4u, 16010004, 0xEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu},   // only the first encoder list
        {11u, 16010004, 0xEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu},  // only the first decoder list
        {14u, 16010004, 0xEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu},
    };
    for (const Case &c : cases) {
        VyraMediaSoftHardCodecInfo info;
        std::memset(&info, 0xEE, sizeof(info));
        EXPECT_EQ(VyraMediaGetVideoSoftHardCodecInfo(c.type, &info), c.ret) << c.type;
        EXPECT_EQ(info.isSupported, c.supported) << c.type;
        EXPECT_EQ(info.width, c.width) << c.type;
        EXPECT_EQ(info.height, c.height) << c.type;
        EXPECT_EQ(info.maxFrameRate, c.rate) << c.type;
    }
    EXPECT_TRUE(HasLine("codecType 14 is invalid"));
    // The type is looked at only once the request has gone out.
    EXPECT_EQ(Service::RequestsOf(VIDEO_CODEC_INFO).size(), 7u);

    struct Failure {
        Bytes reply;
        const char *line;
    } failures[] = {
        {Text("nope"), "GetJsonValue failed"},
        {Text("{}"), "codecInfo is not an array."},
        {Text(R"([{"codecType": 33685504, "capabilityInfo": 3}])"), "capaJson is not an array"},
    };
    for (const Failure &f : failures) {
        ClearLines();
        Service::Answer(VIDEO_CODEC_INFO, f.reply);
        VyraMediaSoftHardCodecInfo info = {};
        EXPECT_EQ(VyraMediaGetVideoSoftHardCodecInfo(0u, &info), 16010004);
        EXPECT_TRUE(HasLine(f.line)) << f.line;
        EXPECT_EQ(info.isSupported, 0u);
    }
    // A query that cannot be made answers 0 and leaves the record: the caller reads isSupported.
    Service::Stop();
    VyraMediaSoftHardCodecInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    EXPECT_EQ(VyraMediaGetVideoSoftHardCodecInfo(1u, &info), 0);
    EXPECT_EQ(info.isSupported, 0xEEu);
    EXPECT_TRUE(HasLine("send msg failed!"));
    EXPECT_EQ(VyraMediaGetVideoCodecRealParam(), -1);
    EXPECT_EQ(VyraMediaGetAudioCodecRealParam(), -1);
}

}  // namespace
