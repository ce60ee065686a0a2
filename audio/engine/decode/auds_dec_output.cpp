// The decode task's output path: one output period per site on every output tick (the decoder
// or the adaptive jitter buffer, the delivery to the output task's queues and the tap) with the
// receive reports.
#include <cstring>

#include "acm_decoder.h"
#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_dec_internal.h"
#include "auds_queue.h"
#include "vyra_os_trace.h"

namespace auddec {

constexpr uint32_t kCapDecIn = 112u;  // + site: the decoder's input
constexpr uint32_t kCapDecOut = 75u;  // + site: the decoded PCM

namespace {

// Read by Deliver during the output tick and replaced by AudDecSetOutTap, both under the task's
// lock.
AudDecOutTapFunc g_tap = nullptr;

// Called for each frame decoded from a real packet; the post-increment lets only the first of them
// log.
void RecordFirstPlay(Site &s)
{
    if (s.firstPlayCount++ == 0u) {
        AUDM_LOGI("decsite[%d] first play", static_cast<int>(s.siteIndex));
    }
}

// Sent for each decode that fails. A failed send is logged and does not change what DecProcess
// returns.
void SendDecodeErr()
{
    const uint32_t words[3] = {1u, 1u, 128u};
    const uint32_t r = SendData(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, AUDS_MSG_DECODE_ERR, words, sizeof(words));
    if (r != 0u) {
        AUDM_LOGE("[%s]Report Dec ERR Info Failed!, rtn[0x%x]", Name(), r);
    }
}

// Decodes (or conceals) one frame of the site into out; samples per channel into *samples.
uint32_t DecProcess(Site &s, const uint8_t *payload, uint32_t len, uint32_t lost, int16_t *out, uint32_t *samples)
{
    *samples = 0u;
    if (s.decoderHandle == nullptr) {
        AUDM_LOGE("[%s]Acm Dec Handle Is NULL, Dec Process Failed! SiteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
        return AUD_DEC_ERR_PARAM;
    }
    // Marks concealment. The classic path passes 0 or 1 and the adaptive path passes the record's
    // ulLost.
    const bool isLost = lost == 1u;
    if (isLost) {
        ++s.counters.consecutiveLost;
        if (s.counters.consecutiveLost > s.counters.maxConsecutiveLost) {
            s.counters.maxConsecutiveLost = s.counters.consecutiveLost;
        }
        // From the 31st lost frame in a row the output is muted, because concealment has little
        // real signal left to extend. The decoder is still called, Deliver does the silencing, and
        // the next good frame lifts the mute.
        if (s.counters.consecutiveLost > 30u) {
            s.muteOutput = 1u;
        }
    } else {
        s.counters.consecutiveLost = 0u;
        s.muteOutput = 0u;
        // The packet is kept as the input for a later concealment, cut to the size of the buffer
        // that holds it.
        s.lastGoodLen = len < AUD_DEC_PKT_BUF ? len : AUD_DEC_PKT_BUF;
        if (payload != nullptr && s.lastGoodLen > 0u) {
            std::memcpy(s.lastGood, payload, s.lastGoodLen);
        }
        s.lastGoodValid = 1u;
    }
    // Taken before the flag is cleared below, so it tells whether this frame is the first loss
    // after a good packet.
    const bool hadGood = s.lastGoodValid != 0u;
    // The decoder's input as it came (capture point 112 + site).
    // Written on every frame while off too: a point switched off closes its files there.
    if (payload != nullptr && len > 0u) {
        (void)AudioCapWriteRcvData(kCapDecIn + s.siteIndex, s.sampleRate, payload, len);
    }
    ++s.counters.decodeCalls;
    uint32_t n = 0u;
    AcmDecLostInfo info = {isLost ? 1u : 0u, 0u};
    int32_t r;
    if (isLost) {
        ++s.counters.concealed;
        // The first loss after a good packet passes that packet's own length. Further losses in
        // the run pass len, which both callers set to frameSamples for a lost frame.
        const uint32_t bytes = hadGood ? s.lastGoodLen : len;
        r = AcmDec_Process(s.decoderHandle, s.lastGood, bytes, out, &n, &info);
    } else {
        ++s.counters.decoded;
        r = AcmDec_Process(s.decoderHandle, payload, len, out, &n, &info);
    }
    if (isLost) {
        s.lastGoodValid = 0u;
    } else if (lost != 0u) {
        s.lastGoodValid = 0u;
    }
    if (r != 0) {
        if (isLost) {
            AUDM_LOGE("[%s]Acm Dec Process Failed! bIsLostPkt[%d] rtn[0x%x]", Name(), 1, static_cast<unsigned>(r));
        } else {
            AUDM_LOGE("[%s]Acm Dec Process Failed! bIsLostPkt[%d] InputDataSize[%d] rtn[0x%x]", Name(), 0,
                      static_cast<int>(len), static_cast<unsigned>(r));
        }
        // The format check runs on failure too: a decoder whose format differs from the site's may
        // never return a good frame, and the check is what gets the site made again. The sample
        // count stays 0, so nothing is delivered.
        ++s.counters.decodeErrors;
        CheckDecoderInfo(s);
        SendDecodeErr();
        return AUD_DEC_ERR_JB;
    }
    const uint32_t ch = s.channelCount == 0u ? 1u : s.channelCount;
    // The decoder counts samples over all channels, while the rest of this path counts per
    // channel: 1920 samples on two channels become 960.
    n /= ch;
    s.lastDecodedSamples = n;
    // The Opus row hands out the codec's interleaved frames; every other row is planar (one
    // channel after the other), which is what the buffers and the delivery expect.
    if (s.protocol == 17u && ch > 1u && static_cast<uint64_t>(n) * ch <= s.deliverCap) {
        // The deliver buffer serves as scratch space, as Deliver fills it only after this. With
        // two channels and three samples, L0 R0 L1 R1 L2 R2 becomes L0 L1 L2 R0 R1 R2, which
        // cannot be written in place without overwriting samples still to be read.
        std::memcpy(s.deliver, out, static_cast<size_t>(n) * ch * sizeof(int16_t));
        for (uint32_t c = 0; c < ch; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                out[static_cast<size_t>(c) * n + i] = s.deliver[static_cast<size_t>(i) * ch + c];
            }
        }
    }
    // A lost frame is silence only while the site has never decoded one: the saved packet is
    // forgotten after every concealment, and taking that as "nothing to conceal from" dropped
    // the second of two lost frames to silence, a click between two concealed frames.
    if ((s.protocol == 17u && s.counters.decodeCalls <= 3u) || (isLost && !hadGood && s.counters.decoded == 0u)) {
        // For Opus the first three decode calls, concealments included, are also silenced. The
        // samples are zeroed but still counted, so the site's timing goes on as with real sound.
        std::memset(out, 0, static_cast<size_t>(n) * ch * sizeof(int16_t));
    }
    // The decoded frame (capture point 75 + site), the second channel after the first.
    {
        AudioCapFrameDesc desc = {};
        desc.sampleRateIndex = s.sampleRate;
        desc.formatIndex = AUD_CAP_FMT_16BIT;
        desc.samplesPerChannel = n;
        if (ch == 1u) {
            (void)AudioCapWriteData(kCapDecOut + s.siteIndex, &desc, 1u, out);
        } else {
            (void)AudioCapWriteData(kCapDecOut + s.siteIndex, &desc, 2u, out, out + n);
        }
    }
    CheckDecoderInfo(s);
    if (!isLost) {
        // A concealed frame does not count as the first play.
        RecordFirstPlay(s);
    }
    *samples = n;
    return 0u;
}

// The adaptive buffer's decode callback gets a buffer handle rather than a site, so the site is
// found by comparing handles. The null test keeps a null handle from matching a site that has no
// adaptive buffer.
Site *SiteOfAjb(const void *handle)
{
    for (Site &s : g_sites) {
        if (s.inUse != 0u && s.ajbHandle != nullptr && s.ajbHandle == handle) {
            return &s;
        }
    }
    return nullptr;
}

int16_t Saturate(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Takes a planar frame through muting, rate conversion, level measurement and gain, then on to the
// tap and the output queue. The order matters: the level is measured after muting and before gain,
// and the tap sees the same samples as the queue. An error before the copy drops the frame.
void Deliver(Site &s, const int16_t *pcm, uint32_t samples)
{
    // A count of 0 is taken as mono, and more than two channels are cut to the first two.
    const uint32_t ch = s.channelCount == 0u ? 1u : (s.channelCount > 2u ? 2u : s.channelCount);
    const int16_t *src = pcm;
    uint32_t outN = samples;
    if (s.muteOutput != 0u) {
        // The frame lives in the site's own buffers: zeroing it in place is safe.
        std::memset(const_cast<int16_t *>(pcm), 0, static_cast<size_t>(samples) * ch * sizeof(int16_t));
    }
    // Both values are rate indexes, not Hz. When they are equal the frame skips the resampler, so
    // a site at the output rate needs no srcHandle.
    if (s.sampleRate != g_glb.outRate) {
        if (s.srcHandle == nullptr) {
            AUDM_LOGE("[%s]Invalid Src handle, SiteIndex[%u]", Name(), s.siteIndex);
            AUDM_LOGE("[%s]dec site[%d] out data pre process failed, rtn[0x%x]", Name(), static_cast<int>(s.siteIndex),
                      AUD_DEC_ERR_PARAM);
            return;
        }
        void *out = nullptr;
        const uint32_t r = AcmSrc_Process(s.srcHandle, pcm, samples, ch, s.sampleRate, &out, &outN, g_glb.outRate);
        if (r != 0u || out == nullptr) {
            AUDM_LOGE("[%s]Src failed, SiteIndex[%u], decSampleRate[0x%x] monoSampleNum[%d]", Name(), s.siteIndex,
                      s.sampleRate, static_cast<int>(samples));
            AUDM_LOGE("[%s]dec site[%d] out data pre process failed, rtn[0x%x]", Name(), static_cast<int>(s.siteIndex), r);
            return;
        }
        src = static_cast<const int16_t *>(out);
    }
    // Checked after conversion, since going to a higher rate increases the sample count. The
    // product is formed in 64 bits so that it cannot wrap and pass the test.
    if (static_cast<uint64_t>(outN) * ch > s.deliverCap) {
        AUDM_LOGE("[%s]to out buf failed, SiteIndex[%u], decSampleRate[0x%x] monoSamples[%d]", Name(), s.siteIndex,
                  s.sampleRate, static_cast<int>(outN));
        return;
    }
    if (src != s.deliver) {
        std::memmove(s.deliver, src, static_cast<size_t>(outN) * ch * sizeof(int16_t));
    }
    // Level of the first channel: the mean magnitude, averaged over 250 periods.
    uint64_t sum = 0u;
    for (uint32_t i = 0; i < outN; ++i) {
        const int32_t v = s.deliver[i];
        // The sample is widened to 32 bits first, because the magnitude of -32768 does not fit in
        // 16 bits.
        sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    // A muted period adds 0 and so pulls the average down. The sum stays small: 250 periods of at
    // most 32768 are about 8.2 million.
    s.levelSum += outN > 0u ? static_cast<uint32_t>(sum / outN) : 0u;
    if (++s.levelCount >= 250u) {
        // levelAverage is replaced once per 250 delivered periods and holds its value in between,
        // so the statistics line and the report can show the same level several times.
        s.levelAverage = static_cast<float>(s.levelSum) / 250.0f;
        s.levelSum = 0u;
        s.levelCount = 0u;
    }
    if (s.outputGain != AUD_DEC_GAIN_UNITY) {
        for (uint32_t i = 0; i < outN * ch; ++i) {
            // The gain has 13 fractional bits, so 8192 leaves a sample unchanged. A gain of 16384
            // doubles it: 20000 would become 40000 and is held at 32767 instead of wrapping to a
            // negative value.
            s.deliver[i] = Saturate((static_cast<int32_t>(s.deliver[i]) * static_cast<int32_t>(s.outputGain)) >> 13);
        }
    }
    ++s.counters.delivered;
    s.counters.deliveredSamples += outN;
    if (g_tap != nullptr) {
        g_tap(s.siteIndex, ch, s.deliver, outN);
    }
    const uint32_t r = AudsDecodeSiteOutDataSendOut(s.siteIndex, ch, s.deliver, outN);
    if (r != 0u) {
        AUDM_LOGE("[%s]dec site[%d] out data send out failed, rtn[%#x]", Name(), static_cast<int>(s.siteIndex), r);
    }
    // Once, after start-up: a backlog of more than three frames in the site's output-matrix queue
    // is dropped so that the site does not play late for the rest of the call.
    AcmQueMgr *mgr = AudGetSysQueMgr();
    // Tick 300 is 2.4 seconds of 8 ms periods, or 3 seconds of 10 ms periods.
    if (s.outTickCount == 300u && mgr != nullptr && s.siteIndex < AUD_DEC_SITE_NUM) {
        const uint32_t q = Q_DEC_OUT01_AO_MATRIX_F + s.siteIndex;
        uint32_t err = 0u;
        if (AcmQueGetNodeNum(mgr, q, &err) > 3u) {
            (void)AcmQueClear(mgr, q, __FILE__, __LINE__);
        }
    }
}

// With a running estimator the loss comes from its status. With estimation enabled but no handle,
// the old figures stay. Otherwise it is worked out from the site's counters since the last report.
void CalcLossInfo(Site &s)
{
    const uint32_t periodRtp = s.counters.rtpReceived - s.prevRtpReceived;
    if (s.netAteEnabled != 0u && s.netAteHandle != nullptr) {
        JBX_NETATE_DEC_STATUS st = {};
        if (JBX_NetATE_GetDecStatus(s.netAteHandle, &st) == JBX_NETATE_OK) {
            s.totalLost = static_cast<uint32_t>(st.iRecvLostNum);
            // The estimator's figure is divided by 10 before it is used as the report's rate, so
            // 25 becomes 2.
            s.lossRate = static_cast<uint32_t>(st.iLostRate / 10);
        }
    } else if (s.netAteEnabled != 0u) {
        AUDM_LOGE("[%s]packet loss information cannot be calculated", Name());
    } else {
        // A packet recovered by FEC counts as lost on the network just like a concealed one. The
        // unsigned differences stay right even when a counter has wrapped.
        s.periodLost = (s.counters.fecRecovered - s.prevFecRecovered) + (s.counters.concealed - s.prevConcealed);
        s.totalLost = s.counters.fecRecovered + s.counters.concealed;
        // With 100 RTP packets, 2 recovered and 3 concealed, the rate is 5. A period without
        // packets counts as 100, which also avoids dividing by zero, and a higher result is held
        // at 100.
        s.lossRate = periodRtp == 0u ? 100u : (s.periodLost * 100u / periodRtp > 100u ? 100u : s.periodLost * 100u / periodRtp);
    }
    // Saved in all three cases, so the next difference covers one report period even if the source
    // of the figures changes.
    s.prevRtpReceived = s.counters.rtpReceived;
    s.prevFecRecovered = s.counters.fecRecovered;
    s.prevConcealed = s.counters.concealed;
}

// Stores the float's bits in a report word without converting the value; a reader has to copy the
// bits back the same way.
void PutF(uint32_t *w, float f)
{
    std::memcpy(w, &f, sizeof(f));
}

// Fills the site's report words and sends them to the switch task. The words stay in the site
// afterwards, where AudDecPrintSiteNetInfo reads them by number, so moving a word means changing
// that reader as well.
void ReportDecInfo(Site &s)
{
    if (s.siteIndex == 0u || s.siteIndex >= AUD_DEC_SITE_NUM) {
        ++s.reportFailed;
        return;
    }
    // Has to come first, since words 8, 9, 23 and 25 take the rate and total it updates.
    CalcLossInfo(s);
    uint32_t *w = s.report;
    w[0] = 0u;
    w[1] = AudsGetCodecStreamPort(s.siteIndex, AUDS_CODEC_DIRECT_DEC);
    w[2] = s.siteIndex;
    // A site with protocolTrans set reports reportProtocol in place of the protocol it decodes.
    w[3] = s.protocolTrans != 0u ? s.reportProtocol : s.protocol;
    w[4] = s.sampleRate;
    w[5] = s.bitRateKbps;
    w[6] = s.channelCount;
    w[7] = s.payloadType;
    w[8] = s.lossRate;
    w[9] = s.totalLost;
    // Cleared first so that a site without an adaptive buffer, or with a failed query, reports 0
    // here and not the figures of an earlier period.
    w[10] = w[11] = w[12] = w[13] = 0u;
    if (s.ajbHandle != nullptr) {
        JbxRunParams rp = {};
        if (JBX_JB_GetRunParams(s.ajbHandle, &rp) == JBX_JB_OK) {
            w[10] = static_cast<uint32_t>(rp.lCurDelay < 0 ? -rp.lCurDelay : rp.lCurDelay);
            w[11] = static_cast<uint32_t>(rp.dAveNetDelay < 0 ? -rp.dAveNetDelay : rp.dAveNetDelay);
            w[12] = static_cast<uint32_t>(rp.dAveJitter);
            w[13] = static_cast<uint32_t>(rp.lCurJitter);
        } else {
            AUDM_LOGE("[%s]get ajb run params failed! ret[%d]", Name(), -1);
        }
    }
    PutF(&w[14], s.levelAverage < 0 ? -s.levelAverage : s.levelAverage);
    w[15] = 0u;
    const uint64_t rcv = s.counters.received;
    const uint64_t last = s.lastDecodedSamples;
    // The 64-bit values take two words each and are copied as bytes, because the word array does
    // not promise 8-byte alignment.
    std::memcpy(&w[16], &rcv, 8);
    std::memcpy(&w[18], &last, 8);
    w[20] = static_cast<uint32_t>(static_cast<double>(s.counters.received) * 0.02);
    w[21] = static_cast<uint32_t>(static_cast<double>(s.lastDecodedSamples) * 0.02);
    // Concealed frames as a percentage of received packets: 5 of 200 give 2.5. Nothing received
    // gives 0 instead of a division by zero.
    PutF(&w[22], s.counters.received == 0u ? 0.0f
                                           : static_cast<float>(s.counters.concealed) * 100.0f /
                                                 static_cast<float>(s.counters.received));
    PutF(&w[23], static_cast<float>(w[8]));
    w[24] = s.counters.concealed;
    w[25] = w[9];
    w[26] = s.counters.maxConsecutiveLost;
    w[27] = s.maxStep;
    // Words 28 and 29 repeat words 12 and 11, so they must be set after the jitter buffer query
    // above.
    w[28] = w[12];
    w[29] = w[11];
    w[30] = w[32] = w[35] = w[36] = 0u;
    w[31] = s.counters.jbInserted + s.counters.fecRecovered;
    if (s.ajbHandle != nullptr) {
        JbxStatisticsInfo si = {};
        if (JBX_JB_GetStatisticsInfo(s.ajbHandle, &si) == JBX_JB_OK) {
            w[33] = si.ulTooLateTotal;
            PutF(&w[34], si.fMaxTotalLossRate);
        }
    }
    w[37] = s.counters.dropped;
    w[38] = s.counters.decodeErrors;
    w[39] = s.bitRateKbps;
    w[40] = s.counters.ptMismatch;
    w[60] = w[61] = w[62] = 0u;
    w[72] = w[73] = w[74] = 0u;
    const uint32_t r = SendData(TASKIDX_AUDDEC, TASKIDX_AUDSWH, AUDS_MSG_REPORT_DEC_INFO, w,
                                AUD_DEC_REPORT_WORDS * 4u, static_cast<uint16_t>(s.siteIndex));
    if (r != 0u) {
        ++s.reportFailed;
        AUDM_LOGE("Send ReportDecInfo Msg Failed! ret[%d]", static_cast<int>(r));
    }
    ++s.reportOk;
}

// One period of PCM of the site into *pcm / *samples (0 samples: nothing to deliver).
void ReadPeriod(Site &s, uint32_t N, const int16_t **pcm, uint32_t *samples)
{
    *samples = 0u;
    // An adaptive buffer hands out PCM that is already decoded, with AjbDecode as its decoder. A
    // classic buffer hands out a packet, which is decoded or concealed here. Both ways end with
    // the frame in the site's work buffer.
    if (s.ajbHandle != nullptr) {
        const int32_t st = JBX_JB_CheckBufStatus(s.ajbHandle);
        // A buffer asking for a restart gets it at once and is then read in the same tick. Other
        // bad states are logged, and the read below decides whether there is data.
        if (st == JBX_JB_REINIT) {
            const int32_t r = AjbInit(s.ajbHandle, s.sampleRate, s.channelCount, s.protocol);
            AUDM_LOGI("[%s]aud dec ajb init, ret:%d", Name(), static_cast<int>(r));
        } else if (st != JBX_JB_OK) {
            AUDM_LOGE("[%s]ajb status check failed, ret[%d]", Name(), static_cast<int>(st));
        }
        int16_t *out = nullptr;
        uint32_t n = 0u;
        const int32_t r = JBX_JB_GetPcmData(s.ajbHandle, &out, &n);
        if (r != JBX_JB_OK || out == nullptr) {
            AUDM_LOGE("[%s]AudDecGetPcmData()  JBX_JB_GetPcmData Failed, enRet[%#x]", Name(), static_cast<unsigned>(r));
            return;
        }
        // A frame shorter than one period is not delivered. The surplus below relies on this, as n
        // - N would otherwise wrap to a huge value.
        if (n < N) {
            AUDM_LOGE("[%s]uwDecOutSampleNum<%u> < ulTimerSampleNum<%u>", Name(), n, N);
            return;
        }
        // The buffer's output is planar; copy it into the site's work buffer so that muting and
        // the delivery work on the site's own memory.
        const uint32_t ch = s.channelCount == 0u ? 1u : s.channelCount;
        if (static_cast<uint64_t>(n) * ch > kMaxDecodeSamples) {
            AUDM_LOGE("[%s]to out buf failed, SiteIndex[%u], decSampleRate[0x%x] monoSamples[%d]", Name(), s.siteIndex,
                      s.sampleRate, static_cast<int>(n));
            return;
        }
        std::memcpy(s.work, out, static_cast<size_t>(n) * ch * sizeof(int16_t));
        // A frame may span several ticks, and the surplus counts what was delivered ahead of time.
        // With 960-sample frames and N at 384 it becomes 576; the next tick uses 384 of that and
        // reads nothing, leaving 192, so the tick after that reads again.
        s.surplusSamples += n - N;
        *pcm = s.work;
        *samples = n;
        return;
    }
    uint32_t len = 0u;
    const uint32_t got = AudioJitBufGetPacket(s.jbHandle, s.packetBuffer, sizeof(s.packetBuffer), &len);
    uint32_t n = 0u;
    uint32_t r;
    if (got == 0u && len > 0u) {
        // The packet must hold at least one byte after the fixed header. A shorter one ends this
        // period without output and without concealment.
        if (len <= kRtpHdrLen) {
            AUDM_LOGE("[%s]Bad Rtp Pkt Size, ulRtpPktSize[%u]", Name(), len);
            return;
        }
        r = DecProcess(s, s.packetBuffer + kRtpHdrLen, len - kRtpHdrLen, 0u, s.work, &n);
    } else {
        // No packet was available, so the decoder is asked to conceal one frame; the length passed
        // is the site's frame size in samples.
        r = DecProcess(s, nullptr, s.frameSamples, 1u, s.work, &n);
    }
    if (r != 0u) {
        return;
    }
    if (n < N) {
        AUDM_LOGE("[%s]%s:ulDecOutSampleNum<%u> < ulTimerSampleNum<%u>", Name(), got == 0u ? "good_frame" : "bad_frame", n,
                  N);
        return;
    }
    s.surplusSamples += n - N;
    *pcm = s.work;
    *samples = n;
}

}  // namespace

// Decode callback of the adaptive jitter buffer. It finds the site by the buffer handle, decodes
// or conceals through DecProcess into the site's work buffer, then copies the result into the
// record. A nonzero return leaves ucDecoded and ulOutputLen untouched.
int32_t AjbDecode(void *user, JbxDecodeRecord *rec)
{
    if (rec == nullptr) {
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    Site *s = SiteOfAjb(user);
    if (s == nullptr) {
        AUDM_LOGE("[%s]Can't Get Dec Site, Dec Process Failed!", Name());
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    const uint8_t *payload = nullptr;
    uint32_t len = 0u;
    if (rec->ulLost == 0u) {
        if (rec->pucPacket == nullptr || rec->ulPacketLen < kRtpHdrLen) {
            return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
        }
        payload = rec->pucPacket + kRtpHdrLen;
        len = rec->ulPacketLen - kRtpHdrLen;
    } else {
        len = s->frameSamples;
        OsTraceNote(OS_TRACE_AUDIO_CONCEALED, OS_TRACE_KEY_COUNT);
    }
    uint32_t n = 0u;
    const uint32_t r = DecProcess(*s, payload, len, rec->ulLost, s->work, &n);
    if (r != 0u) {
        AUDM_LOGE("[%s]AUDDecAjbDec AudDecProcess Failed! lRet:[%d]", Name(), static_cast<int>(r));
        return 1;
    }
    const uint32_t ch = s->channelCount == 0u ? 1u : s->channelCount;
    if (n > JBX_JB_DEC_OUT_SAMPLES || rec->psOutput == nullptr) {
        return 1;
    }
    // Planar, one channel right after the other, as the buffer reads it back.
    std::memcpy(rec->psOutput, s->work, static_cast<size_t>(n) * ch * sizeof(int16_t));
    // The length is per channel, although n times ch samples were copied.
    rec->ulOutputLen = n;
    rec->ucDecoded = 1u;
    return 0;
}

}  // namespace auddec

using namespace auddec;

// Driven by the output timer message. For each site in use it runs the periodic reports, then the
// estimator, then reads and delivers one period. The lock is held throughout, so control changes
// and the copy-out readers wait until the tick is done.
extern "C" void AudDecGetOutData(const AudSerMsg *msg)
{
    if (msg == nullptr || msg->uwMsgID != AUD_MSG_DEC_GET_DATA_TIMER) {
        AUDM_LOGE("[%s]Unknow Msg, Get Dec Out Data Failed! SendTsk[0x%x] MsgID[0x%x]", Name(),
                  msg != nullptr ? msg->udwTaskID : 0u, msg != nullptr ? static_cast<unsigned>(msg->uwMsgID) : 0u);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ++g_glb.tick;
    uint32_t active = 0u;
    // Counted before the main loop so that each site in this tick works with the same number.
    for (const Site &s : g_sites) {
        active += s.inUse != 0u ? 1u : 0u;
    }
    g_glb.activeSites = active;
    for (Site &s : g_sites) {
        if (s.inUse == 0u) {
            continue;
        }
        if (s.ajbHandle == nullptr && s.jbHandle == nullptr) {
            AUDM_LOGE("[%s]ACM AJB/JittBuff Isn't Init, Get Data Failed! SiteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
            continue;
        }
        // Such a site is passed over before its tick count moves, so its reports and estimator
        // service stand still as well.
        if (s.streamHeadType == 2u) {
            continue;
        }
        ++s.tickCount;
        // Frequent lines at the start, every 125 ticks below 1250, then one every 7500 ticks. With
        // 8 ms periods that is one per second for about ten seconds, then one per minute.
        if (s.tickCount % 7500u == 0u || (s.tickCount < 1250u && s.tickCount % 125u == 0u)) {
            StatsLine(s);
        }
        if (s.tickCount % 125u == 0u && s.loop == 0u) {
            ReportDecInfo(s);
        }
        if (s.netAteEnabled != 0u) {
            NetAteService(s);
        }
        // With more than one site in use the AI concealment is switched off for the whole process
        // of this tick; nothing here switches it on again.
        if (active > 1u) {
            (void)JBX_JB_SetAiPlcActive(0u);
        }
        ++s.outTickCount;
        // Samples per channel in one output period at the site's own rate: 48000 Hz with 8 ms
        // gives 384, with 10 ms 480.
        const uint32_t N = RateHz(s.sampleRate) * (g_glb.outFrame == 1u ? 10u : 8u) / 1000u;
        // Earlier frames already cover this period, so it is taken from the surplus and nothing is
        // read. A surplus equal to N still reads, which keeps up to one period in hand.
        if (s.surplusSamples > N) {
            s.surplusSamples -= N;
            continue;
        }
        const int16_t *pcm = nullptr;
        uint32_t samples = 0u;
        ReadPeriod(s, N, &pcm, &samples);
        if (samples == 0u || pcm == nullptr) {
            continue;
        }
        Deliver(s, pcm, samples);
    }
}

// Takes the task's lock, so a call from another thread waits for a running tick, and the old tap
// is not called from later ticks. The tap itself runs with the lock held and delays the output of
// the remaining sites while it works.
extern "C" void AudDecSetOutTap(AudDecOutTapFunc tap)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_tap = tap;
}
