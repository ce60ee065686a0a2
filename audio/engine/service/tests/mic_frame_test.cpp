// The microphone-array link's frame layer over synthetic receive blocks: command bytes spread one
// per sample into the command slot of a 32-bit multi-channel block, as an array sends them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "auds_mic_frame.h"

namespace {

constexpr AudMicSlot kSlot = {12u, 3u, 1u};

// A valid frame: header, a type flag, a payload pattern and the XOR byte.
std::vector<uint8_t> Frame(uint8_t flagByte, uint8_t flagValue = 1, uint8_t seed = 7)
{
    std::vector<uint8_t> f(AUD_MIC_FRAME_LEN, 0);
    for (uint32_t i = 4; i < AUD_MIC_FRAME_LEN - 1; ++i) {
        f[i] = static_cast<uint8_t>((i * seed) & 0x3Eu); // even bytes: no type flag, never 0xAA
    }
    std::memset(f.data(), 0xAA, 4);
    f[flagByte] = flagValue;
    f[AUD_MIC_FRAME_LEN - 1] = AudMicFrameXor(f.data());
    return f;
}

// One receive block carrying these command bytes in the command slot; the other bytes of every
// slot are filled with 0xAA, so that only the command slot can make a header.
std::vector<uint8_t> Block(const uint8_t *bytes, uint32_t samples = AUD_MIC_BLOCK_SAMPLES)
{
    std::vector<uint8_t> b(static_cast<size_t>(samples) * kSlot.channels * 4u, 0xAA);
    for (uint32_t s = 0; s < samples; ++s) {
        b[(static_cast<size_t>(s) * kSlot.channels + kSlot.channel) * 4u + kSlot.bytePos] = bytes[s];
    }
    return b;
}

// Feeds the stream block by block and reads every frame out: the results in order.
std::vector<uint32_t> Feed(AudMicFrameStream *s, const std::vector<uint8_t> &stream,
                           std::vector<std::vector<uint8_t>> *frames)
{
    std::vector<uint32_t> results;
    for (size_t off = 0; off + AUD_MIC_BLOCK_SAMPLES <= stream.size(); off += AUD_MIC_BLOCK_SAMPLES) {
        const std::vector<uint8_t> b = Block(stream.data() + off);
        EXPECT_EQ(AudMicTakeCmdBytes(s, kSlot, b.data(), static_cast<uint32_t>(b.size()), AUD_MIC_BLOCK_SAMPLES), 0u);
        for (;;) {
            uint8_t frame[AUD_MIC_FRAME_LEN];
            const uint32_t r = AudMicGetCmd(s, frame);
            if (r == AUD_MIC_ERR_NO_FRAME) {
                break;
            }
            results.push_back(r);
            if (r == 0u && frames != nullptr) {
                frames->emplace_back(frame, frame + AUD_MIC_FRAME_LEN);
            }
        }
    }
    return results;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(MicFrame, MidFrameStartResynchronisesOnTheHeader)
{
    AudMicFrameStream *s = new AudMicFrameStream;
    ASSERT_EQ(AudMicFrameInit(s), 0u);
    const std::vector<uint8_t> a = Frame(8), b = Frame(13, 1, 5), c = Frame(66, 1, 3);
    // The stream starts 150 bytes into a frame.
    std::vector<uint8_t> tail(a.begin() + 150, a.end());
    std::vector<uint8_t> stream = Concat({tail, b, c, a});
    stream.resize(AUD_MIC_BLOCK_SAMPLES * 4, 0x10);
    std::vector<std::vector<uint8_t>> frames;
    const std::vector<uint32_t> r = Feed(s, stream, &frames);
    ASSERT_EQ(r, (std::vector<uint32_t>{0u, 0u, 0u}));
    EXPECT_EQ(frames[0], b);
    EXPECT_EQ(frames[1], c);
    EXPECT_EQ(frames[2], a);
    EXPECT_EQ(s->frames, 3u);
    delete s;
}

TEST(MicFrame, BadXorIsRefusedAndCountedAndALostHeaderResynchronises)
{
    AudMicFrameStream *s = new AudMicFrameStream;
    ASSERT_EQ(AudMicFrameInit(s), 0u);
    std::vector<uint8_t> bad = Frame(8);
    bad[100] ^= 0x04;
    const std::vector<uint8_t> good = Frame(69, 0x05);
    std::vector<uint8_t> noise(200, 0x12);
    std::vector<uint8_t> stream = Concat({good, bad, noise, good, good});
    stream.resize(AUD_MIC_BLOCK_SAMPLES * 5, 0x10);
    std::vector<std::vector<uint8_t>> frames;
    const std::vector<uint32_t> r = Feed(s, stream, &frames);
    const std::vector<uint32_t> want = {0u, AUD_MIC_ERR_XOR, AUD_MIC_ERR_HEADER, 0u, 0u};
    EXPECT_EQ(r, want);
    EXPECT_EQ(s->xorErrors, 1u);
    EXPECT_EQ(s->headerErrors, 1u);
    EXPECT_EQ(frames.size(), 3u);
    delete s;
}

TEST(MicFrame, CommandTypeFlags)
{
    struct Row {
        std::vector<std::pair<uint32_t, uint8_t>> set;
        uint32_t result, cmd, offset, sleep;
    };
    const std::vector<Row> rows = {
        {{{8, 1}}, 0, 1, 9, 0},
        {{{13, 1}}, 0, 2, 14, 0},
        {{{66, 1}}, 0, 3, 67, 0},
        {{{69, 1}}, 0, 6, 70, 0},
        {{{69, 5}}, 0, 6, 70, 1},
        {{{69, 5}, {13, 3}}, 0, 2, 14, 0}, // the first flag in order decides
        {{{8, 1}, {66, 1}}, 0, 1, 9, 0},
        {{{8, 2}, {13, 0xFE}, {66, 4}, {69, 4}}, AUD_MIC_ERR_CMD_TYPE, 0, 0, 0},
        {{}, AUD_MIC_ERR_CMD_TYPE, 0, 0, 0},
    };
    for (const Row &row : rows) {
        uint8_t f[AUD_MIC_FRAME_LEN] = {0};
        for (const auto &b : row.set) {
            f[b.first] = b.second;
        }
        uint32_t cmd = 0, off = 0, sleep = 0;
        EXPECT_EQ(AudMicParseCmdType(f, &cmd, &off, &sleep), row.result);
        if (row.result == 0u) {
            EXPECT_EQ(cmd, row.cmd);
            EXPECT_EQ(off, row.offset);
            EXPECT_EQ(sleep, row.sleep);
        }
    }
}

TEST(MicFrame, BadLayoutsAndAFullBuffer)
{
    AudMicFrameStream *s = new AudMicFrameStream;
    ASSERT_EQ(AudMicFrameInit(s), 0u);
    std::vector<uint8_t> none(AUD_MIC_BLOCK_SAMPLES, 0x10);
    std::vector<uint8_t> b = Block(none.data());
    EXPECT_EQ(AudMicTakeCmdBytes(s, kSlot, b.data(), static_cast<uint32_t>(b.size() - 1), AUD_MIC_BLOCK_SAMPLES),
              AUD_MIC_ERR_BUF_WRITE) << "a short block";
    EXPECT_EQ(AudMicTakeCmdBytes(s, AudMicSlot{12u, 12u, 0u}, b.data(), static_cast<uint32_t>(b.size()),
                                 AUD_MIC_BLOCK_SAMPLES), AUD_MIC_ERR_BUF_WRITE) << "no such channel";
    EXPECT_EQ(AudMicTakeCmdBytes(s, AudMicSlot{12u, 3u, 4u}, b.data(), static_cast<uint32_t>(b.size()),
                                 AUD_MIC_BLOCK_SAMPLES), AUD_MIC_ERR_BUF_WRITE) << "no such byte";
    // Blocks without a header never fill the buffer: the searched bytes go.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(AudMicTakeCmdBytes(s, kSlot, b.data(), static_cast<uint32_t>(b.size()), AUD_MIC_BLOCK_SAMPLES), 0u);
        uint8_t frame[AUD_MIC_FRAME_LEN];
        EXPECT_EQ(AudMicGetCmd(s, frame), AUD_MIC_ERR_NO_FRAME);
    }
    EXPECT_LE(AcmBuf_GetDataSize(&s->buf), 3u);
    EXPECT_EQ(s->overflows, 0u);
    delete s;
}

}  // namespace
