// The converters between the client's encoder and decoder records and the conference records,
// one table per direction: the source filled with distinct bytes, every destination byte
// checked against the offsets the converter writes, all others left zero.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <vector>

#include "vyra_video_main_ctrl.h"

namespace {

// Each byte is 0x11 plus its offset, cut to eight bits, so a value taken from the wrong place
// shows up. The pattern repeats after 256 bytes and the byte at offset 239 is 0. In the
// multi-picture record the sub-pictures lie 164 bytes apart, so none of its 25 starts at the same
// point of the pattern as another.
template <typename T>
void Fill(T *rec)
{
    auto *b = reinterpret_cast<uint8_t *>(rec);
    for (size_t i = 0; i < sizeof(T); ++i) {
        b[i] = static_cast<uint8_t>(0x11u + i);
    }
}

// Goes by byte offset and memcpy, so no field name or alignment is needed; the caller must keep
// off + 4 within the record.
template <typename T>
void Put(T *rec, size_t off, uint32_t v)
{
    std::memcpy(reinterpret_cast<uint8_t *>(rec) + off, &v, 4);
}

// Expected destination: offset -> bytes.
using Expect = std::map<size_t, std::vector<uint8_t>>;
// The bytes come out in the order of the host, the same order in which the converters store a
// 32-bit field, so the tables hold on either byte order.
std::vector<uint8_t> U32(uint32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Every byte of the record is compared, padding included, so the caller must zero dst before it
// runs the converter. The expected ranges must lie inside T, since neither array is bounds-checked
// here. An expected zero passes both for a field written as 0 and for one left alone.
template <typename T>
void Check(const T &dst, const Expect &e)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&dst);
    std::vector<bool> covered(sizeof(T), false);
    for (const auto &kv : e) {
        for (size_t i = 0; i < kv.second.size(); ++i) {
            EXPECT_EQ(b[kv.first + i], kv.second[i]) << "offset " << kv.first + i;
            covered[kv.first + i] = true;
        }
    }
    for (size_t i = 0; i < sizeof(T); ++i) {
        if (!covered[i]) {
            EXPECT_EQ(b[i], 0u) << "untouched offset " << i;
        }
    }
}

struct EncCase {
    // A force of 3 lets the record's own stmType through; the last row has force 1 and turns
    // stream type 0 into 1.
    uint32_t codecType, bitRate, secType, stmType, force;
    // The security types map 0 to 23, 1 to 12 and 2 to 13, while 3 and 7 give 0. The data channel
    // is expected for resulting stream types 1 and 2, also when the type was forced.
    uint32_t wantBitRate, wantFec, wantStm, wantDataChannel;
    // These tell whether compQuality and profile are carried over: quality for codec 6, profile
    // for codecs 0 and 1, neither for codec 4.
    bool quality, profile;
};

TEST(ConvertTest, EncoderNorthToConference)
{
    // The first two rows share a bit rate of 20000 and show that the cap depends on the codec:
    // type 0 comes out as 10000, type 1 keeps 20000.
    const EncCase cases[] = {
        {0u, 20000u, 2u, 0u, 3u, 10000u, 13u, 0u, 0u, false, true},  // H.264 capped, SEC6
        {1u, 20000u, 0u, 1u, 3u, 20000u, 23u, 1u, 1u, false, true},  // second stream: data channel
        {6u, 3000u, 1u, 2u, 3u, 3000u, 12u, 2u, 1u, true, false},    // MJPEG quality, wireless aux
        {4u, 3000u, 3u, 5u, 3u, 3000u, 0u, 0u, 0u, false, false},    // unknown stream type: left
        {0u, 500u, 7u, 0u, 1u, 500u, 0u, 1u, 1u, false, true},       // forced to the second stream
    };
    for (const EncCase &c : cases) {
        SCOPED_TRACE(c.codecType);
        VyraVideoEncParam src;
        Fill(&src);
        // Set after Fill, which would otherwise leave values that match no known codec, security
        // or stream type. The fields not set here keep their pattern and prove the plain copies.
        src.codecType = c.codecType;
        src.bitRate = c.bitRate;
        src.secType = c.secType;
        src.stmType = c.stmType;
        JBXV_SetForceStrmType(c.force);
        JBX_V_ENC_PARAMS dst;
        std::memset(&dst, 0, sizeof dst);
        ASSERT_EQ(VideoSetEncParam(&src, &dst), 0u);
        // The forced type is kept outside both records, so it is put back to 3 here; a forced type
        // left behind would change the stream type in later conversions.
        JBXV_SetForceStrmType(3u);
        // The client's rate is an integer and the conference's a float. The filled value is above
        // 2^24, where a float can no longer hold every integer, so the expected bytes come from
        // the same cast and not from a literal.
        float fr = static_cast<float>(src.frameRate);
        std::vector<uint8_t> frBytes(4);
        std::memcpy(frBytes.data(), &fr, 4);
        // Two 32-bit halves become one 64-bit word, the high half shifted up: low 1 and high 2
        // give 0x0000000200000001.
        uint64_t cap = static_cast<uint64_t>(src.dtFmtCap) | (static_cast<uint64_t>(src.dtFmtCapHigh) << 32);
        std::vector<uint8_t> capBytes(8);
        std::memcpy(capBytes.data(), &cap, 8);
        // Offset 124 is expected to hold 1200 in every row, whatever the source contains; the
        // other entries are copies or values derived from the case.
        Expect e = {{8, U32(c.codecType)},     {12, U32(src.payloadType)}, {96, U32(src.width)},
                    {100, U32(src.height)},    {104, frBytes},              {112, U32(c.wantBitRate)},
                    {128, U32(c.wantFec)},     {144, U32(src.isSvc)},       {132, U32(c.wantStm)},
                    {20, U32(src.effect)},     {168, {src.isDtFmtCfg}},     {176, capBytes},
                    {124, U32(1200u)},         {4, U32(c.wantDataChannel)}};
        e[16] = U32(c.quality ? src.compQuality : 0u);
        e[184] = U32(c.profile ? static_cast<uint32_t>(src.profile) : 0u);
        Check(dst, e);
    }
    JBX_V_ENC_PARAMS dst{};
    EXPECT_EQ(VideoSetEncParam(nullptr, &dst), 1u);
}

TEST(ConvertTest, EncoderConferenceToNorth)
{
    // Security goes back by the reverse mapping, 13 to 2 and 23 to 0, and the unlisted 7 reads as
    // 3. Any non-zero scalable flag is reduced to 1, as with 5 in the first row. Stream type 5 is
    // not known and ends as 0 in the cleared record.
    const struct {
        uint32_t fec, stm, svc;
        uint32_t wantSec, wantStm, wantSvc;
    } rows[] = {{13u, 2u, 5u, 2u, 2u, 1u}, {7u, 5u, 0u, 3u, 0u, 0u}, {23u, 0u, 1u, 0u, 0u, 1u}};
    for (const auto &r : rows) {
        JBX_V_ENC_PARAMS src;
        Fill(&src);
        src.AntiPktLoss = r.fec;
        src.StmType = r.stm;
        src.bIsSvc = r.svc;
        // The fraction is cut off, not rounded: 29.97 is expected as 29 at offset 16.
        src.fFrameRate = 29.97f;
        VyraVideoEncParam dst;
        std::memset(&dst, 0, sizeof dst);
        ASSERT_EQ(VideoGetEncParam(&src, &dst), 0u);
        // The scalable flag takes a single byte at 28, so offsets 29 to 31 must stay zero. The bit
        // rate comes back as it is, without the cap of the other direction.
        Expect e = {{0, U32(src.eCodecType)}, {4, U32(src.uiPayloadType)}, {8, U32(src.uiWidth)},
                    {12, U32(src.uiHeight)},  {16, U32(29u)},              {20, U32(src.BitRate)},
                    {24, U32(r.wantSec)},     {28, {static_cast<uint8_t>(r.wantSvc)}},
                    {32, U32(r.wantStm)},     {36, U32(src.eEffectPriority)}};
        Check(dst, e);
    }
}

TEST(ConvertTest, EncoderFrameRateOutOfRangeReadsAsZero)
{
    // Converting a float to an unsigned integer is undefined in C++ when the truncated value does
    // not fit, so such rates must be caught first. The limit is tested from both sides: 4294967296
    // is 2^32 and reads as 0, while 4294967040, the largest float below it, passes unchanged.
    const struct {
        float rate;
        uint32_t want;
    } rows[] = {{-1.0f, 0u},
                {-2.5f, 0u},
                {std::numeric_limits<float>::quiet_NaN(), 0u},
                {std::numeric_limits<float>::infinity(), 0u},
                {-std::numeric_limits<float>::infinity(), 0u},
                {1e20f, 0u},
                {4294967296.0f, 0u},
                {4294967040.0f, 4294967040u},
                {0.5f, 0u},
                {60.9f, 60u}};
    for (const auto &r : rows) {
        JBX_V_ENC_PARAMS src;
        Fill(&src);
        src.fFrameRate = r.rate;
        VyraVideoEncParam dst;
        // A non-zero background, so that a rate of 0 can only have been written by the converter.
        std::memset(&dst, 0xA5, sizeof dst);
        ASSERT_EQ(VideoGetEncParam(&src, &dst), 0u);
        EXPECT_EQ(dst.frameRate, r.want) << r.rate;
        // A bad rate does not stop the conversion: the call still returns 0 and the other fields
        // are carried.
        EXPECT_EQ(dst.bitRate, src.BitRate);
    }
}

TEST(ConvertTest, DecoderBothWays)
{
    VyraVideoDecParam src;
    Fill(&src);
    src.secType = 2u;
    src.strmTyp = 1u;
    JBX_V_DEC_PARAMS dst;
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(VideoSetDecParam(&src, &dst), 0u);
    // Security type 2 becomes 13 at offset 28 as for the encoder, and stream type 1 sets both the
    // type at 32 and the data channel at 0.
    Check(dst, Expect{{4, U32(src.codecType)}, {8, U32(src.payloadType)}, {12, U32(src.width)},
                      {16, U32(src.height)},   {28, U32(13u)},            {48, U32(src.isSvc)},
                      {32, U32(1u)},           {0, U32(1u)}});
    // Stream type 2 is carried without the data channel; 5 leaves the target as it was.
    src.strmTyp = 2u;
    // Cleared again because the first conversion left the data channel at 1, which would hide
    // whether type 2 sets it. For the encoder, type 2 does set it.
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(VideoSetDecParam(&src, &dst), 0u);
    EXPECT_EQ(dst.bDataChannel, 0u);
    src.strmTyp = 5u;
    // 3 differs from the 2 written before and from the 5 in the source, so finding it afterwards
    // proves the field was not touched.
    dst.eStmType = 3u;
    ASSERT_EQ(VideoSetDecParam(&src, &dst), 0u);
    EXPECT_EQ(dst.eStmType, 3u);

    JBX_V_DEC_PARAMS back;
    Fill(&back);
    // 12 is expected back as security type 1, and the scalable flag 9 as 1, here in a full word
    // and not in one byte as for the encoder.
    back.eAntiPktLoss = 12u;
    back.bIsSvc = 9u;
    back.eStmType = 2u;
    VyraVideoDecParam north;
    std::memset(&north, 0, sizeof north);
    ASSERT_EQ(VideoGetDecParam(&back, &north), 0u);
    Check(north, Expect{{0, U32(back.eCodecType)}, {4, U32(back.uiPayloadType)}, {8, U32(back.uiMaxWidth)},
                        {12, U32(back.uiMaxHeight)}, {16, U32(1u)}, {20, U32(1u)}, {24, U32(2u)}});
    EXPECT_EQ(VideoGetDecParam(&back, nullptr), 1u);
}

// The expectation of a byte-run converter: destination offset <- `length` source bytes.
struct Run {
    // Offsets and length are in bytes. The run must end inside the source record, since FromRuns
    // does not check it.
    size_t dst, src, length;
};
// The source bytes are copied at the time of the call, so src must already hold its final values.
// Runs are keyed by destination offset: a second run with the same one would replace the first.
template <typename S>
Expect FromRuns(const S &src, std::initializer_list<Run> runs)
{
    Expect e;
    const auto *b = reinterpret_cast<const uint8_t *>(&src);
    for (const Run &r : runs) {
        e[r.dst] = std::vector<uint8_t>(b + r.src, b + r.src + r.length);
    }
    return e;
}

TEST(ConvertTest, EncoderChannelQualityByTheOffsetTable)
{
    JBX_V_ENC_CHR_STATISTICS src;
    Fill(&src);
    VyraVideoEncChrStatistics dst;
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(VideoSwitchEncChrStatistics(&src, &dst), 0u);
    // Gaps between the runs are part of the test: the run at 112 is two bytes long and the next
    // starts at 116, so 114 and 115 must stay zero.
    Expect e = FromRuns(src, {{0, 0, 8},    {8, 24, 8},    {16, 32, 16},  {32, 68, 4},   {36, 72, 8},
                              {44, 84, 8},  {52, 92, 8},   {60, 100, 4},  {72, 104, 8},  {80, 112, 8},
                              {88, 120, 8}, {96, 152, 8},  {104, 184, 8}, {112, 56, 2},  {116, 168, 4},
                              {120, 176, 4}});
    // Words 64 and 68 have no source field; the converter must fill them with all ones, not leave
    // them at zero.
    e[64] = U32(0xFFFFFFFFu);
    e[68] = U32(0xFFFFFFFFu);
    Check(dst, e);
    EXPECT_EQ(VideoSwitchEncChrStatistics(nullptr, &dst), 1u);
    EXPECT_EQ(VideoSwitchEncChrStatistics(&src, nullptr), 1u);
}

TEST(ConvertTest, DecoderChannelQualityByTheOffsetTable)
{
    JBX_V_DEC_CHR_STATISTICS src;
    Fill(&src);
    VyraVideoDecChrStatistics dst;
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(VideoSwitchDecChrStatistics(&src, &dst), 0u);
    Expect e = FromRuns(src, {{0, 8, 8},     {8, 40, 8},     {16, 48, 4},    {24, 52, 4},   {28, 84, 8},
                              {40, 136, 16}, {56, 152, 16},  {72, 168, 8},   {80, 56, 4},   {88, 192, 16},
                              {104, 208, 16}, {120, 224, 8}, {128, 32, 2},   {130, 176, 2}, {132, 184, 4},
                              {136, 68, 16}, {152, 232, 16}, {168, 248, 16}});
    // One word without a source here, between the runs at 16 and 24, again expected as all ones.
    e[20] = U32(0xFFFFFFFFu);
    Check(dst, e);
    EXPECT_EQ(VideoSwitchDecChrStatistics(nullptr, &dst), 1u);
    EXPECT_EQ(VideoSwitchDecChrStatistics(&src, nullptr), 1u);
}

TEST(ConvertTest, EncoderStatusCarriesTheCodecFamily)
{
    // Codec types 0 and 1 give family 1, and 4 and 5 give family 2. Types 2 and 6 belong to
    // neither, and then nothing past the first 20 bytes may be written.
    const struct {
        uint32_t codecType;
        uint32_t family;  // 0: words 20 and 24 untouched
    } rows[] = {{0u, 1u}, {1u, 1u}, {4u, 2u}, {5u, 2u}, {2u, 0u}, {6u, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.codecType);
        JBX_V_ENC_STATISTICS src;
        Fill(&src);
        JBX_V_ENC_PARAMS info;
        Fill(&info);
        info.eCodecType = r.codecType;
        VyraVideoEncStatus status;
        std::memset(&status, 0, sizeof status);
        ASSERT_EQ(VideoSwitchEncStatistics(&src, &status, &info), 0u);
        Expect e = FromRuns(src, {{0, 0, 20}});
        if (r.family != 0u) {
            e[20] = U32(r.family);
            // This word comes from the encoder parameters, bytes 44 to 47, not from the
            // statistics. The run is built at destination 0 only to pick its bytes out again.
            e[24] = FromRuns(info, {{0, 44, 4}})[0];
        }
        Check(status, e);
    }
    JBX_V_ENC_STATISTICS src{};
    JBX_V_ENC_PARAMS info{};
    VyraVideoEncStatus status{};
    EXPECT_EQ(VideoSwitchEncStatistics(nullptr, &status, &info), 1u);
    EXPECT_EQ(VideoSwitchEncStatistics(&src, nullptr, &info), 1u);
    EXPECT_EQ(VideoSwitchEncStatistics(&src, &status, nullptr), 1u);
}

TEST(ConvertTest, DecoderStatusFromTheReceiveStatistics)
{
    JBX_V_DEC_RECV_STATISTICS src;
    Fill(&src);
    src.fDecFrameRate = 29.97f;
    VyraVideoDecStatus status;
    std::memset(&status, 0, sizeof status);
    ASSERT_EQ(VideoSwitchDecStatistics(&src, &status), 0u);
    // The rate is converted from float to integer, so it is left out of the copied runs and
    // expected separately as 29 at offset 16.
    Expect e = FromRuns(src, {{0, 0, 8}, {8, 12, 4}, {12, 20, 4}, {20, 52, 8}});
    e[16] = U32(29u);
    Check(status, e);
    // A rate that is no number of frames reads as 0, never an undefined conversion.
    for (float bad : {-3.0f, std::numeric_limits<float>::quiet_NaN(), 1e20f}) {
        // The status is not cleared in between, so the first bad rate has to overwrite the 29 left
        // by the good conversion.
        src.fDecFrameRate = bad;
        ASSERT_EQ(VideoSwitchDecStatistics(&src, &status), 0u);
        EXPECT_EQ(status.frameRateWhole, 0u);
    }
    EXPECT_EQ(VideoSwitchDecStatistics(nullptr, &status), 1u);
    EXPECT_EQ(VideoSwitchDecStatistics(&src, nullptr), 1u);
}

TEST(ConvertTest, CodecParameterBlocksBothWays)
{
    VyraVideoH263Param h263;
    Fill(&h263);
    JBX_V_H263_PARAMS c263;
    std::memset(&c263, 0, sizeof c263);
    ASSERT_EQ(VideoSwitchH263Param(&h263, &c263), 0u);
    // One byte at 0 and one word at 4 are carried; bytes 1 to 3 must stay zero.
    Check(c263, FromRuns(h263, {{0, 0, 1}, {4, 4, 4}}));
    VyraVideoH263Param back263;
    std::memset(&back263, 0, sizeof back263);
    ASSERT_EQ(VideoChangeH263Param(&c263, &back263), 0u);
    Check(back263, FromRuns(c263, {{0, 0, 1}, {4, 4, 4}}));

    VyraVideoH26xParam north;
    Fill(&north);
    JBX_V_H264_PARAMS c264;
    std::memset(&c264, 0, sizeof c264);
    ASSERT_EQ(VideoSwitchH264Param(&north, &c264), 0u);
    // The client's 16 bytes are split: the first eight stay at 0, the second eight move to 44. For
    // H.265 the same client record is used and the second half goes to 24.
    Check(c264, FromRuns(north, {{0, 0, 8}, {44, 8, 8}}));
    // Refilled because the conversion above left most of the block zero; with the full pattern, a
    // read from a wrong offset gives wrong bytes.
    Fill(&c264);
    VyraVideoH26xParam out;
    std::memset(&out, 0, sizeof out);
    ASSERT_EQ(VideoChangeH264Param(&c264, &out), 0u);
    Check(out, FromRuns(c264, {{0, 0, 8}, {8, 44, 8}}));

    JBX_V_H265_PARAMS c265;
    std::memset(&c265, 0, sizeof c265);
    ASSERT_EQ(VideoSwitchH265Param(&north, &c265), 0u);
    Check(c265, FromRuns(north, {{0, 0, 8}, {24, 8, 8}}));
    Fill(&c265);
    // Cleared again, or the H.264 result would still be there and could stand in for bytes the
    // H.265 converter did not write.
    std::memset(&out, 0, sizeof out);
    ASSERT_EQ(VideoChangeH265Param(&c265, &out), 0u);
    Check(out, FromRuns(c265, {{0, 0, 8}, {8, 24, 8}}));

    VyraVideoFecParam fec;
    Fill(&fec);
    JBX_V_FEC_PARAMS cfec;
    std::memset(&cfec, 0, sizeof cfec);
    ASSERT_EQ(VideoSwitchFecParam(&fec, &cfec), 0u);
    Check(cfec, FromRuns(fec, {{0, 0, 8}}));

    EXPECT_EQ(VideoSwitchH263Param(nullptr, &c263), 1u);
    EXPECT_EQ(VideoChangeH264Param(&c264, nullptr), 1u);
    EXPECT_EQ(VideoSwitchH265Param(&north, nullptr), 1u);
    EXPECT_EQ(VideoSwitchFecParam(nullptr, &cfec), 1u);
}

// The multi-picture layout by the offset table: north sub-picture i at 20 + 164 i, the logic's
// at 112 i, the show mode turned into three flags, the layer word into the picture's depth.
TEST(ConvertTest, MultiPictureLayoutByTheOffsetTable)
{
    VyraVideoOutMultiPic north;
    Fill(&north);
    // The count is only carried to offset 16. All 25 sub-pictures are expected to be converted
    // although it says 7.
    north.picNum = 7u;
    auto *nb = reinterpret_cast<uint8_t *>(&north);
    for (size_t i = 0; i < 25; ++i) {
        // Written before the conversion and before the expected bytes are read through nb. Modes 0
        // to 4 take turns, so every mode occurs five times.
        Put(&north, 20 + 164 * i + 36, static_cast<uint32_t>(i % 5));
    }
    // Static keeps this record of more than 2800 bytes off the stack. It also keeps its contents
    // when the test is repeated in one process, so it is cleared each time.
    static VIO_S_VO_MULTIPIC vio;
    std::memset(&vio, 0, sizeof vio);
    ASSERT_EQ(VideoSwitchVoMultiPicInfo(&north, &vio), 0u);
    Expect e;
    e[0] = U32(1u);
    e[16] = U32(7u);
    const struct {
        // The size word at 8 goes to two places, 84 and 88. A picture's runs end at 152, past the
        // 112-byte step, but the next picture's first field is at 112 + 68 = 180, so the expected
        // ranges never overlap.
        size_t north, vio, length;
    } runs[] = {{0, 120, 4},  {4, 80, 1},   {8, 84, 4},   {8, 88, 4},   {12, 92, 1},  {32, 93, 1},
                {33, 104, 1}, {16, 100, 4}, {28, 108, 4}, {44, 112, 8}, {52, 124, 16}, {68, 144, 8}};
    for (size_t i = 0; i < 25; ++i) {
        const size_t n = 20 + 164 * i;
        const size_t v = 112 * i;
        for (const auto &r : runs) {
            e[v + r.vio] = std::vector<uint8_t>(nb + n + r.north, nb + n + r.north + r.length);
        }
        const uint32_t mode = static_cast<uint32_t>(i % 5);
        // Modes 2, 3 and 4 each raise one flag, at 68, 72 and 76; modes 0 and 1 leave all three at
        // 0.
        e[v + 68] = U32(mode == 2u ? 1u : 0u);
        e[v + 72] = U32(mode == 3u ? 1u : 0u);
        e[v + 76] = U32(mode == 4u ? 1u : 0u);
    }
    Check(vio, e);
    // The layout converters answer a null pointer with 2, where the parameter and statistics
    // converters above answer with 1.
    EXPECT_EQ(VideoSwitchVoMultiPicInfo(nullptr, &vio), 2u);
    EXPECT_EQ(VideoSwitchVoMultiPicInfo(&north, nullptr), 2u);
}

TEST(ConvertTest, OneSubPictureByTheOffsetTable)
{
    VyraVideoSubPicFullParam north;
    Fill(&north);
    VIO_S_BASE_PIC_INFO vio;
    std::memset(&vio, 0, sizeof vio);
    ASSERT_EQ(VideoSwitchSubPicInfo(&north, &vio), 0u);
    // These are the runs of the multi-picture table with 4 taken from each source offset and 80
    // from each destination offset. The first run of that table has no counterpart here, so bytes
    // 40 to 43 must stay zero.
    Check(vio, FromRuns(north, {{0, 0, 1},   {4, 4, 4},   {8, 4, 4},   {12, 8, 1},   {13, 28, 1}, {20, 12, 4},
                                {28, 24, 4}, {24, 29, 1}, {32, 40, 8}, {44, 48, 16}, {64, 64, 8}}));
    EXPECT_EQ(VideoSwitchSubPicInfo(nullptr, &vio), 2u);
    EXPECT_EQ(VideoSwitchSubPicInfo(&north, nullptr), 2u);
}

}  // namespace
