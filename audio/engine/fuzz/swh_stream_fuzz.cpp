// The switch's send path and message handler on arbitrary records: raw PCM fragments, received
// RTP and RTCP of any length, and the encode path's and decode path's messages with any data and
// any length word.
//
// Input: records of {u8 op, u8 arg, u16 length (little end), length bytes}. Op bits 0..2: 0 a
// fragment of an aggregated stream, 1 received RTP, 2 received RTCP, 3 outbound RTP of channel
// arg, 4..7 a message to the handler (arg: bits 0..2 the source among the switch's sources,
// bits 3..7 the message among the ids it knows; bit 3 of op: 4 bytes more in the length than the
// data, named by the sub id's high byte).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_ser_comm.h"
#include "audio_swh.h"
#include "vyra_os_msg.h"

namespace {

const bool g_bus = [] {
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    return OsMsgInit(AUD_SER_PROC_NAME) == OS_MSG_OK;
}();

volatile uint32_t g_sink;

// Reads every byte it is handed, so that a length past the packet shows.
int32_t Consume(uint32_t, const void *packet, uint32_t length)
{
    const auto *p = static_cast<const uint8_t *>(packet);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum += p[i];
    }
    g_sink = sum;
    return length % 3u == 0u ? -1 : 0;
}

const uint32_t kSources[] = {TASKIDX_AUDAM, TASKIDX_MSC, TASKIDX_MCMSG, TASKIDX_AUDDEC,
                             TASKIDX_AUDMCTRL, TASKIDX_API, TASKIDX_AUDAI, TASKIDX_AUDCTRL};
const uint16_t kIds[] = {20, 28, 29, 30, 31, 33, 778, 1531, 0x600, 7};

void ToHandler(uint8_t op, uint8_t arg, const uint8_t *data, uint16_t length)
{
    std::vector<uint8_t> block(data, data + length);
    AudSerMsg msg = {};
    msg.udwTaskID = kSources[arg & 7u];
    msg.uwMsgID = kIds[(arg >> 3) % (sizeof(kIds) / sizeof(kIds[0]))];
    const bool extra = (op & 8u) != 0u;
    msg.uwSubMsgID = extra ? 0x0400u : 0u;
    if (extra) {
        block.resize(block.size() + 4u, 0);
    }
    msg.sdwParam1 = reinterpret_cast<intptr_t>(block.data());
    msg.sdwParam2 = static_cast<int32_t>(block.size());
    TagMsgBlock header;
    std::memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, !block.empty());
    std::memcpy(header.sendProcName, AUD_SER_PROC_NAME, std::strlen(AUD_SER_PROC_NAME));
    std::memcpy(header.sendTaskName, "AUDAM", 5);
    std::memcpy(header.recvTaskName, "AUDSWH", 6);
    (void)AudSwhMsgHandler(&header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (!g_bus) {
        return 0;
    }
    for (uint32_t d = 0; d < AUD_SWH_DIRECT_NUM; ++d) {
        for (uint32_t t : {AUD_SWH_TYPE_RTP, AUD_SWH_TYPE_RTCP}) {
            (void)AudSwhInitStreamStatus(d, t, 0u);
            (void)AudSwhInitStreamStatus(d, t, 1u);
        }
    }
    size_t at = 0;
    while (at + 4u <= size) {
        const uint8_t op = input[at];
        const uint8_t arg = input[at + 1];
        uint16_t length = static_cast<uint16_t>(input[at + 2] | (input[at + 3] << 8));
        at += 4u;
        if (length > size - at) {
            length = static_cast<uint16_t>(size - at);
        }
        // The record's own copy: exactly its length, so that a read past it shows.
        std::vector<uint8_t> rec(input + at, input + at + length);
        at += length;
        const void *p = rec.empty() ? static_cast<const void *>(&op) : rec.data();
        switch (op & 7u) {
            case 0:
                (void)AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, 1u, p, length, Consume, 1u);
                break;
            case 1:
                (void)AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, 1u, p, length, AusSwhRecvDecoderPkt, 0u);
                break;
            case 2:
                (void)AudSwhSendStream(AUD_SWH_TYPE_RTCP, AUD_SWH_DIRECT_RCV, 1u, p, length, AusSwhRecvRtcpPkt, 0u);
                break;
            case 3:
                (void)AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_SND, arg % 2u, p, length, AusSwhSendRtpPkt,
                                       0u);
                break;
            default: ToHandler(op, arg, rec.data(), length); break;
        }
    }
    return 0;
}
