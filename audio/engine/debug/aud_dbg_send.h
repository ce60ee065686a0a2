// What the set commands of the debug modules share: one simple engine message, and the port
// list of their no-argument forms.
#ifndef AUD_DBG_SEND_H
#define AUD_DBG_SEND_H

#include <stdint.h>

#include "aud_engine_msg.h"
#include "audio_device.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

// Sends {id, p1, p2} from src to dst: the send's result (0 when queued).
inline uint32_t AudDbgSendPlain(uint32_t src, uint32_t dst, uint16_t id, int32_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.udwTaskID = src;
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &m, 0u);
}

// ">> <portId>\r\n", then "   %3u : %-12s" per sub-device (equipment id, name), four to a line,
// and a final "\r\n".
inline void AudDbgListPorts(AudStrBuff *b, const AudmSubDevList &list)
{
    AudStrBuffAppend(b, ">> <portId>\r\n");
    for (uint32_t i = 0; i < list.count; ++i) {
        AudStrBuffAppend(b, "   %3u : %-12s", list.items[i].equipId, list.items[i].name != nullptr ? list.items[i].name : "");
        if (i % 4u == 3u) {
            AudStrBuffAppend(b, "\r\n");
        }
    }
    AudStrBuffAppend(b, "\r\n");
}

#endif  // AUD_DBG_SEND_H
