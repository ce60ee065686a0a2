// The video encoder manager against the stand-in video service: the capability list from the
// engine's byte-built capability record, the real coding values of many streams in batches of
// eight status slots, and the engine's notifications relayed to codec observers only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "media_device_notify.h"
#include "video_codec_notify.h"

namespace codec_test {
namespace {

using ManagerTest = CodecTest;

struct CodecEntry {
    uint32_t type;
    std::vector<int> profiles;
    std::vector<int> fecs;
};

// The 732-byte record: channel count, then 52 bytes per engine codec type.
Bytes Capability(uint32_t maxChannel, const std::vector<CodecEntry> &entries)
{
    Bytes b(732, 0);
    std::memcpy(&b[0], &maxChannel, 4);
    for (const CodecEntry &e : entries) {
        uint8_t *at = &b[4 + 52 * e.type];
        at[0] = 1;
        const uint32_t words[] = {1000 + e.type, 100 + e.type, 1920, 64, 1080, 64, 8000, 51, 61};
        std::memcpy(at + 4, words, sizeof words);
        for (int p : e.profiles) {
            at[41 + p] = 1;
        }
        for (int f : e.fecs) {
            at[47 + f] = 1;
        }
    }
    return b;
}

MediaJson Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(GetJsonValue(text, json), 0) << text;
    return json;
}

TEST_F(ManagerTest, CapabilityEntriesComeFromTheEngineRecord)
{
    struct Case {
        const char *name;
        std::vector<CodecEntry> entries;
        int result;
        std::vector<std::string> expected;  // the entries' JSON
    };
    const std::string h264Tail =
        R"("bandWidth": 8000, "blocksPs": 1001, "blockspf": 101, "codecDeviceType": 1, "fecs": [0, 2],
           "maxLevel": 51, "protocol": 1, "resolution": {"width": 1920, "height": 1080}, "videoCodecType": 1})";
    const Case cases[] = {
        {"type 1 with profiles 0 and 2", {{1, {0, 2}, {0, 2}}}, 0,
         {R"({"codecType": 1, "profile": 66, )" + h264Tail, R"({"codecType": 3, "profile": 100, )" + h264Tail}},
        {"type 2 with profile 4", {{2, {4}, {1}}}, 0,
         {R"({"codecType": 0, "bandWidth": 8000, "blocksPs": 1002, "blockspf": 102, "codecDeviceType": 2,
              "fecs": [1], "protocol": 0, "resolution": {"width": 1920, "height": 1080}, "videoCodecType": 2})"}},
        {"type 5 with profile 3", {{5, {3}, {}}}, 0,
         {R"({"codecType": 4, "profile": 1, "bandWidth": 8000, "blocksPs": 1005, "blockspf": 105,
              "codecDeviceType": 1, "fecs": [], "maxLevel": 61, "protocol": 2,
              "resolution": {"width": 1920, "height": 1080}, "videoCodecType": 5})"}},
        // The entry appended before the failure stays.
        {"type 0 with profiles 0 and 3", {{0, {0, 3}, {}}}, -1, {"codecDeviceType 2"}},
        {"type 3", {{3, {1}, {}}}, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(Engine().lock);
            Engine().capability = Capability(12, c.entries);
        }
        std::vector<VideoCodecCapability> out;
        uint32_t maxChannel = 0;
        ASSERT_EQ(manager_->GetCapabilty(out, maxChannel), c.result);
        EXPECT_EQ(maxChannel, 12u);
        ASSERT_EQ(out.size(), c.expected.size());
        if (c.result == 0) {
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(out[i].ToString(), Parse(c.expected[i]).ToStyledString());
                EXPECT_EQ(out[i].ToString().find("lineBdw"), std::string::npos);
            }
        } else {
            EXPECT_TRUE(media_test::Log().Contains("GetCodecType err. codecType["));
        }
    }
    EXPECT_TRUE(media_test::Log().Contains("GetCodecType err. codecType[0], profileId[3]"));
    EXPECT_TRUE(media_test::Log().Contains("GetCodecType err. codecType[0x3], profileId[1]"));
    Refuse(VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY);
    std::vector<VideoCodecCapability> none;
    uint32_t maxChannel = 0;
    EXPECT_EQ(manager_->GetCapabilty(none, maxChannel), -1);
    EXPECT_TRUE(media_test::Log().Contains("call VyraVideoGetEncodeCapability err[0x7]."));
}

TEST_F(ManagerTest, RealValuesOfManyStreamsGoInBatchesOfEight)
{
    std::vector<MediaStream *> streams;
    std::map<uint32_t, VideoCodecParameters *> sets;
    std::vector<std::unique_ptr<VideoCodecParameters>> owned;
    for (int i = 0; i < 8; ++i) {
        MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(stream->CreateControl(static_cast<int>(kMediaVideoEnc), 0u), nullptr);
        streams.push_back(stream);
        owned.push_back(std::make_unique<VideoCodecParameters>());
        sets[stream->StreamId()] = owned.back().get();
    }
    // A stream id nobody has: its slot goes with engine number 0, its set stays.
    owned.push_back(std::make_unique<VideoCodecParameters>());
    owned.back()->bitRate = 77;
    sets[1] = owned.back().get();
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();

    manager_->UpdateVideoCodecRealInfo(sets);
    devices_test::Fence();
    std::vector<Request> requests = Vctl::RequestsOf(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(P1(requests[0]), 8u);
    EXPECT_EQ(P1(requests[1]), 1u);
    EXPECT_EQ(Body(requests[0]).size(), 256u);
    EXPECT_EQ(U32At(Body(requests[0]), 0), 0u) << "the missing stream keeps engine number 0";
    // The entries follow the stream ids in order, id 1 first; each carries its stream's engine
    // number (which the engine hands out anew in every run of the program).
    std::vector<uint32_t> engines;
    for (const auto &entry : sets) {
        for (MediaStream *stream : streams) {
            if (stream->StreamId() == entry.first) {
                engines.push_back(static_cast<VideoCodecInterface *>(
                                      stream->GetControl(static_cast<int>(kMediaVideoEnc))->Interfaces())
                                      ->GetEngineNo());
            }
        }
    }
    ASSERT_EQ(engines.size(), 8u);
    EXPECT_EQ(U32At(Body(requests[0]), 32), engines[0]);
    EXPECT_EQ(U32At(Body(requests[1]), 0), engines[7]);
    EXPECT_TRUE(media_test::Log().Contains("get inst failed! streamId:0x1"));
    for (MediaStream *stream : streams) {
        VideoCodecParameters &p = *sets[stream->StreamId()];
        auto *codec = static_cast<VideoCodecInterface *>(stream->GetControl(static_cast<int>(kMediaVideoEnc))->Interfaces());
        const uint32_t engine = codec->GetEngineNo();
        EXPECT_EQ(p.resolution.width, engine * 10);
        EXPECT_EQ(p.bitRate, engine);
        EXPECT_EQ(p.frameRate, 30u);
        EXPECT_EQ(p.protocol, 1u);
        EXPECT_EQ(p.profile, 100u);
        EXPECT_TRUE(p.IsSet(VideoCodecParameters::kProfile) && p.IsSet(VideoCodecParameters::kResolution));
    }
    EXPECT_EQ(sets[1]->bitRate, 77u);
    for (MediaStream *stream : streams) {
        stream->ClearController();
        group_->DestoryStream(stream->StreamId());
    }
}

// Records what reaches it; kind 5 is the codec observers' kind.
class CodecObserver : public VideoCodecNotify {
public:
    CodecObserver() { kind = kVideoCodecKind; }
    void OnCodecResrcInsufficientNotify(const std::string &text) override { texts.push_back("resource " + text); }
    void OnEncoderStatusNotify(const std::string &text) override { texts.push_back("status " + text); }
    std::vector<std::string> texts;
};

// A device observer (kind 0) whose operations in the codec's positions must not be raised.
class DeviceObserver : public MediaDeviceNotify {
public:
    void OnDevPlugin(IMedia *, uint32_t, uint32_t) override { ++calls; }
    void OnDevResolution(IMedia *, uint32_t, const MediaResolution &, uint32_t) override { ++calls; }
    int calls = 0;
};

TEST_F(ManagerTest, NotificationsReachTheCodecObserversOnly)
{
    DeviceObserver device;
    CodecObserver codec;
    device.Listen(*manager_, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    codec.Listen(*manager_, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});

    const int32_t shortage[] = {120};
    manager_->CodecResrcInsufficientNotify(shortage);
    manager_->CodecResrcInsufficientNotify(nullptr);
    EXPECT_TRUE(media_test::Log().Contains("eventData is null"));

    // One encoder in two streams: one text per stream.
    MediaStream *first = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
    MediaStream *second = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    MediaControl *encoder = first->CreateControl(static_cast<int>(kMediaVideoEnc), 0u);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(second->CreateControl(static_cast<int>(kMediaVideoEnc), *encoder), nullptr);
    const int32_t status[] = {96, -2};
    manager_->RecvEncoderStatus(status);
    const int32_t unknown[] = {5, 1};
    manager_->RecvEncoderStatus(unknown);
    EXPECT_TRUE(media_test::Log().Contains("encoder no exist[5]"));

    MediaJson resource;
    resource["event"] = MediaJson(1);
    resource["data"] = MediaJson(120);
    auto statusText = [](MediaStream *stream) {
        MediaJson json;
        json["streamId"] = MediaJson(stream->StreamId());
        json["encStatus"] = MediaJson(-2);
        return "status " + json.ToStyledString();
    };
    EXPECT_EQ(codec.texts, (std::vector<std::string>{"resource " + resource.ToStyledString(), statusText(first),
                                                      statusText(second)}));
    // The stream ids are above 2^31: written unsigned.
    EXPECT_NE(statusText(first).find(std::to_string(first->StreamId())), std::string::npos);
    EXPECT_EQ(device.calls, 0);
    device.Quit(*manager_);
    codec.Quit(*manager_);
    second->ClearController();
    first->ClearController();
    group_->DestoryStream(second->StreamId());
    group_->DestoryStream(first->StreamId());
}

} // namespace
} // namespace codec_test
