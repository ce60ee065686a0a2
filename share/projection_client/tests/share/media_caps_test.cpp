// The negotiation codes and tables, the statistics documents and the I-frame limiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "projection_client_capture.h"
#include "projection_client_internal.h"

namespace {

// Profiles and levels treat unlisted input differently: profile code 77 comes back as it went in,
// while an unlisted level code such as 86 becomes the fixed value 203. In the local direction the
// last argument is the value returned when nothing translates.
TEST(MediaCaps, H241CodesBothWays)
{
    EXPECT_EQ(ProjectionClientH241ProfileToIdc(8u), 100u);
    EXPECT_EQ(ProjectionClientH241ProfileToIdc(64u), 66u);
    EXPECT_EQ(ProjectionClientH241ProfileToIdc(77u), 77u);
    // The two arrays pair by position, so they must keep the same length and order. The codes rise
    // in steps of 7 while the level numbers jump: index 7 pairs 64 with 30, and index 10 pairs 85
    // with 40.
    const uint32_t codes[] = {15, 22, 29, 36, 43, 50, 57, 64, 71, 78, 85, 92, 99, 106, 113};
    const uint32_t idcs[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) {
        EXPECT_EQ(ProjectionClientH241LevelToIdc(codes[i]), idcs[i]) << codes[i];
    }
    EXPECT_EQ(ProjectionClientH241LevelToIdc(86u), 203u);
    EXPECT_EQ(ProjectionClientH241LevelToIdc(0u), 203u);
    // The local capability translates only what the encoder offers.
    EXPECT_EQ(ProjectionClientLocalProfileToH241(100u, 0u), 8u);
    EXPECT_EQ(ProjectionClientLocalProfileToH241(66u, 0u), 64u);
    EXPECT_EQ(ProjectionClientLocalProfileToH241(77u, 9u), 9u);
    EXPECT_EQ(ProjectionClientLocalLevelToH241(40u, false, 0u), 85u);
    EXPECT_EQ(ProjectionClientLocalLevelToH241(31u, false, 0u), 71u);
    EXPECT_EQ(ProjectionClientLocalLevelToH241(51u, false, 7u), 7u);
    EXPECT_EQ(ProjectionClientLocalLevelToH241(51u, true, 7u), 113u);
}

TEST(MediaCaps, LevelLimitsAndPictureFormats)
{
    // The lookup takes the H.241 code, not the level number: 22 means level 11 and 113 means level
    // 51, and the plain number 40 is refused with 1. Success is 0, and ASSERT stops the test on a
    // failure so that the checks don't read a row that wasn't filled.
    H264LevelLimits row{};
    ASSERT_EQ(ProjectionClientGetH264LevelLimits(22u, &row), 0u);
    EXPECT_EQ(row.maxMbps, 3000u);
    EXPECT_EQ(row.width, 352u);
    EXPECT_EQ(row.height, 352u);
    ASSERT_EQ(ProjectionClientGetH264LevelLimits(113u, &row), 0u);
    EXPECT_EQ(row.maxFs, 36864u);
    EXPECT_EQ(row.maxBr, 240000u);
    EXPECT_EQ(ProjectionClientGetH264LevelLimits(40u, &row), 1u);

    struct Case {
        int32_t format;
        uint32_t w;
        uint32_t h;
    } cases[] = {{0, 128, 96}, {-3, 128, 96}, {31, 1280, 720}, {57, 1920, 1080}, {77, 3840, 2160},
                 {89, 7680, 4800}, {95, 7680, 4800}, {55, 1200, 1600}};
    for (const Case &c : cases) {
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_EQ(ConvertFormat2WidthHight(c.format, &w, &h), 1u);
        EXPECT_EQ(w, c.w) << c.format;
        EXPECT_EQ(h, c.h) << c.format;
    }
}

TEST(MediaCaps, FlowControlAndProtocolCodes)
{
    // A bandwidth with neither a frame rate nor a profile marks a flow-control update. The rate
    // goes back to 0 before the profile is set, so each of the two fields is seen to rule it out
    // by itself.
    ShareEncoderInfo info{};
    info.bw = 3000u;
    EXPECT_TRUE(IsFlowCtrl(&info));
    info.fps = 30u;
    EXPECT_FALSE(IsFlowCtrl(&info));
    info.fps = 0u;
    info.profile = 8u;
    EXPECT_FALSE(IsFlowCtrl(&info));
    EXPECT_FALSE(IsFlowCtrl(nullptr));
    // Code 0 is a real result, for type 2, so a caller needs the returned boolean to tell success
    // from failure; a refused type leaves the output at its old value.
    const uint32_t types[] = {1, 2, 3, 6};
    const uint32_t codes[] = {1, 0, 2, 5};
    for (int i = 0; i < 4; ++i) {
        uint32_t code = 99u;
        EXPECT_TRUE(ProjectionClientProtocolCode(types[i], &code));
        EXPECT_EQ(code, codes[i]);
    }
    uint32_t code = 99u;
    EXPECT_FALSE(ProjectionClientProtocolCode(4u, &code));
    EXPECT_EQ(code, 99u);
}

// The walk of a table: invalid protocol rows inherit the previous row's code (none before the
// first), the first row of the channel's protocol whose macroblock threshold the picture reaches
// and whose bandwidth threshold the channel stays below decides, capped by the base rate.
TEST(MediaCaps, FrameRateTableWalks)
{
    // The columns are protocol, picture threshold in macroblocks, bandwidth threshold in bit/s and
    // frame rate. 1920 x 1080 / 256 gives 8100 macroblocks and 1280 x 720 / 256 gives 3600. Row
    // order matters, since the first fitting row decides and an invalid protocol depends on the
    // row before it.
    const FrameAdjustRow rows[] = {
        {9u, 0u, 900000000u, 5u},        // invalid before any valid row: matches nothing
        {2u, 8100u, 2000000u, 15u},      // H.264, 1080p and more, below 2 Mbit/s
        {2u, 3600u, 1000000u, 20u},      // H.264, 720p and more, below 1 Mbit/s
        {7u, 0u, 4000000u, 24u},         // invalid: keeps H.264's code
        {3u, 0u, 4000000u, 12u},         // H.265
    };
    // The channel's bandwidth is in kbit/s while the rows use bit/s. At 2000 the channel equals
    // the first row's 2000000 and so isn't below it, the second row's 1000000 is exceeded, and the
    // inheriting row with 4000000 gives 24. At 65536 x 65536 a 32-bit product would wrap to 0,
    // miss the first two picture thresholds and end at 24 instead of 15.
    struct Case {
        uint32_t code;
        uint32_t w;
        uint32_t h;
        uint32_t bw;
        uint32_t base;
        bool matched;
        uint32_t fps;
    } cases[] = {
        {0u, 1920u, 1080u, 1500u, 30u, true, 15u},  // first H.264 row
        {0u, 1920u, 1080u, 2000u, 30u, true, 24u},  // not below 2 Mbit/s; the inheriting row takes it
        {0u, 1280u, 720u, 900u, 30u, true, 20u},    // below the 1080p threshold: second row
        {0u, 1280u, 720u, 900u, 10u, true, 10u},    // the base rate caps the row's
        {0u, 640u, 360u, 5000u, 30u, false, 30u},   // nothing fits: unchanged
        {2u, 640u, 360u, 3000u, 30u, true, 12u},    // H.265 row
        {5u, 1920u, 1080u, 100u, 30u, false, 30u},  // no row for this protocol
        // A picture whose product overflows 32 bits still counts as large.
        {0u, 65536u, 65536u, 1500u, 30u, true, 15u},
    };
    for (const Case &c : cases) {
        // The walk writes its result into the channel, so each case builds a new one, starting at
        // 30. The base rate is a separate argument that caps the row: with base 10, the second
        // row's 20 becomes 10.
        FrameAdjustChannel ch{c.code, c.w, c.h, c.bw, 30u};
        EXPECT_EQ(ProjectionClientWalkFrameAdjustTable(rows, 5u, c.base, &ch), c.matched) << c.w << " " << c.bw;
        EXPECT_EQ(ch.frameRate, c.fps) << c.w << " " << c.bw;
    }
    FrameAdjustChannel ch{0u, 1920u, 1080u, 1500u, 30u};
    EXPECT_FALSE(ProjectionClientWalkFrameAdjustTable(nullptr, 5u, 30u, &ch)) << "the empty second table";
    EXPECT_EQ(ch.frameRate, 30u);
}

using Parser = uint32_t (*)(const char *, size_t, uint32_t *);

// Each parser against valid, missing, mistyped, null, garbage and out-of-range texts: only a
// valid member changes the value.
TEST(MediaCaps, StatisticsParsersAreStrict)
{
    // Three of the members must sit inside realTimeStatis, while frameRate sits at the top level.
    // 4294967295 is the largest value 32 bits hold and is accepted; 4294967296 and -1 are refused
    // rather than wrapped, and 1.5 is refused rather than rounded.
    struct Case {
        Parser parse;
        const char *text;
        bool read;
        uint32_t value;
    } cases[] = {
        {ParseFramerateJson, R"({"realTimeStatis":{"netLostPer":12}})", true, 12u},
        {ParseFramerateJson, R"({"realTimeStatis":{"netLostPer":"12"}})", false, 0u},
        {ParseFramerateJson, R"({"realTimeStatis":{"netLostPer":null}})", false, 0u},
        {ParseFramerateJson, R"({"realTimeStatis":{}})", false, 0u},
        {ParseFramerateJson, R"({"netLostPer":12})", false, 0u},
        {ParseFramerateJson, R"({"realTimeStatis":{"netLostPer":1.5}})", false, 0u},
        {ParseFramerateJson, R"({"realTimeStatis":{"netLostPer":99999999999}})", false, 0u},
        {ParseTotalPacketsJson, R"({"realTimeStatis":{"totalPackets":4294967295}})", true, 4294967295u},
        {ParseTotalPacketsJson, R"({"realTimeStatis":{"totalPackets":4294967296}})", false, 0u},
        {ParseTotalPacketsJson, R"({"realTimeStatis":{"totalPackets":-1}})", false, 0u},
        {ParseTotalPacketsJson, R"({"realTimeStatis":[1,2]})", false, 0u},
        {ParseTotalControlRecvPacketsJson, R"({"realTimeStatis":{"totalControlRecvPackets":77}})", true, 77u},
        {ParseTotalControlRecvPacketsJson, R"({"realTimeStatis":{"totalControlRecvPackets":true}})", false, 0u},
        {ParseStreamFrameRateJson, R"({"frameRate":25})", true, 25u},
        {ParseStreamFrameRateJson, R"({"frameRate":{"v":25}})", false, 0u},
        {ParseStreamFrameRateJson, R"({"frameRate":25} trailing)", false, 0u},
        {ParseStreamFrameRateJson, "garbage", false, 0u},
        {ParseStreamFrameRateJson, "", false, 0u},
        {ParseStreamFrameRateJson, "[25]", false, 0u},
    };
    for (const Case &c : cases) {
        // No expected value equals 0xAAAA, so a parser that writes 0 on failure, or nothing on
        // success, is caught.
        uint32_t v = 0xAAAAu;
        EXPECT_EQ(c.parse(c.text, std::strlen(c.text), &v), c.read ? 0u : 1u) << c.text;
        EXPECT_EQ(v, c.read ? c.value : 0xAAAAu) << c.text;
    }
    uint32_t v = 5u;
    EXPECT_EQ(ParseFramerateJson(nullptr, 0u, &v), 1u);
    EXPECT_EQ(v, 5u);
    // A length shorter than the text reads only that much.
    const char *cut = R"({"frameRate":25})";
    // The first 8 characters end inside the member's name, after frameR, so what is read is not a
    // complete document although the full string is.
    EXPECT_EQ(ParseStreamFrameRateJson(cut, 8u, &v), 1u);
}

TEST(MediaCaps, IFrameLimiterForwardsOnePerSecond)
{
    // Times are in milliseconds. 2100 is 900 after the request forwarded at 1200 and is refused;
    // 2200 is exactly 1000 after it and passes, so the limit includes the full second. If skipped
    // requests moved the reference, 1200 would be refused, being 201 after 999.
    IFrameLimiter limiter;
    EXPECT_TRUE(limiter.Allow(0u));
    EXPECT_FALSE(limiter.Allow(200u));
    EXPECT_FALSE(limiter.Allow(999u));
    EXPECT_TRUE(limiter.Allow(1200u)) << "1.2 s after the first forwarded one";
    EXPECT_FALSE(limiter.Allow(2100u)) << "measured from the last forwarded request, not the skipped ones";
    EXPECT_TRUE(limiter.Allow(2200u));
    // Counting from an initial time of 0 would refuse this request after 5 ms, so the limiter has
    // to tell "nothing forwarded yet" from "forwarded at 0".
    IFrameLimiter fresh;
    EXPECT_TRUE(fresh.Allow(5u)) << "the first request ever is forwarded whatever the clock says";
}

}  // namespace

namespace {

// Synthetic codec capability entries: the device-type word of each format, and formats that lie
// outside an entry refused.
TEST(MediaCaps, CodecCapabilityEntries)
{
    std::vector<VyraMediaVideoCodecCapability> caps(2);
    std::memset(caps.data(), 0, caps.size() * sizeof(caps[0]));
    caps[0].codecType = 0x2000000u;
    caps[0].protocols[1].codecDeviceType = 1u;
    caps[1].codecType = CODEC_TYPE_VIDEO_ENCODER;
    caps[1].protocols[1].codecDeviceType = 2u;
    caps[1].protocols[3].codecDeviceType = 1u;
    // The word the service fills for format f sits at 36 + 184 f of the entry.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&caps[1]);
    uint32_t word = 0;
    // For format 3 the offset is 36 + 184 * 3 = 588. Reading through bytes checks the structure's
    // layout and not just its member names: a member that changed size would move the word and
    // fail here.
    std::memcpy(&word, bytes + 36 + 184 * 3, 4);
    EXPECT_EQ(word, 1u);
    // Device 1 is hardware and 2 is software. Format 4 would be read at 36 + 184 * 4 = 772, beyond
    // the entry, and format -1 before its start, so the range has to be checked before the read.
    struct Case {
        uint32_t codec;
        int32_t format;
        uint32_t device;
        bool supported;
    } cases[] = {
        {CODEC_TYPE_VIDEO_ENCODER, 1, 1u, false},  // software only for format 1
        {CODEC_TYPE_VIDEO_ENCODER, 1, 2u, true},
        {CODEC_TYPE_VIDEO_ENCODER, 3, 1u, true},
        {0x2000000u, 1, 1u, true},
        {CODEC_TYPE_VIDEO_ENCODER, 4, 0xffffffffu, false},  // past the entry
        {CODEC_TYPE_VIDEO_ENCODER, 100, 0xffffffffu, false},
        {CODEC_TYPE_VIDEO_ENCODER, -1, 0xffffffffu, false},
        {0x2010000u, 1, 0xffffffffu, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProjectionClientCodecEntriesSupport(caps.data(), 2u, c.codec, c.format, c.device), c.supported)
            << std::hex << c.codec << " " << std::dec << c.format << " " << c.device;
    }
    // The encoder entry is the second one, so a count of 1 must hide it although the array holds
    // it.
    EXPECT_FALSE(ProjectionClientCodecEntriesSupport(caps.data(), 1u, CODEC_TYPE_VIDEO_ENCODER, 1, 2u))
        << "only the listed entries are read";
    EXPECT_FALSE(ProjectionClientCodecEntriesSupport(nullptr, 2u, CODEC_TYPE_VIDEO_ENCODER, 1, 2u));
    // No media-control service here: no hardware encoder.
    EXPECT_EQ(ProjectionClientIsSupportH264HardEncode(), 0u);
}

}  // namespace

namespace {

TEST(MediaCaps, EncodeDecision)
{
    // The three rates differ, 30 local, 25 policy and 15 info, so the resulting rate shows which
    // source decided. The policy is upright against a landscape local size: min(1920, 2000) for
    // the long sides and min(1080, 1280) for the short ones give 1920 x 1080, where comparing
    // width with width would give 1280 x 1080.
    EncodeDecisionInputs base{};
    base.localW = 1920u;
    base.localH = 1080u;
    base.localFps = 30u;
    base.policyW = 1280u;
    base.policyH = 2000u;
    base.policyFps = 25u;
    base.infoFps = 15u;
    base.screenW = 2560u;
    base.screenH = 1440u;
    // A picture format is turned to the screen's orientation and then limited by the local size.
    // Format 55 becomes 1600 x 1200 on a landscape screen, and the local 1080 cuts its short side,
    // giving 1600 x 1080. With a screen width of 0 the rate is the local 30 too, not the info rate
    // of 15.
    struct Case {
        const char *what;
        void (*edit)(EncodeDecisionInputs &);
        EncodeSize want;
    } cases[] = {
        {"out of a conference: the local maximum", [](EncodeDecisionInputs &) {}, {1920u, 1080u, 30u}},
        {"in a conference: min of the long sides, min of the short sides, the policy's rate",
         [](EncodeDecisionInputs &i) { i.inConference = true; }, {1920u, 1080u, 25u}},
        {"in a conference with a smaller policy",
         [](EncodeDecisionInputs &i) { i.inConference = true; i.policyW = 1280u; i.policyH = 720u; },
         {1280u, 720u, 25u}},
        {"format 31 (1280 x 720) on a landscape screen",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = 31; }, {1280u, 720u, 15u}},
        {"format 31 on a portrait screen",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = 31; i.screenW = 1080u; i.screenH = 1920u; },
         {720u, 1280u, 15u}},
        {"format 55 (1200 x 1600, upright) on a landscape screen",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = 55; }, {1600u, 1080u, 15u}},
        {"format 95 counts as 89 (7680 x 4800): the local size stays",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = 95; }, {1920u, 1080u, 15u}},
        {"a negative format counts as 0 (128 x 96)",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = -4; }, {128u, 96u, 15u}},
        {"no screen size: the format is skipped",
         [](EncodeDecisionInputs &i) { i.pictureFormat = true; i.format = 31; i.screenW = 0u; }, {1920u, 1080u, 30u}},
    };
    for (const Case &c : cases) {
        EncodeDecisionInputs in = base;
        c.edit(in);
        const EncodeSize got = ProjectionClientDecideEncodeSize(in);
        EXPECT_EQ(got.width, c.want.width) << c.what;
        EXPECT_EQ(got.height, c.want.height) << c.what;
        EXPECT_EQ(got.frameRate, c.want.frameRate) << c.what;
    }
}

TEST(MediaCaps, ActualEncodeParametersAndTheirBigEndianCopy)
{
    ActualEncodeInputs policy{1u, 1920u, 1080u, 30u, 1280u, 720u, 15u, 2560u, 1440u};
    const CtrlAuxParameter p = ProjectionClientActualEncodeParams(policy);
    const uint32_t want[10] = {0u, 30u, 1920u, 1080u, 1u, 15u, 1280u, 720u, 2560u, 1440u};
    uint8_t wire[kCtrlAuxParameterSize];
    CtrlFrameEncodeAuxParameter(p, wire);
    for (int i = 0; i < 10; ++i) {
        // Rebuilding each word by shifts gives the same answer on hosts of either byte order; 1920
        // travels as 00 00 07 80. The cast precedes the shift because a byte promoted to int could
        // overflow when moved up 24 bits.
        const uint32_t be = uint32_t(wire[4 * i]) << 24 | uint32_t(wire[4 * i + 1]) << 16 |
                            uint32_t(wire[4 * i + 2]) << 8 | wire[4 * i + 3];
        EXPECT_EQ(be, want[i]) << "word " << i;
    }
    // With type 0 the format is worked out from the size and the data fields are zero, even though
    // the inputs still carry 1280 x 720 at 15. Type 1 above does the reverse: data fields filled,
    // format 0.
    ActualEncodeInputs realtime = policy;
    realtime.type = 0u;
    const CtrlAuxParameter r = ProjectionClientActualEncodeParams(realtime);
    EXPECT_EQ(r.format, 57u) << "1920 x 1080";
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.dataWidth | r.dataHeight | r.dataFrameRate, 0u);
    EXPECT_EQ(r.screenWidth, 2560u);
    // 90 stands for no format. Equal sizes are settled by table order, so swapping the two 640 x
    // 480 entries would change what is reported.
    EXPECT_EQ(ProjectionClientPictureFormatOf(1000u, 1000u), 90u);
    EXPECT_EQ(ProjectionClientPictureFormatOf(128u, 96u), 90u) << "the first entry reports as none";
    EXPECT_EQ(ProjectionClientPictureFormatOf(640u, 480u), 14u) << "the first of two equal entries";
}

}  // namespace

namespace {

// The mouse style of the device's setting: a full setting gives its mouse flag and a rate of 60
// where it names none; a flow-control update and a missing record leave everything as it was.
TEST(MediaCaps, MouseIndependence)
{
    // The return is 0 for a full setting and 1 when nothing was done. The flow-control case has
    // mouse 1 and rate 0, which would become flag 1 and rate 60 if taken as a full setting; the
    // expected 0xEE and 0 show that neither was touched.
    struct Case {
        const char *what;
        uint32_t fps, profile, bw;
        uint8_t mouse;
        uint16_t mouseFps;
        uint32_t ret;
        uint8_t flag;
        uint16_t fpsAfter;
    } cases[] = {
        {"full setting, mouse stream, no rate", 30u, 8u, 4096u, 1u, 0u, 0u, 1u, 60u},
        {"full setting, mouse stream at 30", 30u, 8u, 4096u, 1u, 30u, 0u, 1u, 30u},
        {"full setting, pointer in the picture", 30u, 8u, 4096u, 0u, 0u, 0u, 0u, 60u},
        {"flow control", 0u, 0u, 3000u, 1u, 0u, 1u, 0xEEu, 0u},
    };
    for (const Case &c : cases) {
        ShareEncoderInfo info{};
        info.fps = c.fps;
        info.profile = c.profile;
        info.bw = c.bw;
        info.mouseIsExist = c.mouse;
        info.mouseMaxFps = c.mouseFps;
        uint8_t flag = 0xEEu;
        EXPECT_EQ(IsMouseIndependent(&info, &flag), c.ret) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_EQ(info.mouseMaxFps, c.fpsAfter) << c.what;
    }
    uint8_t flag = 0xEEu;
    EXPECT_EQ(IsMouseIndependent(nullptr, &flag), 1u);
    EXPECT_EQ(flag, 0xEEu);
}

// The tap is a plain function without a user argument, so the captured lines live in globals
// shared by the tap and the test under this lock.
std::mutex g_capLogLock;
std::vector<std::string> g_capLogLines;

void KeepCapLogLine(uint32_t, const char *, uint32_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_capLogLock);
    g_capLogLines.emplace_back(text);
}

// The capability log names every field with its value: the software and hardware entries each
// under their own index.
TEST(MediaCaps, LocalCapabilityLogNamesEveryField)
{
    UserCapsInputs in{};
    in.hardwareAvailable = true;
    in.hardwareChosen = true;
    in.screenWidth = 2560u;
    in.screenHeight = 1440u;
    LocalVideoCapRecord caps{};
    ProjectionClientFillUserVideoCaps(in, &caps);
    {
        // The scope releases the lock before logging starts. std::mutex is not recursive, so
        // holding it across PrintLocalVideoCap would deadlock with the tap's own lock if the tap
        // runs on this thread.
        std::lock_guard<std::mutex> guard(g_capLogLock);
        g_capLogLines.clear();
    }
    ProjectionClientLogSeamSetTap(KeepCapLogLine);
    PrintLocalVideoCap(&caps);
    PrintLocalVideoCap(nullptr);
    ProjectionClientLogSeamSetTap(nullptr);
    std::lock_guard<std::mutex> guard(g_capLogLock);
    const char *want[] = {"ucH264Num 2",
                          "udwReverseCtrl 1",
                          "dataCap.width 2560",
                          "dataCap.height 1440",
                          "dataCap.frameRate 30",
                          "h265Cap.isExist 1",
                          "h265Cap.h265PayLoad 125",
                          "h265Cap.h265MaxFps 30",
                          "mouseCap.isExist 1",
                          "mouseCap.payloadType 127",
                          "mouseCap.maxFps 60",
                          "h264HwCap.ucH264HwNum 1",
                          "h264Cap[0].h264Profile 100",
                          "h264Cap[1].h264Profile 66",
                          "h264Cap[1].h264Level 40",
                          "h264Cap[1].h264FrameRate 60",
                          "h264Cap[2].isExist 0",
                          "h264HwCap.h264HwCap[0].isExist 1",
                          "h264HwCap.h264HwCap[0].h264Level 51",
                          "h264HwCap.h264HwCap[0].h264FrameRate 60",
                          "h264HwCap.h264HwCap[3].h264Profile 0"};
    // The search compares whole strings, so a line has to match exactly, number included; one that
    // merely contains the text doesn't count. The total checked afterwards, 23 + 32 = 55, also
    // shows that the null record added no line.
    for (const char *w : want) {
        EXPECT_NE(std::find(g_capLogLines.begin(), g_capLogLines.end(), w), g_capLogLines.end()) << w;
    }
    // 23 lines of the record's parts, 8 for each of the four entries; nothing for no record.
    EXPECT_EQ(g_capLogLines.size(), 23u + 4u * 8u);
}

}  // namespace
