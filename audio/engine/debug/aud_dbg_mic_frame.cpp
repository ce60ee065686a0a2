// The microphone-array test frames: the 384-byte control frame template, the send buffer the
// output side injects, the three builders (register, LED, flash) with their argument parsing,
// and the bounded test burst: once a test frame is armed, the output side sends it in its next
// blocks and the switch clears by itself when the capture-send record is full.
#include "aud_dbg_mic_frame.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vyra_audio_common.h"

namespace {

constexpr uint32_t kCtrlByte = 9u;       // the control byte's place in each 32-byte sample frame
constexpr uint32_t kSampleFrameBytes = 32u;

const uint8_t kFlashPatternA0[28] = {0x02, 0x00, 0x01, 0x02, 0x00, 0x07, 0x02, 0x04, 0x01, 0x09,
                                     0x02, 0x00, 0x05, 0x09, 0x01, 0x03, 0x05, 0x09, 0x02, 0x03,
                                     0x02, 0x00, 0x01, 0x02, 0x00, 0x07, 0x02, 0x04};
const float kFlashPatternB[6] = {1.11f, 2.22f, 3.33f, 4.44f, 5.55f, 6.66f};

struct TestCtx {
    std::mutex mu;  // the send buffer and the capture-send record
    uint8_t frame[AUD_MIC_FRAME_LEN];
    uint8_t capSend[AUD_MIC_CAP_SEND_ENTRIES][AUD_MIC_FRAME_LEN];
    uint32_t capCount = 0u;
    std::atomic<uint32_t> testSend{0u};
    TestCtx() { AudMicInitSendFrame(frame); }
};

TestCtx &Ctx()
{
    static TestCtx c;
    return c;
}

bool ParseU32(const char *text, uint32_t *out)
{
    if (text == nullptr || !AudioIsIntStr(text)) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    *out = static_cast<uint32_t>(v);  // not range-checked: the low 32 bits
    return true;
}

bool IntIn(const char *text, int32_t low, int32_t high, int32_t *out)
{
    if (text == nullptr || AudioVerifyIntLimit(text, low, high) == 0) {
        return false;
    }
    *out = AudioStrToInt(text, low);
    return true;
}

void PutLe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

extern "C" {

void AudMicFrameTemplate(uint8_t frame[AUD_MIC_FRAME_LEN])
{
    std::memset(frame, 0, AUD_MIC_FRAME_LEN);
    std::memset(frame, 0xAA, 4);
    frame[4] = 0x12;
    frame[5] = 0x04;
    frame[6] = 0x19;
    frame[7] = 0x01;
    std::memset(frame + 69, 0x55, 314);
    frame[383] = AudMicFrameCheckByte(frame);
}

void AudMicInitSendFrame(uint8_t frame[AUD_MIC_FRAME_LEN])
{
    std::memset(frame, 0, AUD_MIC_FRAME_LEN);
    std::memset(frame, 0xAA, 4);
    std::memset(frame + 94, 0x55, 383 - 94);
}

uint8_t AudMicFrameCheckByte(const uint8_t frame[AUD_MIC_FRAME_LEN])
{
    uint8_t x = 0u;
    for (uint32_t i = 0; i + 1u < AUD_MIC_FRAME_LEN; ++i) {
        x ^= frame[i];
    }
    return x;
}

int32_t AudMicBuildRegFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                            uint32_t *value)
{
    if (argc != 2u || argv == nullptr || !(AudioStrEquals(argv[0], "0") || AudioStrEquals(argv[0], "1")) ||
        !ParseU32(argv[1], value)) {
        return -1;
    }
    *oper = argv[0][0] == '1' ? 1u : 0u;
    AudMicFrameTemplate(frame);
    frame[8] = *oper == 0u ? 2u : 1u;
    PutLe32(frame + 9, *value);
    frame[13] = 0u;
    // The template's check byte no longer matches once patched: it is computed again.
    frame[383] = AudMicFrameCheckByte(frame);
    return 0;
}

int32_t AudMicBuildFlashFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                              uint32_t *index)
{
    int32_t o = 0, i = 0;
    if (argc != 2u || argv == nullptr || !IntIn(argv[0], 0, 1, &o) || !IntIn(argv[1], 0, 1, &i)) {
        return -1;
    }
    *oper = static_cast<uint32_t>(o);
    *index = static_cast<uint32_t>(i);
    AudMicFrameTemplate(frame);
    frame[13] = o == 0 ? 2u : 1u;
    if (i == 0) {
        std::memcpy(frame + 14, kFlashPatternA0, sizeof(kFlashPatternA0));
    } else {
        std::memset(frame + 14, 0x0A, 20);
        std::memset(frame + 34, 0x05, 8);
    }
    for (uint32_t k = 0; k < 6u; ++k) {
        const float f = kFlashPatternB[i == 0 ? k : 5u - k];
        uint32_t bits = 0u;
        std::memcpy(&bits, &f, sizeof(bits));
        PutLe32(frame + 42 + 4u * k, bits);
    }
    frame[383] = AudMicFrameCheckByte(frame);
    return 0;
}

int32_t AudMicBuildLedFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                            uint32_t *pattern)
{
    int32_t o = 0, p = 0;
    if (argc != 2u || argv == nullptr || !IntIn(argv[0], 0, 2, &o) || !IntIn(argv[1], 1, 14, &p)) {
        return -1;
    }
    *oper = static_cast<uint32_t>(o);
    *pattern = static_cast<uint32_t>(p);
    static const uint8_t kLedOper[3] = {2u, 3u, 1u};
    frame[13] = 0u;
    frame[66] = kLedOper[o];
    frame[67] = static_cast<uint8_t>(p & 0x1F);
    frame[68] = 0u;
    frame[383] = AudMicFrameCheckByte(frame);
    return 0;
}

int32_t AudMicTestFrameApply(int32_t (*build)(uint32_t, char **, uint8_t *, uint32_t *, uint32_t *), uint32_t argc,
                             char **argv, uint32_t *oper, uint32_t *data)
{
    TestCtx &c = Ctx();
    std::lock_guard<std::mutex> lock(c.mu);
    uint8_t work[AUD_MIC_FRAME_LEN];
    std::memcpy(work, c.frame, sizeof(work));
    if (build(argc, argv, work, oper, data) != 0) {
        return -1;
    }
    std::memcpy(c.frame, work, sizeof(work));
    return 0;
}

void AudMicCopySendFrame(uint8_t out[AUD_MIC_FRAME_LEN])
{
    TestCtx &c = Ctx();
    std::lock_guard<std::mutex> lock(c.mu);
    std::memcpy(out, c.frame, AUD_MIC_FRAME_LEN);
}

void AudMicArmTestSend(void)
{
    TestCtx &c = Ctx();
    {
        std::lock_guard<std::mutex> lock(c.mu);
        c.capCount = 0u;
    }
    c.testSend.store(1u, std::memory_order_release);
}

uint32_t AudMicGetTestSend(void)
{
    return Ctx().testSend.load(std::memory_order_acquire);
}

uint32_t AudProcTestMicSend(uint8_t *block, uint32_t sampleFrames)
{
    TestCtx &c = Ctx();
    if (block == nullptr || c.testSend.load(std::memory_order_acquire) == 0u) {
        return 0u;
    }
    std::lock_guard<std::mutex> lock(c.mu);
    const uint32_t n = sampleFrames < AUD_MIC_FRAME_LEN ? sampleFrames : AUD_MIC_FRAME_LEN;
    for (uint32_t i = 0; i < n; ++i) {
        block[i * kSampleFrameBytes + kCtrlByte] = c.frame[i];
    }
    if (c.capCount < AUD_MIC_CAP_SEND_ENTRIES) {
        std::memcpy(c.capSend[c.capCount], c.frame, AUD_MIC_FRAME_LEN);
        ++c.capCount;
    }
    // A test is a bounded burst: once the record is full the switch clears.
    if (c.capCount >= AUD_MIC_CAP_SEND_ENTRIES) {
        c.testSend.store(0u, std::memory_order_release);
    }
    return 1u;
}

uint32_t AudMicGetCapSendCount(void)
{
    TestCtx &c = Ctx();
    std::lock_guard<std::mutex> lock(c.mu);
    return c.capCount;
}

int32_t AudMicCopyCapSendEntry(uint32_t index, uint8_t out[AUD_MIC_FRAME_LEN])
{
    TestCtx &c = Ctx();
    std::lock_guard<std::mutex> lock(c.mu);
    if (index >= c.capCount) {
        return -1;
    }
    std::memcpy(out, c.capSend[index], AUD_MIC_FRAME_LEN);
    return 0;
}

void AudMicResetTestCtxForTest(void)
{
    TestCtx &c = Ctx();
    std::lock_guard<std::mutex> lock(c.mu);
    AudMicInitSendFrame(c.frame);
    c.capCount = 0u;
    c.testSend.store(0u);
}

}  // extern "C"
