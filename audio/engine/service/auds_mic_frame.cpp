// The frame layer of the microphone-array link (auds_mic_frame.h).
#include "auds_mic_frame.h"

#include <cstring>

#include "audm_log.h"

namespace {

constexpr uint32_t kHeaderLen = 4u;

bool IsHeader(const uint8_t *p)
{
    return p[0] == 0xAAu && p[1] == 0xAAu && p[2] == 0xAAu && p[3] == 0xAAu;
}

// Drops everything before the first header; false (the searched bytes dropped) when none.
bool SearchHeader(AudMicFrameStream *s)
{
    const uint32_t size = AcmBuf_GetDataSize(&s->buf);
    const uint8_t *data = AcmBuf_GetRdAddr(&s->buf);
    if (data == nullptr || size < kHeaderLen) {
        return false;
    }
    for (uint32_t i = 0; i + kHeaderLen <= size; ++i) {
        if (IsHeader(data + i)) {
            (void)AcmBuf_UpdateRdIdx(&s->buf, i);
            return true;
        }
    }
    // A header can still begin in the last three bytes.
    (void)AcmBuf_UpdateRdIdx(&s->buf, size - (kHeaderLen - 1u));
    return false;
}

}  // namespace

uint32_t AudMicFrameInit(AudMicFrameStream *s)
{
    if (s == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    std::memset(s, 0, sizeof(*s));
    if (AcmBuf_Init(&s->buf, AUD_MIC_RCV_BUF_LEN, ACM_BUF_LINEAR, s->area, sizeof(s->area)) != ACM_BUF_OK) {
        return AUD_MIC_ERR_BUF_INIT;
    }
    return 0u;
}

uint32_t AudMicTakeCmdBytes(AudMicFrameStream *s, const AudMicSlot &slot, const uint8_t *block, uint32_t blockLen,
                            uint32_t samples)
{
    if (s == nullptr || block == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (slot.channels == 0u || slot.channels > AUD_MIC_MAX_CHANNELS || slot.channel >= slot.channels ||
        slot.bytePos > 3u || samples > AUD_MIC_BLOCK_SAMPLES ||
        static_cast<uint64_t>(samples) * slot.channels * 4u > blockLen) {
        return AUD_MIC_ERR_BUF_WRITE;
    }
    if (AcmBuf_GetFreeSize(&s->buf) < samples) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "AcmBuf is full ~! MicId[%d]", 0);
        ++s->overflows;
        (void)AcmBuf_Clear(&s->buf);
    }
    uint8_t *dst = AcmBuf_GetWrAddr(&s->buf, samples);
    if (dst == nullptr) {
        return AUD_MIC_ERR_BUF_WRITE;
    }
    for (uint32_t i = 0; i < samples; ++i) {
        dst[i] = block[(static_cast<size_t>(i) * slot.channels + slot.channel) * 4u + slot.bytePos];
    }
    return AcmBuf_UpdateWrIdx(&s->buf, samples) == ACM_BUF_OK ? 0u : AUD_MIC_ERR_BUF_WRITE;
}

uint8_t AudMicFrameXor(const uint8_t frame[AUD_MIC_FRAME_LEN])
{
    uint8_t x = 0;
    for (uint32_t i = 0; i + 1u < AUD_MIC_FRAME_LEN; ++i) {
        x = static_cast<uint8_t>(x ^ frame[i]);
    }
    return x;
}

uint32_t AudMicGetCmd(AudMicFrameStream *s, uint8_t frame[AUD_MIC_FRAME_LEN])
{
    if (s == nullptr || frame == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (!s->synced) {
        if (!SearchHeader(s)) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "MicCmd sync: sync failed, search header failed. MicId[%d] ", 0);
            return AUD_MIC_ERR_NO_FRAME;
        }
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "MicCmd sync: search header ok. MicId[%d] ", 0);
        s->synced = true;
    }
    if (AcmBuf_GetDataSize(&s->buf) < AUD_MIC_FRAME_LEN) {
        return AUD_MIC_ERR_NO_FRAME;
    }
    const uint8_t *data = AcmBuf_GetRdAddr(&s->buf);
    if (data == nullptr) {
        return AUD_MIC_ERR_BUF_READ;
    }
    if (!IsHeader(data)) {
        uint32_t header = 0;
        std::memcpy(&header, data, sizeof(header));
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "GetCmd: invalid chnnl cmd header ! Header = %#x", header);
        s->synced = false;
        ++s->headerErrors;
        return AUD_MIC_ERR_HEADER;
    }
    if (AcmBuf_Read(&s->buf, frame, AUD_MIC_FRAME_LEN, AUD_MIC_FRAME_LEN) != ACM_BUF_OK) {
        return AUD_MIC_ERR_BUF_READ;
    }
    const uint8_t fact = AudMicFrameXor(frame);
    if (fact != frame[AUD_MIC_FRAME_LEN - 1u]) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "ParseChnnlCmd: check xor failed. factXor[%#x], RcvXor[%#x] ! ", fact,
                 frame[AUD_MIC_FRAME_LEN - 1u]);
        ++s->xorErrors;
        return AUD_MIC_ERR_XOR;
    }
    ++s->frames;
    return 0u;
}

uint32_t AudMicParseCmdType(const uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *cmdId, uint32_t *dataOffset,
                            uint32_t *sleepState)
{
    if (frame == nullptr || cmdId == nullptr || dataOffset == nullptr || sleepState == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    struct Flag {
        uint32_t byte;
        uint32_t cmd;
    };
    static const Flag kFlags[] = {{8u, 1u}, {13u, 2u}, {66u, 3u}, {69u, 6u}};
    for (const Flag &f : kFlags) {
        if ((frame[f.byte] & 1u) != 0u) {
            *cmdId = f.cmd;
            *dataOffset = f.byte + 1u;
            *sleepState = f.cmd == 6u ? ((frame[f.byte] >> 2) & 1u) : 0u;
            return 0u;
        }
    }
    return AUD_MIC_ERR_CMD_TYPE;
}
