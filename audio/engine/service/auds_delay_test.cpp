/*
 * The delay test of data messages between AUDCTRL and AUDMCTRL (see auds_ctrl_cep.h): each
 * answer from AUDMCTRL closes one round trip, whose half is stored, and sends the next message
 * until 500 results are stored.
 */
#include <cstring>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_ctrl_cep.h"
#include "auds_queue.h"

namespace {

AudsDelayTestInfo g_delay;

}  // namespace

extern "C" const AudsDelayTestInfo *AudsGetDelayTestInfo(void)
{
    return &g_delay;
}

extern "C" uint32_t AudCtrlSendDelayTestMsg(void)
{
    void *block = AudsMemMalloc(g_delay.dataSize, __FILE__, __LINE__);
    if (block == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Malloc MSC Mem Failed!", __FUNCTION__);
        return 1u;
    }
    memset(block, 0, g_delay.dataSize);
    g_delay.sendTimeUs = AudClockNowUs();
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDCTRL;
    msg.uwMsgID = AUDS_MSG_MSC_DELAY_TEST;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(block);
    msg.sdwParam2 = static_cast<int32_t>(g_delay.dataSize);
    // The bus copies the block on sending.
    const uint32_t ret = AudsSendDataMsgToAudmCtrl(&msg);
    AudsMemFree(block, __FILE__, __LINE__);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send DELAY_TEST Msg Failed! Ret[0x%x]", __FUNCTION__, ret);
    }
    return ret;
}

extern "C" uint32_t AudCtrlEnableDelayTest(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return 1u;
    }
    // The size comes from the message: bounded, so that one request cannot ask for gigabytes.
    const int32_t k = static_cast<int32_t>(msg->sdwParam1);
    if (k <= 0 || k > AUDS_DELAY_TEST_MAX_K) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Delay Test size refused, dataSize=%d * 1024Bits", __FUNCTION__,
                 static_cast<int>(k));
        return 1u;
    }
    g_delay.counter = 0u;
    memset(g_delay.delayUs, 0, sizeof(g_delay.delayUs));
    g_delay.dataSize = static_cast<uint32_t>(k) * 1024u;
    (void)AudCtrlSendDelayTestMsg();
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Delay Test Enable, dataSize=%d * 1024Bits", __FUNCTION__, static_cast<int>(k));
    return 0u;
}

extern "C" void AudCtrlProDelayTest(const AudSerMsg *msg)
{
    (void)msg;
    const uint64_t now = AudClockNowUs();
    if (g_delay.counter >= AUDS_DELAY_TEST_RESULTS || g_delay.dataSize == 0u) {
        return;
    }
    const uint32_t i = g_delay.counter;
    g_delay.delayUs[i] = static_cast<uint32_t>((now - g_delay.sendTimeUs) / 2u);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]MsgDelay[%d]=%d", __FUNCTION__, static_cast<int>(i),
             static_cast<int>(g_delay.delayUs[i]));
    AudClockSleepMs(1u);
    (void)AudCtrlSendDelayTestMsg();
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]msgSndCnt[%d]!", __FUNCTION__, static_cast<int>(i));
    g_delay.counter = i + 1u;
}
