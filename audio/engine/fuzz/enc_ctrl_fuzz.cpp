// The encoder control on arbitrary messages: every id of its table and the received-RTCP handler,
// with any data block and any length word, and frames of any size into the sites it created.
//
// Input: records of {u8 op, u8 arg, u16 length (little end), length bytes}. Op bits 0..4 pick
// the message among the table's ids (23 and above: received RTCP, then a frame, then a debug setter's message); arg is param1 of
// a plain message and the site of a frame; bit 7 of op sends the bytes as a data block whose
// length word is 4 short of what it reaches when bit 6 is set (the ids that carry data always
// get a data block, as the bus gives them).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "vyra_os_msg.h"

namespace {

const bool g_init = [] {
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    (void)OsMsgInit(AUD_SER_PROC_NAME);
    AudEncInit();
    for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
        AudsCodecStreamInfo info = {AUDS_CODEC_ENC_PORT_BASE + s, s};
        (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 1u);
    }
    return true;
}();

const uint16_t kIds[] = {1502, 1503, 1507, 1506, 2834, 1515, 1529, 2813, 2818, 2847, 2848, 1235,
                         1237, 1011, 1815, 1260, 2822, 1537, 1538, 1546, 1541, 1531, 2057};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_init;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t op = data[at], arg = data[at + 1];
        size_t len = static_cast<size_t>(data[at + 2]) | static_cast<size_t>(data[at + 3]) << 8;
        at += 4;
        if (len > size - at) {
            len = size - at;
        }
        std::vector<uint8_t> block(data + at, data + at + len);
        at += len;
        const uint32_t pick = op & 0x1fu;
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDMCTRL;
        m.uwSubMsgID = arg;
        if (pick == 24u) {
            std::vector<int16_t> pcm(3u * 1920u, 0);
            if (!block.empty()) {
                std::memcpy(pcm.data(), block.data(), block.size() < pcm.size() * 2 ? block.size() : pcm.size() * 2);
            }
            AudEncDataInfo info = {arg % 41u, static_cast<uint32_t>(len % 1921u), 8u, (op >> 5) & 3u, arg % 9u, pcm.data()};
            AudEncProEncData(&info);
            continue;
        }
        if (pick == 25u) {
            // A debug setter's message as the automixer task receives it.
            m.uwMsgID = AUD_MSG_ENC_DBG_SET;
            m.uwSubMsgID = static_cast<uint16_t>(arg % 5u);
            m.sdwParam1 = static_cast<intptr_t>(len % 48u);
            int32_t v = 0;
            if (!block.empty()) {
                std::memcpy(&v, block.data(), block.size() < 4 ? block.size() : 4);
            }
            m.sdwParam2 = v;
            (void)AudEncProDbgMsg(&m);
            continue;
        }
        m.uwMsgID = pick < 23u ? kIds[pick] : static_cast<uint16_t>(AUD_MSG_RTCP_STREAM);
        // The bus hands a data handler a real block only (a plain message never carries one).
        const bool dataId = m.uwMsgID == AUD_MSG_ADD_ENCODER || m.uwMsgID == AUD_MSG_AUTH_DTMF_NO ||
                            m.uwMsgID == AUD_MSG_AAC_LD_PKT_INFO || m.uwMsgID == AUD_MSG_REMOTE_PKT_LOSS ||
                            m.uwMsgID == AUD_MSG_FEC_ENC_CTRL || m.uwMsgID == AUD_MSG_RTCP_STREAM;
        if ((op & 0x80u) != 0u || dataId) {
            m.sdwParam1 = block.empty() ? 0 : reinterpret_cast<intptr_t>(block.data());
            if (block.empty() && dataId) {
                continue;
            }
            m.sdwParam2 = static_cast<int32_t>(len) - ((op & 0x40u) != 0u && len >= 4 ? 4 : 0);
        } else {
            m.sdwParam1 = arg < 48u ? arg : static_cast<intptr_t>(AUDS_CODEC_ENC_PORT_BASE + (arg - 48u));
            m.sdwParam2 = len;
        }
        if (m.uwMsgID == AUD_MSG_RTCP_STREAM) {
            (void)AudRecvRtcpMsg(&m);
        } else {
            (void)AudEncProCtrlMsg(&m);
        }
    }
    for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
        if (AudEncGetSiteInfo(s)->InUse != 0u) {
            AudSerMsg del = {};
            del.uwMsgID = AUD_MSG_DEL_ENCODER;
            del.sdwParam1 = s;
            (void)AudEncProCtrlMsg(&del);
        }
    }
    return 0;
}
