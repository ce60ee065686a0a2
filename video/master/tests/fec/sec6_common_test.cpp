// The SEC6 header readers and sequence arithmetic over packets built by hand.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sec6/sec6_common.h"
#include "sec6/sec6_trace.h"

namespace sec6 {
namespace {

using Pkt = std::vector<uint8_t>;

// An RTP packet with cc CSRCs, an extension of extWords words when ext, then the payload.
Pkt Rtp(uint8_t cc, bool ext, uint16_t extWords, const Pkt &payload)
{
    Pkt p = {static_cast<uint8_t>(0x80 | (ext ? 0x10 : 0) | cc), 96, 0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 2};
    p.resize(12 + 4u * cc, 0xCC);
    if (ext) {
        p.insert(p.end(), {0xBE, 0xDE, static_cast<uint8_t>(extWords >> 8), static_cast<uint8_t>(extWords)});
        p.resize(p.size() + 4u * extWords, 0xEE);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

std::string g_lines;
void Record(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    g_lines += buf;
}

TEST(Sec6Common, SequenceDistanceAndFields)
{
    struct Case {
        uint16_t a, b;
        int32_t want;
    };
    for (const Case &c : {Case{2, 65534, 4}, Case{65534, 2, -4}, Case{32768, 0, 32768}, Case{0, 32768, -32768},
                          Case{5, 5, 0}, Case{32769, 0, -32767}}) {
        EXPECT_EQ(GetSec6DifSN(c.a, c.b), c.want) << c.a << " - " << c.b;
    }
    uint8_t b[4] = {};
    AssignUWord32ToBuffer(b, 0x01020304u);
    EXPECT_EQ(Pkt(b, b + 4), (Pkt{1, 2, 3, 4}));
    EXPECT_EQ(BufferToUWord32(b), 0x01020304u);
    AssignUWord16ToBuffer(b, 0xABCDEFu);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(b[1], 0xEF);
    SEC6_SetDebugLevel(9);
    EXPECT_EQ(SEC6_GetDebugLevel(), 1);
    SEC6_SetDebugLevel(3);
    EXPECT_EQ(SEC6_GetDebugLevel(), 3);
    SEC6_SetDebugLevel(0);
    EXPECT_EQ(SEC6_SetTrace(nullptr), 1u);
}

TEST(Sec6Common, HeaderReaders)
{
    struct Case {
        const char *what;
        Pkt pkt;
        uint32_t head, h264, h265, pt264, pt265;
    };
    const Case cases[] = {
        {"plain IDR slice", Rtp(0, false, 0, {0x65, 0x88}), 12, 5, 50, 0x88, 0},
        {"extension of 2 words", Rtp(0, true, 2, {0x67, 0x42}), 24, 7, 51, 0x42, 0},
        {"two CSRCs and an extension", Rtp(2, true, 1, {0x06, 175, 0x10}), 20, 6, 3, 175, 0x10},
        {"STAP-A with an SPS first", Rtp(0, false, 0, {0x18, 0x00, 0x0A, 0x67}), 12, 7, 12, 0x00, 0x0A},
        {"STAP-A cut short", Rtp(0, false, 0, {0x18, 0x00, 0x0A}), 12, 24, 12, 0x00, 0x0A},
        {"FU-A of an IDR slice", Rtp(0, false, 0, {0x7C, 0x85}), 12, 5, 62, 0x85, 0},
        {"FU-A cut short", Rtp(0, false, 0, {0x7C}), 12, 28, 62, 0, 0},
        {"H.265 SEI", Rtp(0, false, 0, {0x4E, 0x01, 176}), 12, 14, 39, 0x01, 176},
        {"H.265 AP with a VPS first", Rtp(0, false, 0, {0x60, 0x01, 0x00, 0x10, 0x40, 0x01}), 12, 0, 32, 1, 0},
        {"H.265 FU of an IDR", Rtp(0, false, 0, {0x62, 0x01, 0x93}), 12, 2, 19, 1, 0x93},
        {"no payload", Rtp(0, false, 0, {}), 12, 0, 0, 0, 0},
        {"extension header cut", Pkt{0x90, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE}, 0, 0, 0, 0, 0},
        {"CSRC list beyond the packet", Pkt{0x8F, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x65}, 12, 0, 0, 0, 0},
        {"shorter than a header", Pkt{0x80, 96, 0}, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const auto len = static_cast<uint32_t>(c.pkt.size());
        EXPECT_EQ(SEC6_GetRtpHeadLen(c.pkt.data(), len), c.head) << c.what;
        EXPECT_EQ(SEC6_GetH264NalType(c.pkt.data(), len), c.h264) << c.what;
        EXPECT_EQ(SEC6_GetH265NalType(c.pkt.data(), len), c.h265) << c.what;
        EXPECT_EQ(SEC6_GetH264SeiPt(c.pkt.data(), len), c.pt264) << c.what;
        EXPECT_EQ(SEC6_GetH265SeiPt(c.pkt.data(), len), c.pt265) << c.what;
    }
}

TEST(Sec6Common, IPictureJudges)
{
    struct Case {
        const char *what;
        Pkt payload;
        uint32_t h264, h265;
    };
    const Case cases[] = {
        {"IDR slice", {0x65, 0x88}, 1, 0},
        {"SPS", {0x67, 0x42}, 1, 0},
        {"PPS", {0x68, 0xCE}, 1, 0},
        {"P slice", {0x21, 0x9A}, 0, 0},
        {"FU-A of an IDR slice", {0x7C, 0x85}, 1, 0},
        {"FU-A of a P slice", {0x7C, 0x81}, 0, 0},
        {"PACSI of an I picture", {0x7E, 0x40}, 1, 0},
        {"PACSI of another picture", {0x7E, 0x00}, 0, 0},
        {"H.265 IDR_W_RADL", {0x26, 0x01}, 0, 1},
        {"H.265 IDR_N_LP", {0x28, 0x01}, 1, 1},
        {"H.265 VPS", {0x40, 0x01}, 0, 1},
        {"H.265 PPS", {0x44, 0x01}, 0, 1},
        {"H.265 trailing picture", {0x02, 0x01}, 0, 0},
        {"H.265 AP with an SPS first", {0x60, 0x01, 0x00, 0x10, 0x42, 0x01}, 0, 1},
        {"H.265 FU of an IDR", {0x62, 0x01, 0x93}, 0, 1},
        {"H.265 FU of a trailing picture", {0x62, 0x01, 0x81}, 0, 0},
        {"nothing after the header", {}, 0, 0},
    };
    for (const Case &c : cases) {
        for (uint8_t cc : {0, 2}) {
            const Pkt p = Rtp(cc, false, 0, c.payload);
            const auto len = static_cast<uint32_t>(p.size());
            EXPECT_EQ(Sec6Judge264IdrFrame(p.data(), len, 4u * cc, 3), c.h264) << c.what << " cc " << unsigned(cc);
            EXPECT_EQ(Sec6Judge265IdrFrame(p.data(), len, 4u * cc, 3), c.h265) << c.what << " cc " << unsigned(cc);
        }
    }
    // A null packet is judged an I picture and traced.
    ASSERT_EQ(SEC6_SetTrace(Record), 0u);
    g_lines.clear();
    EXPECT_EQ(Sec6Judge264IdrFrame(nullptr, 0, 0, 7), 1u);
    EXPECT_NE(g_lines.find("Error: <SEC6><Sec6Judge264IdrFrame>"), std::string::npos) << g_lines;
    EXPECT_NE(g_lines.find("chn[7] dataBuf is null \n\r\n"), std::string::npos) << g_lines;
    g_lines.clear();
    EXPECT_EQ(SEC6_GetRtpHeadLen(nullptr, 0), 0u);
    EXPECT_NE(g_lines.find("rtpData IS NULL\r\n"), std::string::npos) << g_lines;
}

} // namespace
} // namespace sec6
