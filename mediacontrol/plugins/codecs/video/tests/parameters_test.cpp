// The video codec parameter set: JSON in, flag bits and members, JSON out, with the bit numbers
// as the contract the media-control client and server share; the merge into a control's set,
// the member comparison and the capability subset of a sliced entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_log_capture.h"
#include "video_codec_interface.h"

namespace {

using P = VideoCodecParameters;

std::vector<int> Bits(const Parameters &p)
{
    std::vector<int> out;
    for (int bit = 0; bit < 36; ++bit) {
        if (p.IsSet(bit)) {
            out.push_back(bit);
        }
    }
    return out;
}

MediaJson Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(GetJsonValue(text, json), 0) << text;
    return json;
}

// The written text, parsed back, equals the expected JSON (member order and layout aside).
void ExpectJson(VideoCodecCapability &p, const std::string &expected)
{
    MediaJson out;
    EXPECT_EQ(p.ToJson(out), 0);
    if (expected == "{}") {
        EXPECT_EQ(out.ToStyledString(), "");
        return;
    }
    EXPECT_EQ(out.ToStyledString(), Parse(expected).ToStyledString());
    EXPECT_EQ(p.ToString(), out.ToStyledString());
}

TEST(VideoCodecParametersTest, JsonInGivesBitsAndMembersAndJsonOut)
{
    struct Case {
        const char *in;
        int result;
        std::vector<int> bits;
        void (*check)(const P &);
        const char *out;
    };
    const Case cases[] = {
        {"{}", 0, {}, [](const P &p) { EXPECT_EQ(p.codecType, 9); }, "{}"},
        {"not json", -1, {}, nullptr, "{}"},
        {R"({"codecType": 10, "bitRate": 2000})", 0, {5},
         [](const P &p) { EXPECT_EQ(p.codecType, 9); EXPECT_EQ(p.bitRate, 2000u); }, R"({"bitRate": 2000})"},
        {R"({"codecType": -1})", 0, {}, [](const P &p) { EXPECT_EQ(p.codecType, 9); }, "{}"},
        {R"({"codecType": 0, "fec": 4, "packetMode": -2})", 0, {0},
         [](const P &p) { EXPECT_EQ(p.fec, 3); EXPECT_EQ(p.packetMode, 0); }, R"({"codecType": 0})"},
        {R"({"codecDeviceType": 0})", 0, {29}, [](const P &p) { EXPECT_EQ(p.codecDeviceType, 1); }, "{}"},
        {R"({"codecDeviceType": 4})", 0, {}, [](const P &p) { EXPECT_EQ(p.codecDeviceType, 1); }, "{}"},
        {R"({"codecDeviceType": 3})", 0, {29}, [](const P &p) { EXPECT_EQ(p.codecDeviceType, 3); }, "{}"},
        // Another JSON kind than the reader's reads as 0 or false and is stored.
        {R"({"bitRate": "2000", "isTile": 7, "multiGobMode": "x"})", 0, {5, 19, 30},
         [](const P &p) { EXPECT_EQ(p.bitRate, 0u); EXPECT_FALSE(p.multiGobMode); },
         R"({"bitRate": 0, "multiGobMode": false, "isTile": true})"},
        {R"({"compQuality": 80})", 0, {28}, [](const P &p) { EXPECT_EQ(p.compQuality, 1u); },
         R"({"compQuality": 1})"},
        {R"({"resolution": {"width": 1920}})", 0, {1},
         [](const P &p) { EXPECT_EQ(p.resolution.width, 1920u); EXPECT_EQ(p.resolution.height, 0u); },
         R"({"resolution": {"width": 1920, "height": 0}})"},
        {R"({"fecs": [1, 2]})", 0, {}, [](const P &p) { EXPECT_TRUE(p.fecs.empty()); }, "{}"},
        // The bit of the maximum frame rate is 18, although it is declared after frameRate.
        {R"({"frameRate": 30, "maxFrameRate": 25})", 0, {4, 18},
         [](const P &p) { EXPECT_EQ(p.maxFrameRate, 25u); }, R"({"frameRate": 30, "maxFrameRate": 25})"},
        {R"({"protocol": 4294967295, "dtFmtCap": 18446744073709551615})", 0, {16, 17},
         [](const P &p) { EXPECT_EQ(p.protocol, 0xFFFFFFFFull); EXPECT_EQ(p.dtFmtCap, ~0ull); },
         R"({"protocol": 4294967295, "dtFmtCap": 18446744073709551615})"},
        {R"({"videoCodecType": 13, "scaleMode": -3, "sliceMode": -1})", 0, {11, 31, 33},
         [](const P &p) { EXPECT_EQ(p.sliceMode, 0xFFFFFFFFu); },
         R"({"videoCodecType": 13, "scaleMode": -3, "sliceMode": 4294967295})"},
        {R"({"videoCodecType": 14})", 0, {}, nullptr, "{}"},
        // Written by nobody: isSvc, winHandle and isSupportWindowOutput.
        {R"({"isSvc": true, "winHandle": 77, "isSupportWindowOutput": true})", 0, {27, 32, 34},
         [](const P &p) { EXPECT_EQ(p.winHandle, 77u); }, "{}"},
        // A number wider than a window id is not stored.
        {R"({"winHandle": 4294967296})", 0, {}, [](const P &p) { EXPECT_EQ(p.winHandle, 0u); }, "{}"},
        {R"({"lineBdw": 64, "flowCtrlMode": 2, "rcMode": 4, "skipFrame": 0, "surperFr": 1, "auxDelay": 5,
            "auxFmt": 3, "payload": 106, "effectPriority": 2, "maxLevel": 51, "profile": 100,
            "blocksPs": 1, "blockspf": 2, "bandWidth": 3, "originBitRate": 4})",
         0, {2, 3, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26}, nullptr,
         R"({"lineBdw": 64, "flowCtrlMode": 2, "rcMode": 4, "skipFrame": 0, "surperFr": 1, "auxDelay": 5,
            "auxFmt": 3, "payload": 106, "effectPriority": 2, "maxLevel": 51, "profile": 100,
            "blocksPs": 1, "blockspf": 2, "bandWidth": 3, "originBitRate": 4})"},
    };
    media_test::CaptureLog();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        P p;
        EXPECT_EQ(p.FromJson(c.in), c.result);
        EXPECT_EQ(Bits(p), c.bits);
        if (c.check != nullptr) {
            c.check(p);
        }
        ExpectJson(p, c.out);
    }
    EXPECT_TRUE(media_test::Log().Contains("winHandle 4294967296 is no window id, ignored"));
}

TEST(VideoCodecParametersTest, FecsSerialiseAscendingAndOnlyTheCapabilityWritesItsDeviceType)
{
    P p;
    p.fecs = {2, 0};
    p.Set(P::kFecs);
    p.codecDeviceType = 1;
    p.Set(P::kCodecDeviceType);
    p.lineBdw = 900;
    p.Set(P::kLineBdw);
    ExpectJson(p, R"({"fecs": [0, 2], "lineBdw": 900})");

    // A capability entry is a sliced copy: the capability subset, with its device type.
    std::vector<VideoCodecCapability> list;
    list.push_back(p);
    ExpectJson(list[0], R"({"fecs": [0, 2], "codecDeviceType": 1})");
    EXPECT_EQ(list[0].FromString("{\"codecType\": 1}"), 0);
    EXPECT_FALSE(list[0].IsSet(P::kCodecType));
}

TEST(VideoCodecParametersTest, CopyToMergesTheGivenMembersByItsRules)
{
    P source;
    source.originBitRate = 3000;  // not given, copied all the same
    source.maxFrameRate = 25;
    source.Set(P::kMaxFrameRate);
    source.maxLevel = 51;
    source.Set(P::kMaxLevel);
    source.profile = 77;
    source.Set(P::kProfile);
    source.winHandle = 9;
    source.Set(P::kWinHandle);
    source.isSupportWindowOutput = true;
    source.Set(P::kIsSupportWindowOutput);
    source.compQuality = 80;
    source.Set(P::kCompQuality);
    source.protocol = 0x500000002ull;
    source.Set(P::kProtocol);
    source.fecs = {1};
    source.Set(P::kFecs);
    source.bitRate = 2000;
    source.Set(P::kBitRate);

    P target;
    target.fecs = {0, 2};
    target.bitRate = 1;
    source.CopyTo(target);
    EXPECT_EQ(Bits(target), (std::vector<int>{5, 6, 9, 17, 28}));
    EXPECT_EQ(target.originBitRate, 3000u);
    EXPECT_EQ(target.bitRate, 2000u);
    EXPECT_EQ(target.fecs, (std::set<int32_t>{1}));
    EXPECT_EQ(target.protocol, 2u);
    EXPECT_EQ(target.compQuality, 1u);
    EXPECT_EQ(target.maxFrameRate, 0u);
    EXPECT_EQ(target.maxLevel, 0u);
    EXPECT_EQ(target.profile, 0u);
    EXPECT_EQ(target.winHandle, 0u);
    EXPECT_FALSE(target.isSupportWindowOutput);

    // Every copied member, in one set read from JSON.
    P full;
    ASSERT_EQ(full.FromJson(R"({"codecType": 4, "resolution": {"width": 1280, "height": 720}, "blocksPs": 1,
        "blockspf": 2, "frameRate": 30, "bitRate": 4000, "originBitRate": 5, "bandWidth": 6, "fec": 1,
        "packetMode": 1, "sliceMode": 2, "payload": 106, "effectPriority": 3, "dtFmtCap": 8, "protocol": 2,
        "multiGobMode": false, "auxFmt": 9, "lineBdw": 100, "flowCtrlMode": 1, "rcMode": 2, "skipFrame": 0,
        "surperFr": 1, "auxDelay": 1, "isSvc": true, "compQuality": 0, "isTile": true, "codecDeviceType": 2,
        "scaleMode": 1, "videoCodecType": 5})"),
              0);
    P copy;
    full.CopyTo(copy);
    EXPECT_EQ(Bits(copy), Bits(full));
    EXPECT_EQ(copy.ToString(), full.ToString());
    EXPECT_TRUE(copy.isSvc);
    EXPECT_EQ(copy.codecDeviceType, 2);
}

TEST(VideoCodecParametersTest, CompareAnswersOnlyForTheComparedMembers)
{
    const std::vector<int> comparable = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 24, 25, 26};
    P a;
    P b;
    MediaBitSet same = a.Compare(b);
    ASSERT_EQ(same.Count(), 36u);
    for (int bit = 0; bit < 36; ++bit) {
        bool expected = std::find(comparable.begin(), comparable.end(), bit) != comparable.end();
        EXPECT_EQ(same.Test(bit), expected) << bit;
    }
    // Flags are not consulted; a differing member turns its entry false.
    b.Set(P::kBitRate);
    b.resolution.height = 720;
    b.fecs = {1};
    b.auxDelay = 2;
    b.originBitRate = 9;
    same = a.Compare(b);
    EXPECT_TRUE(same.Test(P::kBitRate));
    EXPECT_FALSE(same.Test(P::kResolution));
    EXPECT_FALSE(same.Test(P::kFecs));
    EXPECT_FALSE(same.Test(P::kAuxDelay));
    EXPECT_FALSE(same.Test(P::kOriginBitRate));
    EXPECT_TRUE(same.Test(P::kCodecType));
}

} // namespace
