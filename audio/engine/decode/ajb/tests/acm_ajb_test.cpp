/*
 * The input task's glue onto the adaptive buffer, with the real Opus row behind its output
 * callback and the engine clock on a virtual time line: registration, creation refusals, the
 * result family, 100 packets in and 10 ms blocks out matching the decoder's own output, and a
 * local source's buffer that plays from its first packet in the reader's frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "acm_ajb.h"
#include "aud_clock.h"
#include "jitter_codecs.h"
#include "vyra_test_paths.h"
#include "vyra_test_bytes.h"

namespace {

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
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_lines.emplace_back(text);
}

jitter::CodecRow *g_row = nullptr;

/* Mono Opus into both planes. */
int32_t OpusOutput(AcmAjb *, const uint8_t *packet, uint32_t length, int16_t *out, uint32_t *outSamples, uint32_t lost)
{
    int16_t pcm[5760];
    uint32_t n = 0;
    const int32_t rc = g_row->Decode(lost != 0u || packet == nullptr ? nullptr : packet + 12,
                                     lost != 0u || packet == nullptr ? 0u : length - 12u, pcm, &n);
    if (rc != 0 || n == 0u) {
        return -1;
    }
    std::memcpy(out, pcm, sizeof(int16_t) * n);
    std::memcpy(out + n, pcm, sizeof(int16_t) * n);
    *outSamples = n;
    return 0;
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, const std::vector<uint8_t> &payload, uint32_t ssrc = 0x55)
{
    std::vector<uint8_t> p(12);
    p[0] = 0x80;
    p[1] = 111;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    vyra::test::Append(p, payload);
    return p;
}

/* A 440 Hz tone as packets of 20 ms of Opus, and what a decoder of its own makes of them. */
void OpusTone(size_t packets, std::vector<std::vector<uint8_t>> *payloads, std::vector<int16_t> *expected)
{
    jitter::CodecRow reference(jitter::Codec::Opus);
    std::vector<int16_t> tone(960 * packets);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
    }
    *payloads = reference.Encode(tone);
    ASSERT_EQ(payloads->size(), packets);
    for (const auto &pl : *payloads) {
        int16_t pcm[5760];
        uint32_t n = 0;
        ASSERT_EQ(reference.Decode(pl.data(), static_cast<uint32_t>(pl.size()), pcm, &n), 0);
        expected->insert(expected->end(), pcm, pcm + n);
    }
}

class AcmAjbGlue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(jitter::LoadCodecs(CODEC_LIB_DIR));
        AudClockSetSeam(&kClock);
    }
    static void TearDownTestSuite()
    {
        AudClockSetSeam(nullptr);
        AudmDynLibUnloadAll();
    }
    void TearDown() override { g_row = nullptr; }
    /* The glue registered, the real Opus row behind its output callback, and a tone's packets. */
    void Prepare(size_t packets)
    {
        ASSERT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
        ASSERT_TRUE(row.Ready());
        g_row = &row;
        OpusTone(packets, &payloads, &expected);
    }
    /* reads of 480 samples, the tone's next packet added before every other one (numbered from
     * firstSeq); the most packets the buffer held after a read. */
    void Play(AcmAjb *ajb, int reads, uint16_t firstSeq, std::vector<int16_t> *left, std::vector<int16_t> *right,
              uint32_t *mostHeld)
    {
        for (int read = 0; read < reads; ++read) {
            const size_t k = static_cast<size_t>(read / 2);
            if (read % 2 == 0 && k < payloads.size()) {
                const auto rtp = Rtp(static_cast<uint16_t>(firstSeq + k), static_cast<uint32_t>(960u * k), payloads[k]);
                ASSERT_EQ(AcmAjb_AddPacket(ajb, rtp.data(), static_cast<uint32_t>(rtp.size())), ACM_AJB_SUCCESS);
            }
            int16_t *pcm = nullptr;
            uint32_t n = 0;
            ASSERT_EQ(AcmAjb_GetData(ajb, &pcm, &n), ACM_AJB_SUCCESS) << read;
            ASSERT_EQ(n, 480u);
            left->insert(left->end(), pcm, pcm + n);
            right->insert(right->end(), pcm + n, pcm + 2 * n);
            uint32_t held = 0;
            ASSERT_EQ(AcmAjb_GetPackNum(ajb, &held), ACM_AJB_SUCCESS);
            *mostHeld = held > *mostHeld ? held : *mostHeld;
            AudClockSleepMs(10);
        }
    }
    jitter::CodecRow row{jitter::Codec::Opus};
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<int16_t> expected;
};

TEST_F(AcmAjbGlue, RegistrationCreationRefusalsAndTrace)
{
    EXPECT_EQ(AcmAjb_RegCallback(nullptr, Release, Print), ACM_AJB_ERR_NULL_PTR);
    EXPECT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_RegCallback(Alloc, Release, Print), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_SetTrace(ACM_AJB_TRACE_INFO, 1), ACM_AJB_SUCCESS);
    EXPECT_EQ(AcmAjb_SetTrace(3, 1), ACM_AJB_ERR_NULL_PTR);
    g_lines.clear();
    EXPECT_EQ(AcmAjb_Create(8, OpusOutput), nullptr);
    EXPECT_EQ(AcmAjb_Create(4, OpusOutput), nullptr); /* 44.1 kHz */
    EXPECT_EQ(AcmAjb_Create(5, nullptr), nullptr);
    EXPECT_EQ(g_allocs, 0);
    bool rateLine = false;
    for (const std::string &l : g_lines) {
        rateLine = rateLine || l.find("Init failed! invalid Sample Rate:[8]") != std::string::npos;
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
    ASSERT_NO_FATAL_FAILURE(Prepare(100u));

    AcmAjb *ajb = AcmAjb_Create(5, OpusOutput);
    ASSERT_NE(ajb, nullptr);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    uint32_t held = 99;
    EXPECT_EQ(AcmAjb_GetPackNum(ajb, &held), ACM_AJB_SUCCESS);
    EXPECT_EQ(held, 0u);
    uint32_t mostHeld = 0;
    ASSERT_NO_FATAL_FAILURE(Play(ajb, 260, 65500u, &left, &right, &mostHeld));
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
    EXPECT_EQ(AcmAjb_AddPacket(ajb, rtp.data(), 11), ACM_AJB_ERR_MEMORY);
    EXPECT_EQ(AcmAjb_Delete(ajb), ACM_AJB_SUCCESS);
    EXPECT_EQ(g_allocs, 0);
}

/* A capture on this machine: the decoder's output once a second packet is there and the start's
 * margin of five frames has gathered, in the reader's frame (half an Opus packet), never more
 * than that margin held; a frame the buffer's blocks cannot hold and a missing object are
 * refused. */
TEST_F(AcmAjbGlue, LocalSourcePlaysFromItsSecondPacketInTheReadersFrame)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(50u));
    EXPECT_EQ(AcmAjb_SetLocalSource(nullptr, 480u), ACM_AJB_ERR_NULL_OBJ);
    AcmAjb *ajb = AcmAjb_Create(5, OpusOutput);
    ASSERT_NE(ajb, nullptr);
    g_lines.clear();
    EXPECT_EQ(AcmAjb_SetLocalSource(ajb, 481u), ACM_AJB_ERR_FAILED);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_NE(g_lines.back().find("Ajb Set Local Source failed! frame:[481]"), std::string::npos) << g_lines.back();
    ASSERT_EQ(AcmAjb_SetLocalSource(ajb, 480u), ACM_AJB_SUCCESS);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    uint32_t mostHeld = 0;
    ASSERT_NO_FATAL_FAILURE(Play(ajb, 100, 0u, &left, &right, &mostHeld));
    /* Two reads wait for the second packet (the first holds 20 ms here) and five more for the
     * margin; then the decoder's output as it is, sample after sample, with the margin (two and
     * a half packets) still held at the end. */
    constexpr size_t kSilent = 7u * 480u;
    ASSERT_EQ(left.size(), expected.size());
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + kSilent, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - kSilent, left.begin() + kSilent));
    EXPECT_EQ(left, right);
    EXPECT_LE(mostHeld, 4u);
    EXPECT_EQ(AcmAjb_Delete(ajb), ACM_AJB_SUCCESS);
    EXPECT_EQ(g_allocs, 0);
}

}  // namespace
