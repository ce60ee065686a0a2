// The automixer's test rig: the configuration read from a test file, the engine's frame queues,
// the real AUDAM task on the bus with the control, manager, switch and voice-processing tasks as
// recording tasks, and frames posted to the automixer's input queues as the input and
// voice-processing tasks post them.
#ifndef AM_TEST_RIG_H
#define AM_TEST_RIG_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_msg_ids.h"
#include "audio_swh.h"
#include "audm_xml_cfg.h"
#include "aud_msg_cpus.h"
#include "audm_codec_blocks.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "aud_engine_msg.h"
#include "auds_aimix.h"
#include "auds_automixer.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "engine_task_sched.h"
#include "xml_env.h"

namespace amtest {

using audtest::Received;
using audtest::RecordingTask;

template <typename P>
bool WaitFor(P pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One CPU that runs the voice-processing task and the automixer.
inline std::string Config(const std::string &extra)
{
    return "<audiocfg><device><terminaltype>0</terminaltype><localcpu>0x1</localcpu><mastercpu>0x1</mastercpu>"
           "<codeccpu>0x1</codeccpu><cpu>1</cpu><slavenum>1</slavenum><sclient>1</sclient></device>"
           "<cpu0 id=\"0x1\"><masterctrl>1</masterctrl><slavectrl>1</slavectrl><maec>1</maec><am>1</am></cpu0>" +
           extra + "</audiocfg>";
}

inline AcmQueMgr *Q()
{
    return AudGetSysQueMgr();
}

inline void ClearAll()
{
    for (uint32_t id = 0; id < AUDS_QUE_NUM; ++id) {
        const AcmQueDesc &d = AudsGetQueTable()[id];
        if (d.isPool == 0u) {
            (void)AcmQueClear(Q(), id, __FILE__, __LINE__);
        }
    }
}

// Posts one planar frame of channels x samples into queue from the 8 ms pool.
inline void PostFrame(uint32_t queue, const std::vector<int16_t> &pcm, uint32_t channels, uint32_t samples)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Q(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    node->channels = channels;
    node->samples = samples;
    std::memcpy(AcmQueNodePayload(node), pcm.data(), pcm.size() * 2u);
    ASSERT_EQ(AcmQuePost(Q(), node, queue), ACM_QUE_OK);
}

// Takes the next frame of queue: its channels x samples, empty when the queue is empty.
inline std::vector<int16_t> TakeFrame(uint32_t queue, uint32_t *channels = nullptr)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Q(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return {};
    }
    const auto *p = static_cast<const int16_t *>(AcmQueNodePayload(node));
    std::vector<int16_t> out(p, p + node->channels * node->samples);
    if (channels != nullptr) {
        *channels = node->channels;
    }
    (void)AcmQueReturn(Q(), node, __FILE__, __LINE__);
    return out;
}

inline uint32_t Waiting(uint32_t queue)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    return AcmQueGetNodeNum(Q(), queue, &err);
}

// Residual of the best-fitting 1 kHz sine: the SNR of a decoded tone in dB.
inline double ToneSnr(const std::vector<double> &x, double rate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = std::sin(2 * M_PI * 1000.0 * i / rate), c = std::cos(2 * M_PI * 1000.0 * i / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double sig = 0, err = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double fit = a * std::sin(2 * M_PI * 1000.0 * i / rate) + b * std::cos(2 * M_PI * 1000.0 * i / rate);
        sig += fit * fit;
        err += (x[i] - fit) * (x[i] - fit);
    }
    return 10.0 * std::log10(sig / err);
}

// The AGC's own level measure: per 384-sample frame the largest value of a peak follower
// (coefficient 6554/32768), averaged over three frames; the 95th percentile of that level after the
// first two seconds, on the frames where the input is active.
inline double TrackedPeak(const std::vector<int16_t> &s, const std::vector<int16_t> &gate)
{
    const size_t frames = std::min(s.size(), gate.size()) / 384;
    double env = 0, h1 = 0, h2 = 0, loudest = 0;
    std::vector<double> active;
    std::vector<double> gateMean(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (size_t i = 0; i < 384; ++i) sum += std::abs(static_cast<double>(gate[f * 384 + i]));
        gateMean[f] = sum / 384;
        loudest = std::max(loudest, gateMean[f]);
    }
    for (size_t f = 0; f < frames; ++f) {
        double mx = 0;
        for (size_t i = 0; i < 384; ++i) {
            env = (env * (32768 - 6554) + std::abs(static_cast<double>(s[f * 384 + i])) * 6554) / 32768;
            mx = std::max(mx, env);
        }
        const double level = (mx + h1 + h2) / 3;
        h2 = h1;
        h1 = mx;
        if (f >= 250 && gateMean[f] > loudest / 10) {
            active.push_back(level);
        }
    }
    if (active.empty()) {
        return 0.0;
    }
    const size_t k = active.size() * 95 / 100;
    std::nth_element(active.begin(), active.begin() + k, active.end());
    return active[k];
}

// The payload of an RTP packet: after the fixed header, the CSRCs and an extension.
inline bool RtpPayload(const uint8_t *p, size_t n, size_t *off)
{
    if (n < 12u) {
        return false;
    }
    size_t o = 12u + 4u * (p[0] & 0x0fu);
    if ((p[0] & 0x10u) != 0u) {
        if (n < o + 4u) {
            return false;
        }
        o += 4u + 4u * ((static_cast<size_t>(p[o + 2]) << 8) | p[o + 3]);
    }
    *off = o;
    return o < n;
}

// The RTP packet of an encoder-stream message the switch task got (its length word at 4, the
// packet at 8) and the offset of its payload; false for another message or a bad packet.
inline bool SwhEncPacket(const Received &r, const uint8_t **pkt, uint32_t *len, size_t *off)
{
    if (r.msg.uwMsgID != AUDS_MSG_ENC_STREAM || r.data.size() < 8u + 12u) {
        return false;
    }
    std::memcpy(len, r.data.data() + 4, 4);
    *pkt = r.data.data() + 8;
    return r.data.size() >= 8u + *len && RtpPayload(*pkt, *len, off);
}

// The engine's configuration of the share's road: the automixer mixes the shared-content port
// into the stream of encoder site 1.
inline constexpr char kShareToSite1Config[] =
    "<audiocfg><device><sclient>1</sclient></device><aimix><aimix_port>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_SHARE\" queid=\"Q_ESHARE_AI_MIX_F\" port_name=\"share\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "</aimix_port><aimix_map>"
    "<outport id=\"AUDIO_OUTPORT_STREAM2\" port_name=\"site1\" stream=\"true\"/>"
    "</aimix_map></aimix></audiocfg>";

// The audio folder of dir with the input HAL's and the engine's configuration, read.
inline void ReadEngineDir(const vyra::test::TempDir &dir, const char *halConfig, const char *engineConfig)
{
    ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ai.xml") << halConfig;
    std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << engineConfig;
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
}

// One frame timer from task src; returns once the automixer counted the frame (mixing and
// encoding included).
inline void RunFrame(uint32_t src)
{
    const uint32_t before = AudAMGetCtx()->ulAMProCnt.load();
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AM_PRO_DATA_TIMER;
    ASSERT_EQ(AudsTransferMsg(src, TASKIDX_AUDAM, &m, 0u), 0u);
    ASSERT_TRUE(WaitFor([&] { return AudAMGetCtx()->ulAMProCnt.load() > before; }));
}

// One frame of the voice-processing task: its processed microphone frame (mono), then the frame
// timer.
inline void MicFrame(const int16_t *pcm, uint32_t samples)
{
    PostFrame(Q_APA_OUT_F, std::vector<int16_t>(pcm, pcm + samples), 1, samples);
    RunFrame(TASKIDX_AUDMAEC);
}

// The engine's frame queues and one CPU (cpus lists it) that is the codec and voice-processing
// CPU, for the roads that run real tasks.
inline void OneCpuRig(uint32_t (*cpus)(uint32_t *ids, uint32_t max))
{
    if (AudGetSysQueMgr() == nullptr) {
        ASSERT_EQ(AudsInitSysQue(), 0u);
    }
    AudMsgCpuReaders readers = {};
    readers.configCpus = cpus;
    AudMsgUpdateCpuReaders(&readers);
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].store(1u);
}

// Registers the engine task name with handler and runs entry on *thread, at the scheduling the
// engine gives that task, until the task marks itself initialised.
inline void StartEngineTask(const char *name, uint32_t index, int (*handler)(TagMsgBlock *),
                            int (*entry)(OsTaskInfo *), std::thread *thread)
{
    ASSERT_EQ(OsMsgRegTask(name, 4096, handler), 0u);
    AudsGetTaskInfo()->isInit[index].store(0u);
    *thread = std::thread([name, entry] {
        audtest::RunAsEngineTask(name);
        (void)entry(nullptr);
    });
    ASSERT_TRUE(WaitFor([index] { return AudsGetTaskInfo()->isInit[index].load() != 0u; }));
}

// Encoder site `site` added through the automixer with one channel of the codec, its stream
// started, until the site is in use.
inline void OpenEncoderSite(uint32_t site, uint32_t protocol, uint32_t rateIdx, uint32_t payloadType, uint32_t kbps)
{
    AudsCodecStreamInfo info = {AUDS_CODEC_ENC_PORT_BASE + site, site};
    (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 1u);
    AudmAddEncoderMsg add = {};
    add.siteIndex = site;
    add.open = 1;
    add.payloadType = payloadType;
    add.encProtocol = protocol;
    add.sampleRateIdx = rateIdx;
    add.channels = 1;
    add.bitRate = kbps;
    add.fecPt = 99;
    add.redPt = 101;
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_ADD_ENCODER;
    m.sdwParam1 = reinterpret_cast<intptr_t>(&add);
    m.sdwParam2 = sizeof(add);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, 1u), 0u);
    m = {};
    m.uwMsgID = AUD_MSG_OUT_STREAM_START;
    m.sdwParam1 = static_cast<intptr_t>(AUDS_CODEC_ENC_PORT_BASE + site);
    m.sdwParam2 = 1;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, 0u), 0u);
    ASSERT_TRUE(WaitFor([site] { return AudEncSiteInUse(site) != 0u; }));
}

// The site deleted again, until it is no longer in use.
inline void CloseEncoderSite(uint32_t site)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_DEL_ENCODER;
    m.sdwParam1 = static_cast<intptr_t>(site);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, 0u), 0u);
    ASSERT_TRUE(WaitFor([site] { return AudEncSiteInUse(site) == 0u; }));
}

// Messages of one id that a recording task got until n arrived (the others are dropped).
inline std::vector<Received> MessagesOf(RecordingTask &t, uint16_t id, size_t n)
{
    std::vector<Received> out;
    while (out.size() < n && t.WaitCount(1)) {
        for (Received &r : t.Take()) {
            if (r.msg.uwMsgID == id) {
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

// The messages of one id a recording task got so far.
inline std::vector<Received> DrainOf(RecordingTask &t, uint16_t id)
{
    std::vector<Received> out;
    for (Received &r : t.Take()) {
        if (r.msg.uwMsgID == id) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

class AmRig : public ::testing::Test {
protected:
    void LoadConfig(const std::string &extra)
    {
        ASSERT_EQ(audtest::ReadXmlText(dir_, Config(extra)), 0);
        if (AudGetSysQueMgr() == nullptr) {
            ASSERT_EQ(AudsInitSysQue(), 0u);
        }
        ClearAll();
    }
    void SetUp() override
    {
        for (RecordingTask *t : {&ctrl_, &mctrl_, &swh_, &maec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        audtest::ClearLog();
    }
    void TearDown() override
    {
        StopAm();
        AudAMSetInitHook(nullptr);
        if (AudGetSysQueMgr() != nullptr) {
            ClearAll();
        }
    }
    void StartAm()
    {
        ASSERT_EQ(OsMsgRegTask("AUDAM", 1024, AudAMMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].store(0u);
        am_ = std::thread([] { (void)AudAMTaskEntry(nullptr); });
        ASSERT_TRUE(WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].load() != 0u; }));
    }
    void StopAm()
    {
        if (am_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
            am_.join();
        }
    }
    // A message to the automixer from task src, then a frame-timer round trip so that it was
    // handled when this returns (the automixer handles its messages in order).
    static uint32_t ToAm(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDAM, &m, isData);
    }
    static uint32_t Ctrl(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        return ToAm(TASKIDX_AUDCTRL, id, p1, p2);
    }
    // Runs one frame and waits until the automixer counted it.
    static void Frame(uint32_t src = TASKIDX_AUDAI) { RunFrame(src); }
    static std::vector<Received> Of(RecordingTask &t, uint16_t id, size_t n) { return MessagesOf(t, id, n); }
    static std::vector<Received> Drain(RecordingTask &t, uint16_t id) { return DrainOf(t, id); }

    vyra::test::TempDir dir_;
    RecordingTask ctrl_{"AUDCTRL", 2048};
    RecordingTask mctrl_{"AUDMCTRL", 2048};
    RecordingTask swh_{"AUDSWH", 2048};
    RecordingTask maec_{"AUDMAEC", 2048};
    std::thread am_;
};

}  // namespace amtest

#endif
