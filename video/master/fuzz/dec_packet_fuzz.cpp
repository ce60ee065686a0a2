// Received frame messages (0x601D) through the decoder intake on any bytes. Four decoder records
// are active without a plug-in (every decode fails, as with a missing library): H.264, H.265,
// a wireless auxiliary H.264 stream and H.263. The first input byte picks the record, the
// second sets its gate state, the rest is the 40-byte frame head and the frame.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "buffer_queue_internal.h"
#include "jbxv_codec_dec_ctrl.h"
#include "vyra_video_buffer.h"

namespace {

void Setup()
{
    // Frame buffers come from the heap, as the shipped configuration has them.
    QueueTable()[JBXV_BUFFER_QIDE].needInit = 0u;
    QueueTable()[JBXV_BUFFER_QMSG].needInit = 0u;
    JBXV_CodecInitAllDecInfo();
}

void Arm(uint32_t idx, uint8_t state)
{
    static const uint32_t kProto[4] = {2u, 3u, 2u, 1u};
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(idx);
    std::memset(&d->stProcCfgInfo, 0, sizeof d->stProcCfgInfo);
    d->stProcCfgInfo.udwDecNo = idx;
    d->stProcCfgInfo.udwDecProto = kProto[idx];
    d->stProcCfgInfo.streamType = idx == 2u ? 2u : 0u;
    d->stProcCfgInfo.svcFlag = (state & 0x10u) != 0u ? 1u : 0u;
    d->stProcCfgInfo.frameRate = 30u;
    d->stProcCfgInfo.udwSecCap = 1u;
    d->decIdx = idx;
    d->DecNo = idx;
    d->bIsActive = 1u;
    d->bIsDeleting = 0u;
    d->startFlag = (state & 0x80u) != 0u ? 0u : 1u;
    d->paramSetFlag = state & 1u;
    d->idrComplete = (state >> 1) & 1u;
    d->freezeFlag = (state >> 2) & 1u;
    d->realWidth = (state & 0x20u) != 0u ? 1280u : 640u;
    d->decFr = (state & 0x40u) != 0u ? 30u : 15u;
    JBXV_SetCodecRecvFullIFrameFlag(idx, (state >> 3) & 1u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 2u || size > 1u << 20) {
        return 0;
    }
    uint32_t idx = data[0] % 4u;
    Arm(idx, data[1]);
    uint32_t len = static_cast<uint32_t>(size - 2u);
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIDE, len != 0u ? len : 1u, __func__, __LINE__));
    if (buf == nullptr) {
        return 0;
    }
    std::memcpy(buf, data + 2, len);
    if (len >= 4u) {
        std::memcpy(buf, &idx, 4u);  // the decoder number of the picked record
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.usMsgID = MSG_APP_STMPROC_DEC_PACKET;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    msg.ulParam2 = len != 0u ? len : 1u;
    JBXV_CodecDealDecPacketMsg(&msg);
    return 0;
}
