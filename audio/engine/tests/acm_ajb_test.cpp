/*
 * The input task's glue onto the adaptive buffer, with the real Opus row behind its output
 * callback and the engine clock on a virtual time line: registration, creation refusals, the
 * result family, 100 packets in and 10 ms blocks out matching the decoder's own output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "acm_ajb.h"
#include "aud_clock.h"
#include "jitter_codecs.h"
#include "vyra_test_paths.h"

namespace {

// Virtual time in milliseconds. It moves only through VirtualSleep, so buffer timing does not
// depend on how fast the test runs. Both tests share it and neither resets it.
uint64_t g_virtualMs = 5000;
uint64_t VirtualNow(void *)
{
    return g_virtualMs;
}
void VirtualSleep(void *, uint32_t ms)
{
    g_virtualMs += ms;
}
const AudClockOps kClock{VirtualNow, VirtualSleep, nullptr};

// Balance of Alloc calls minus Release calls. Zero means nothing obtained through the registered
// callbacks is still held.
int g_allocs = 0;
void *Alloc(size_t n, const char *, uint32_t)
{
    ++g_allocs;
    return std::malloc(n);
}
void Release(void *p, const char *, uint32_t)
{
    --g_allocs;
    std::free(p);
}
std::vector<std::string> g_lines;
void Print(const char *format, ...)
{
    // vsnprintf cuts a longer line to 2047 characters plus the terminator.
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_lines.emplace_back(text);
}

// OpusOutput reaches its decoder through this pointer. The row is borrowed from the running test,
// so it must be set before the first AcmAjb_GetData and outlive the last one.
jitter::CodecRow *g_row = nullptr;

/* Mono Opus into both planes. */
int32_t OpusOutput(AcmAjb *, const uint8_t *packet, uint32_t length, int16_t *out, uint32_t *outSamples, uint32_t lost)
{
    int16_t pcm[5760];
    uint32_t n = 0;
    // The payload starts after the 12-byte header that Rtp writes. A lost or null packet is passed
    // as null with length 0, which keeps the offset off a null pointer and stops length - 12 from
    // wrapping.
    const int32_t rc = g_row->Decode(lost != 0u || packet == nullptr ? nullptr : packet + 12,
                                     lost != 0u || packet == nullptr ? 0u : length - 12u, pcm, &n);
    if (rc != 0 || n == 0u) {
        return -1;
    }
    std::memcpy(out, pcm, sizeof(int16_t) * n);
    // Planar output: the second plane starts right after the first. With n = 960, left is
    // out[0..959] and right is out[960..1919], while outSamples reports 960, the count for one
    // plane.
    std::memcpy(out + n, pcm, sizeof(int16_t) * n);
    *outSamples = n;
    return 0;
}

// Builds a fixed 12-byte RTP header with no CSRC entries or extension, then the payload.
// OpusOutput relies on that exact header length.
std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, const std::vector<uint8_t> &payload, uint32_t ssrc = 0x55)
{
    std::vector<uint8_t> p(12);
    p[0] = 0x80;
    p[1] = 111;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        // Network byte order, high byte first: ts 960 is 0x000003C0 and becomes 00 00 03 C0.
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

class AcmAjbGlue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The codec libraries must be loaded before a test constructs a CodecRow.
        ASSERT_TRUE(jitter::LoadCodecs(CODEC_LIB_DIR));
        AudClockSetSeam(&kClock);
    }
    static void TearDownTestSuite()
    {
        AudClockSetSeam(nullptr);
        AudmDynLibUnloadAll();
    }
};

TEST_F(AcmAjbGlue, RegistrationCreationRefusalsAndTrace)
{
    EXPECT_EQ(AcmAjb_RegCallback(nullptr, Release, Print), ACM_AJB_ERR_NULL_PTR);
    EXPECT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_SetTrace(ACM_AJB_TRACE_INFO, 1), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_SetTrace(3, 1), ACM_AJB_ERR_NULL_PTR);
    // Drops earlier lines so the loop below checks only what the refused creations printed.
    g_lines.clear();
    EXPECT_EQ(AcmAjb_Create(8, OpusOutput), nullptr);
    EXPECT_EQ(AcmAjb_Create(4, OpusOutput), nullptr); /* 44.1 kHz */
    EXPECT_EQ(AcmAjb_Create(5, nullptr), nullptr);
    EXPECT_EQ(g_allocs, 0);
    bool rateLine = false;
    for (const std::string &l : g_lines) {
        rateLine = rateLine || l.find("Init failed! invalid Sample Rate:[8]") != std::string::npos;
        // rfind from position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(l.rfind("[ERR ][acm_ajb.cpp:", 0), 0u) << l;
    }
    EXPECT_TRUE(rateLine);
    EXPECT_EQ(AcmAjb_AddPacket(nullptr, nullptr, 0), ACM_AJB_ERR_NULL_OBJ);
    int16_t *pcm = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(AcmAjb_GetData(nullptr, &pcm, &n), ACM_AJB_ERR_NULL_OBJ);
    EXPECT_EQ(AcmAjb_Delete(nullptr), ACM_AJB_ERR_NULL_OBJ);
    EXPECT_EQ(AcmAjb_SetTrace(ACM_AJB_TRACE_INFO, 0), ACM_AJB_SUCCESS);
}

TEST_F(AcmAjbGlue, OpusRoundTripHundredPacketsInTenMillisecondBlocksOut)
{
    ASSERT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
    jitter::CodecRow row(jitter::Codec::Opus);
    ASSERT_TRUE(row.Ready());
    g_row = &row;
    // Opus decoding carries state from packet to packet, so the expected signal needs a decoder
    // separate from the one behind the callback.
    jitter::CodecRow reference(jitter::Codec::Opus);
    std::vector<int16_t> tone(960 * 100);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
    }
    const auto payloads = reference.Encode(tone);
    ASSERT_EQ(payloads.size(), 100u);
    std::vector<int16_t> expected;
    for (const auto &pl : payloads) {
        int16_t pcm[5760];
        uint32_t n = 0;
        ASSERT_EQ(reference.Decode(pl.data(), static_cast<uint32_t>(pl.size()), pcm, &n), 0);
        expected.insert(expected.end(), pcm, pcm + n);
    }

    AcmAjb *ajb = AcmAjb_Create(5, OpusOutput);
    ASSERT_NE(ajb, nullptr);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    // A nonzero start value shows that the call really wrote the 0.
    uint32_t held = 99;
    EXPECT_EQ(AcmAjb_GetPackNum(ajb, &held), ACM_AJB_SUCCESS);
    EXPECT_EQ(held, 0u);
    // Each pass is 10 ms. A 20 ms packet goes in on every even read up to 198; later reads run
    // without new input.
    for (int read = 0; read < 260; ++read) {
        if (read % 2 == 0 && read / 2 < 100) {
            // The sequence number starts near its limit so that it wraps during the run: packet 36
            // gives 65536, which is sent as 0.
            const auto rtp = Rtp(static_cast<uint16_t>(65500 + read / 2), 960u * (read / 2), payloads[read / 2]);
            ASSERT_EQ(AcmAjb_AddPacket(ajb, rtp.data(), static_cast<uint32_t>(rtp.size())), ACM_AJB_SUCCESS);
        }
        int16_t *pcm = nullptr;
        uint32_t n = 0;
        ASSERT_EQ(AcmAjb_GetData(ajb, &pcm, &n), ACM_AJB_SUCCESS) << read;
        ASSERT_EQ(n, 480u);
        left.insert(left.end(), pcm, pcm + n);
        // n counts one plane, so the right channel begins at pcm + n and the block holds 2 * n
        // samples.
        right.insert(right.end(), pcm + n, pcm + 2 * n);
        AudClockSleepMs(10);
    }
    EXPECT_EQ(left, right);
    /* 100 ms of silence, then the decoder's output as it is. A compress decision needs more
     * than 50 packets above target, so the first half second is untouched. */
    for (size_t i = 0; i < 4800; ++i) {
        ASSERT_EQ(left[i], 0) << i;
    }
    const size_t clean = 24000;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + clean, left.begin() + 4800));

    uint32_t decoded = 0;
    EXPECT_EQ(AcmAjb_GetDecodeCnt(ajb, &decoded), ACM_AJB_SUCCESS);
    EXPECT_GE(decoded, 100u);
    JbxRunParams status{};
    EXPECT_EQ(AcmAjb_GetStatus(ajb, &status), ACM_AJB_SUCCESS);
    EXPECT_EQ(status.ulSampleRate, 48000u);
    /* A new sender asks for a new buffer; the packet is the buffer's and freed by it. */
    const auto rtp = Rtp(1, 0, payloads[0], 0x77);
    EXPECT_EQ(AcmAjb_AddPacket(ajb, rtp.data(), static_cast<uint32_t>(rtp.size())), ACM_AJB_REINIT);
    EXPECT_EQ(AcmAjb_AddPacket(ajb, nullptr, 10), ACM_AJB_ERR_NULL_PTR);
    // One byte short of the 12-byte RTP header.
    EXPECT_EQ(AcmAjb_AddPacket(ajb, rtp.data(), 11), ACM_AJB_ERR_MEMORY);
    EXPECT_EQ(AcmAjb_Delete(ajb), ACM_AJB_SUCCESS);
    EXPECT_EQ(g_allocs, 0);
}

}  // namespace
