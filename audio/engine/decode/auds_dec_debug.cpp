// Debug side of the decode task: the RTP receive-time record, the periodic statistics line and
// the site printer of the debug command set. The task alone writes its records: the setters
// reach it as engine messages, readers copy under the task's lock.
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "auds_dec_internal.h"
#include "auds_dectask.h"
#include "jbx_jb_api.h"
#include "jbx_netate.h"
#include "vyra_audio_common.h"

namespace auddec {
namespace {

// Entries below count are valid; arming again resets count but leaves older entries in the arrays,
// so a reader must go by count.
AudDecRtpRcvInfo g_rcv = {};
// Nonzero while packets are being recorded. The switch message sets or clears it, and RtpRcvRecord
// clears it once the record is full.
uint32_t g_rcvArmed = 0u;
// Monotonic time of the last recorded packet, used for the next gap. It is not reset on arming
// because entry 0 ignores it.
uint64_t g_rcvLastUs = 0u;

// Seconds and nanoseconds are joined into whole microseconds: 12 s and 345678901 ns give 12345678.
// The monotonic clock is used so that a change of the wall clock cannot distort a gap.
uint64_t MonoUs()
{
    timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// The defaults of zero are what the statistics line prints for a site without an estimator or
// after a failed query.
struct NetFigures {
    int32_t lostRate = 0, longLostRate = 0, recvBw = 0, lostNum = 0, recoveryNum = 0;
};

// The two queries stand alone: when one fails, its figures stay zero and the other's are still
// filled in.
NetFigures NetOf(const Site &s)
{
    NetFigures f;
    if (s.netAteEnabled == 0u || s.netAteHandle == nullptr) {
        return f;
    }
    JBX_NETATE_DEC_STATUS st = {};
    JBX_NETATE_RECV_INFO ri = {};
    if (JBX_NetATE_GetDecStatus(s.netAteHandle, &st) == 0) {
        f.lostRate = st.iLostRate;
        f.recvBw = st.iRecvBW;
    }
    if (JBX_NetATE_GetRecvInfo(s.netAteHandle, &ri) == 0) {
        f.longLostRate = ri.iLongLostRate;
        f.lostNum = ri.iRecvLostNum;
        f.recoveryNum = ri.iTotalRecoveryNum;
    }
    return f;
}

}  // namespace

// Costs one test while recording is off. Each packet stores its sequence number, the wall-clock
// time for matching with other logs, and the monotonic gap to the packet before it.
void RtpRcvRecord(uint16_t seq)
{
    if (g_rcvArmed == 0u) {
        return;
    }
    const uint32_t i = g_rcv.count;
    // DebugMsg can load a record that is already full while recording is armed. Without this test
    // the next packet would be written past the arrays.
    if (i >= AUD_DEC_RTP_RCV_NUM) {
        g_rcvArmed = 0u;
        return;
    }
    timeval tv = {};
    (void)gettimeofday(&tv, nullptr);
    const uint64_t now = MonoUs();
    g_rcv.seq[i] = seq;
    g_rcv.time[i].sec = static_cast<uint32_t>(tv.tv_sec);
    g_rcv.time[i].usec = static_cast<uint32_t>(tv.tv_usec);
    // The first entry has no predecessor, so its gap is 0. The others are cut to 32 bits, which
    // holds gaps up to about 4294 seconds.
    g_rcv.gapUs[i] = i == 0u ? 0u : static_cast<uint32_t>(now - g_rcvLastUs);
    g_rcvLastUs = now;
    g_rcv.count = i + 1u;
    if (g_rcv.count >= AUD_DEC_RTP_RCV_NUM) {
        g_rcvArmed = 0u;  // the record is full: it stops itself
    }
}

// Returns true when the message was one of the two debug messages, even if its content was
// refused, and false so that the caller can go on to handle other messages.
bool DebugMsg(const AudSerMsg *msg)
{
    if (msg->uwMsgID == AUD_MSG_DBG_RTP_RCV_SWITCH) {
        g_rcvArmed = msg->sdwParam1 != 0 ? 1u : 0u;
        // Switching on starts a new record from entry 0; switching off keeps the entries so that
        // they can still be copied out.
        if (g_rcvArmed != 0u) {
            g_rcv.count = 0u;
        }
        AUDM_LOGI("[%s]rtp rcv info switch[%u]", Name(), g_rcvArmed);
        return true;
    }
    if (msg->uwMsgID == AUD_MSG_DBG_RTP_RCV_SET) {
        const void *block = AudSerMsgBlock(msg, sizeof(g_rcv));
        if (block == nullptr) {
            AUDM_LOGE("[%s]rtp rcv info set refused, size[%d]", Name(), static_cast<int>(msg->sdwParam2));
            return true;
        }
        std::memcpy(&g_rcv, block, sizeof(g_rcv));
        // The count came from outside with the block. It is clamped because RtpRcvRecord uses it
        // as an index and readers take it as the number of entries.
        if (g_rcv.count > AUD_DEC_RTP_RCV_NUM) {
            g_rcv.count = AUD_DEC_RTP_RCV_NUM;
        }
        return true;
    }
    return false;
}

// Builds up to two log lines in one buffer. The first holds the site's counters and estimator
// figures, the second the adaptive jitter buffer's figures when the site has one. Without a string
// buffer neither is logged.
void StatsLine(Site &s)
{
    const NetFigures f = NetOf(s);
    const AudDecSiteCounters &c = s.counters;
    AudStrBuff *b = AudStrBuffCreate(1024u);
    if (b == nullptr) {
        return;
    }
    const uint32_t level = static_cast<uint32_t>(s.levelAverage);
    AudStrBuffAppend(b,
                     "DS[%u, %u] rP[%u] rF[%u] dR[%u] pR[%u] fRP[%u] lP[%u] sdRtcp[%u] netDth[%d] netLtR[%d] rBW[%d] "
                     "lCnt[%d] rcyCnt[%d] SfuVol[%d] VOL[%u %u %u]",
                     s.siteIndex, s.tickCount, c.received, c.fecReceived, c.dropped, c.decoded, c.fecRecovered,
                     c.concealed, c.rtcpSent, f.lostRate, f.longLostRate, f.recvBw, f.lostNum, f.recoveryNum,
                     static_cast<int>(s.extVolume), level, level, level);
    // The level history is kept as one running average: nothing new for the ring.
    AudStrBuffAppend(b, " DecVol[0...]");
    // A site that has received nothing logs no counter line, but the jitter buffer part below is
    // still tried.
    if (c.received != 0u) {
        AUDM_LOGI("%s", AudStrBufStr(b));
    }
    // The second line reuses the buffer, so the first line's text has to be cleared before
    // anything is appended.
    AudStrBuffReset(b);
    if (s.ajbHandle != nullptr) {
        JbxStatisticsInfo st = {};
        JbxRunParams rp = {};
        uint32_t inJitter = 0u;
        // The jitter buffer line appears only when there is output loss to report. The two later
        // queries may fail, in which case their zeroed values are printed.
        if (JBX_JB_GetStatisticsInfo(s.ajbHandle, &st) == JBX_JB_OK && st.fOutLossRate > 0.0f) {
            (void)JBX_JB_GetRunParams(s.ajbHandle, &rp);
            (void)JBX_JB_GetPktNumInJitter(s.ajbHandle, &inJitter);
            AudStrBuffAppend(b,
                             " ajbinfo:site[%d] lostRate[%0.2f] latelRt[%0.2f] tollRt[%0.2f] blokRt[%0.2f] "
                             "CntInJitt[%d] jbtollCnt[%u] rCnt[%d] aveNetDelay[%0.1f] avejit[%0.1f] tolDly[%d] "
                             "tolDlyprd[%d] bufDly[%u] curJit[%d] outOrder[%d] maxOrderAve[%d] outOrderThd[%u]",
                             static_cast<int>(s.siteIndex), static_cast<double>(st.fOutLossRate),
                             static_cast<double>(st.fTooLateRate), static_cast<double>(st.fTotalLossRate),
                             static_cast<double>(st.fBlockRate), static_cast<int>(inJitter), st.ulTooLateTotal,
                             static_cast<int>(st.ulPcmProCount), rp.dAveNetDelay, rp.dAveJitter,
                             static_cast<int>(rp.lEstDelay), static_cast<int>(rp.lCurDelay), rp.ulStartupDelay,
                             static_cast<int>(rp.lCurJitter), static_cast<int>(rp.ulOutOfOrderNum),
                             static_cast<int>(rp.ulMaxOutOfOrderJump), static_cast<unsigned>(rp.lOutOfOrderThreshold));
            AUDM_LOGI("%s", AudStrBufStr(b));
        }
    }
    AudStrBuffDestroy(b);
}

}  // namespace auddec

using namespace auddec;

// Sends the request to the decode task instead of touching the flag here, so the recording state
// changes in DebugMsg. Any nonzero value means on.
extern "C" uint32_t AudDecSetRtpRcvInfoSwitch(uint32_t on)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_DBG_RTP_RCV_SWITCH;
    m.sdwParam1 = on != 0u ? 1 : 0;
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &m, 0u) == 0u ? 0u : AUD_DEC_ERR_PARAM;
}

// The message carries the address of the caller's block and the record's own size. Extra bytes
// beyond the record are ignored, while a shorter block is refused before anything is sent.
extern "C" uint32_t AudDecSetRtpRcvInfo(const void *src, uint32_t length)
{
    if (src == nullptr || length < sizeof(AudDecRtpRcvInfo)) {
        AUDM_LOGE("[%s]rtp rcv info set refused, size[%u]", Name(), length);
        return AUD_DEC_ERR_PARAM;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_DBG_RTP_RCV_SET;
    m.sdwParam1 = reinterpret_cast<intptr_t>(src);
    m.sdwParam2 = static_cast<int32_t>(sizeof(AudDecRtpRcvInfo));
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &m, 1u) == 0u ? 0u : AUD_DEC_ERR_PARAM;
}

// Copies the whole record, including entries beyond count. The lock keeps the copy from mixing two
// states while a message is being handled.
extern "C" uint32_t AudDecCopyRtpRcvInfo(void *dst, uint32_t length)
{
    if (dst == nullptr || length < sizeof(AudDecRtpRcvInfo)) {
        AUDM_LOGE("[%s]rtp rcv info copy refused, size[%u]", Name(), length);
        return AUD_DEC_ERR_PARAM;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::memcpy(dst, &g_rcv, sizeof(g_rcv));
    return 0u;
}

// Prints the words ReportDecInfo last stored for the site, so the word numbers here must match the
// ones filled there. Site 0 is refused, as it is in ReportDecInfo. The fields taken straight from
// the site are current values rather than report words.
extern "C" uint32_t AudDecPrintSiteNetInfo(uint32_t site, char *buf, uint32_t length)
{
    if (site == 0u || site >= AUD_DEC_SITE_NUM || buf == nullptr || length == 0u) {
        return AUD_DEC_ERR_PARAM;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const Site &s = g_sites[site];
    const uint32_t *w = s.report;
    float netLost = 0.0f, realLost = 0.0f, jbLost = 0.0f;
    // Words 22, 23 and 34 hold the bit patterns of floats, put there by PutF. They are copied back
    // as bits, since a numeric conversion would give meaningless values.
    std::memcpy(&netLost, &w[22], 4);
    std::memcpy(&realLost, &w[23], 4);
    std::memcpy(&jbLost, &w[34], 4);
    const int n = std::snprintf(
        buf, length,
        "site[%u] lossRate[%u] totalLost[%u] reportOk[%u] reportFailed[%u] protocol[%u] rate[%u] bitRate[%u] "
        "channels[%u] payloadType[%u] fec[%u] delay[%u] jitter[%u] fecPt[%u] reportProtocol[%u] protocolTrans[%u] "
        "periodLost[%u] totalLostFrames[%u] chr_dstAudioNetlostRatio[%.2f] chr_dstAudioRealLostrate[%.2f] "
        "chr_dstAudiojitter[%u] chr_dstAudioDelay[%u] chr_dstAudioJBDiscardLostrate[%.2f] chr_audioDecodeError[%u] "
        "chr_decPtFailCnt[%u]\n",
        site, w[8], w[9], s.reportOk, s.reportFailed, w[3], w[4], w[5], w[6], w[7], w[10], w[11], w[12], w[13],
        s.reportProtocol, static_cast<unsigned>(s.protocolTrans), s.periodLost, s.totalLost,
        static_cast<double>(netLost), static_cast<double>(realLost), w[28], w[29], static_cast<double>(jbLost), w[38],
        w[40]);
    // Text longer than the buffer is cut and still ended with a zero, and the call returns 0; only
    // an encoding error is reported.
    return n < 0 ? AUD_DEC_ERR_PARAM : 0u;
}
