// The ultrasonic code through the real HALs on a private sound server: the ultrasound task's
// period mixed by AUDAO into the output HAL's 48 kHz speaker reads and played into a null sink
// (recorded by parec and decoded); a sink's monitor recorded by the input HAL as the ultrasound
// microphone, through AUDAI's intake to the ultrasound task's report; and both in one engine.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_pcm_dev.h"
#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "aud_msg_ids.h"
#include "audm_ctrl.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_monitor.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "ultra_code_internal.h"
#include "ultra_test_support.h"
#include "ultra_code.h"
#include "vyra_audio_monitor.h"
#include "vyra_os_msg.h"
#include "vyra_test_exec.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

constexpr uint32_t kUltraPort = AUDS_MONIT_IN_PORT_BASE + 1u;  // the ultrasound microphone's input device
constexpr uint32_t kUltraMicPcm = 22u;  // the input HAL's device of the ultrasound microphone
// How long a scan is given to report, and so how long the sounds it listens to play: a busy
// machine holds the microphone's road and the detector back for seconds, and a code that had
// stopped meanwhile would be judged on how far they got, not on whether they hear it.
constexpr uint32_t kReportWaitSeconds = 60u;
// How long the players' sounds last: past the wait, so that a scan that heard nothing can still
// ask the server's own recorder whether the code is on the air.
constexpr uint32_t kPlaySeconds = kReportWaitSeconds + 30u;

// What the detector was given during a scan, seen through the task's window hook: how many
// windows it read, how many held a code, and the last one that held none. A scan that hears
// nothing then says whether the code's signal reached the detector at all and whether the window
// it read was one unbroken stretch of the repeated period.
struct WindowProbe {
    std::mutex mu;
    uint32_t read = 0;
    uint32_t decoded = 0;
    std::vector<int16_t> lastFailed;
};
WindowProbe g_probe;

void OnWindow(const int16_t *window, int32_t samples, int32_t result)
{
    std::lock_guard<std::mutex> lock(g_probe.mu);
    ++g_probe.read;
    if (result == 0) {
        ++g_probe.decoded;
    } else {
        g_probe.lastFailed.assign(window, window + samples);
    }
}

void ResetProbe()
{
    std::lock_guard<std::mutex> lock(g_probe.mu);
    g_probe.read = 0;
    g_probe.decoded = 0;
    g_probe.lastFailed.clear();
}

std::vector<float> HighPassed(const int16_t *pcm, size_t n, double scale)
{
    std::vector<float> in(n), out(n);
    for (size_t i = 0; i < n; ++i) {
        in[i] = static_cast<float>(pcm[i] * scale / 32768.0);
    }
    UltraHighPass(in.data(), out.data(), static_cast<int32_t>(n));
    return out;
}

// The normalised correlation of len samples of x from at against the circular reference from off,
// of every step-th sample.
double Match(const std::vector<float> &x, size_t at, const std::vector<float> &ref, size_t off, size_t len,
             size_t step = 1)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i < len; i += step) {
        const double a = x[at + i], b = ref[(off + i) % ref.size()];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The place of the period that span samples of x from at match best. The code's tones come back
// at several places of the period, so that one frame matches elsewhere as well as at its own
// place: the whole span tells them apart, looked at first in every fourth sample at every place,
// then in full at the best few.
size_t BestPlace(const std::vector<float> &x, size_t at, const std::vector<float> &ref, size_t span, double *score)
{
    constexpr size_t kCandidates = 16;
    std::vector<std::pair<double, size_t>> top;
    for (size_t off = 0; off < ref.size(); ++off) {
        top.emplace_back(Match(x, at, ref, off, span, 4), off);
        if (top.size() > 4 * kCandidates) {
            std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(kCandidates), top.end(), std::greater<>());
            top.resize(kCandidates);
        }
    }
    const size_t kept = std::min(kCandidates, top.size());
    std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(kept), top.end(), std::greater<>());
    top.resize(kept);
    size_t best = 0;
    *score = -2.0;
    for (const auto &c : top) {
        const double m = Match(x, at, ref, c.second, span);
        if (m > *score) {
            *score = m;
            best = c.second;
        }
    }
    return best;
}

// The first channel of a sink's monitor, frames sample frames of it recorded by the server's own
// recorder into file (fewer when the recording ended early); the command's result into rc.
std::vector<int16_t> RecordMonitor(const std::string &file, const std::string &sink, uint32_t channels,
                                   size_t frames, int *rc)
{
    *rc = vyra::test::PulseServer::Run("timeout 60 parec --raw --format=s16le --rate=48000 --channels=" +
                                       std::to_string(channels) + " --device=" + sink + ".monitor | head -c " +
                                       std::to_string(frames * 2u * channels) + " > " + file);
    const std::string bytes = vyra::test::ReadFile(file);
    std::vector<int16_t> first;
    for (size_t at = 0; at + 2u * channels <= bytes.size(); at += 2u * channels) {
        int16_t v = 0;
        std::memcpy(&v, &bytes[at], 2u);
        first.push_back(v);
    }
    return first;
}

// A window the detector read without a code, against the period as it was played (the 16-bit
// period times scale): the level of the code's band, each band's tones over the band's median
// (the detector wants kBandPresentMargin), and where the window leaves the period (a stretch
// missing or repeated moves the period's position; a silent stretch is the server's hole).
std::string DescribeWindow(const std::vector<int16_t> &window, const std::vector<int16_t> &period, double scale)
{
    constexpr size_t kChunk = 480, kSkip = 480;  // a frame; the filter's start from rest skipped
    const std::vector<float> w = HighPassed(window.data(), window.size(), 1.0);
    // The reference is the period filtered as it repeats: filtered twice over, the second pass kept.
    std::vector<int16_t> twice(period);
    twice.insert(twice.end(), period.begin(), period.end());
    std::vector<float> ref = HighPassed(twice.data(), twice.size(), scale);
    ref.erase(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(period.size()));
    double ew = 0.0, er = 0.0;
    for (size_t i = kSkip; i < w.size(); ++i) {
        ew += double(w[i]) * w[i];
    }
    for (float v : ref) {
        er += double(v) * v;
    }
    ew /= double(w.size() - kSkip);
    er /= double(ref.size());
    char text[256];
    std::string out;
    std::snprintf(text, sizeof(text), "above 20 kHz at %.1f dB of the code as played", 10.0 * std::log10((ew + 1e-20) / er));
    out += text;
    uint8_t slots[ULTRA_SLOTS_SENT];
    float margins[ULTRA_SLOTS_SENT];
    int32_t sync = -1;
    if (ultra::UltraDetectSlots(window.data(), static_cast<int32_t>(window.size()), slots, &sync, margins) == 0) {
        out += "; the bands' tones over their medians";
        for (int32_t u = 0; u < ULTRA_BANDS; ++u) {
            double sum = 0.0;
            for (int32_t k = u; k < ULTRA_SLOTS; k += ULTRA_BANDS) {
                sum += margins[k];
            }
            std::snprintf(text, sizeof(text), " %.2f", sum / (ULTRA_SLOTS / ULTRA_BANDS));
            out += text;
        }
        std::snprintf(text, sizeof(text), " (%.1f wanted), sync at %d", double(ultra::kBandPresentMargin), sync);
        out += text;
    }
    // Places are told apart by longer stretches: the first by ten frames, one after a break by
    // five (fewer at the window's end).
    constexpr size_t kFirstSpan = 10 * kChunk, kAfterBreakSpan = 5 * kChunk;
    double score = 0.0;
    size_t off = BestPlace(w, kSkip, ref, std::min(kFirstSpan, w.size() - kSkip), &score);
    if (score < 0.5) {
        std::snprintf(text, sizeof(text), "; its first frames match no place of the period (best %.2f)", score);
        return out + text;
    }
    size_t silent = 0, breaks = 0;
    std::string where;
    for (size_t at = kSkip + kChunk; at + kChunk <= w.size(); at += kChunk) {
        off = (off + kChunk) % ref.size();
        double chunkEnergy = 0.0, refEnergy = 0.0;
        for (size_t i = 0; i < kChunk; ++i) {
            chunkEnergy += double(w[at + i]) * w[at + i];
            refEnergy += double(ref[(off + i) % ref.size()]) * ref[(off + i) % ref.size()];
        }
        if (refEnergy < er * kChunk * 0.05) {
            continue;  // the sync's silence: nothing to match
        }
        if (chunkEnergy < refEnergy * 0.01) {
            ++silent;
            continue;
        }
        if (Match(w, at, ref, off, kChunk) >= 0.5) {
            continue;
        }
        ++breaks;
        if (breaks > 6u) {
            continue;  // counted, not searched: enough to name the place
        }
        const size_t found = BestPlace(w, at, ref, std::min(kAfterBreakSpan, w.size() - at), &score);
        long jump = static_cast<long>(found) - static_cast<long>(off);
        if (jump > static_cast<long>(ref.size() / 2)) {
            jump -= static_cast<long>(ref.size());
        } else if (jump < -static_cast<long>(ref.size() / 2)) {
            jump += static_cast<long>(ref.size());
        }
        std::snprintf(text, sizeof(text), " at %zu: %+ld samples (match %.2f);", at, jump, score);
        where += text;
        if (score >= 0.5) {
            off = found;
        }
    }
    std::snprintf(text, sizeof(text), "; %zu silent frames, %zu breaks of the period%s", silent, breaks,
                  breaks == 0 ? " (one unbroken stretch)" : ":");
    return out + text + where;
}

// A counting signal: sample i of the stream is 1 + i mod kCountSpan, so that every sample of a
// recording names its place and no value is 0, which the sound server's silence is. A step that
// is not +1 is a break: sound lost (a step forward) or given again (a step back).
constexpr int32_t kCountSpan = 32767;
// The microphone's frame, what the intake hands on at a time.
constexpr long kMicFrameSamples = 384;

// The samples skipped from a to b (0 when b follows a; negative when sound came again).
long CountSkip(int16_t a, int16_t b)
{
    long d = (static_cast<long>(b) - a) % kCountSpan;
    d = d < 0 ? d + kCountSpan : d;
    const long skip = d - 1;
    return skip > kCountSpan / 2 ? skip - kCountSpan : skip;
}

// The breaks of a counting stream, each once: the two samples on either side of it, the second 0
// for a silence the sound server put in; the stretch before the count first comes is no break.
struct CountBreaks {
    std::map<long, std::pair<int16_t, int16_t>> at;  // place in the stream -> the two samples

    void Scan(const int16_t *v, size_t n, long base)
    {
        for (size_t i = 1; i < n; ++i) {
            if (v[i - 1] > 0 && (v[i] == 0 || CountSkip(v[i - 1], v[i]) != 0)) {
                at[base + static_cast<long>(i)] = {v[i - 1], v[i]};
            }
        }
    }
    // True when the same step (the same two samples) is among other's breaks.
    bool Has(const std::pair<int16_t, int16_t> &step) const
    {
        for (const auto &b : at) {
            if (b.second == step) {
                return true;
            }
        }
        return false;
    }
    static std::string Name(const std::pair<int16_t, int16_t> &step)
    {
        return step.second == 0 ? "silence after " + std::to_string(step.first)
                                : std::to_string(CountSkip(step.first, step.second)) + " samples skipped after " +
                                      std::to_string(step.first);
    }
};

// What the detector read of a counting stream, through the task's window hook: every window it
// read is a stretch of the stream from its hop (the windows overlap, so each break is seen in
// several and kept once).
struct CountProbe {
    std::mutex mu;
    bool open = true;
    uint32_t windows = 0;
    CountBreaks breaks;
};
CountProbe g_count;

void OnCountWindow(const int16_t *window, int32_t samples, int32_t)
{
    const long base = static_cast<long>(AudsUltraGetInfo()->hops.load()) * AUDS_ULTRA_HOP_SAMPLES;
    std::lock_guard<std::mutex> lock(g_count.mu);
    if (!g_count.open) {
        return;
    }
    ++g_count.windows;
    g_count.breaks.Scan(window, static_cast<size_t>(samples), base);
}

// A stereo speaker device whose two channels are the left speaker's low and high ports, the
// ports that carry the code.
const char kHalConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<audioconfig>
  <device_capacity>
    <device type="SOFT_SPK" holdOut="true"/>
  </device_capacity>
  <alg_capacity split="0" hdmiFarrow="0" farrowFilter="0" ve="0" spkAns="0" agc="0" spkFreqSplit="0"/>
  <outputCapability driverType="0" driverId="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" terminaltype="10">
    <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" audioType="8" defaultopen="false" mask="255" activeAoThread="true">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK" plug="true" sample="true" openpcm="true"/>
      <device>
        <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SPK_L_LOW" channel="2"
              mapUsed="true" mapEnable="true" defaultMap="true" delayQueNum="0"/>
      </device>
      <driver enable="true" driverType="0"/>
    </item>
  </outputCapability>
</audioconfig>
)";

// A pacing device that drives the input task, and the ultrasound microphone on the sound server.
const char kHalAiConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<audioconfig>
  <inputCapability terminaltype="10">
    <item pcmid="AUDIO_E_PCM_DEV_TYPEC_IN_1" audioType="6" defaultopen="true" mask="255">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device>
        <item inport="AUDIO_INPORT_TYPE_C" enable="true" toAm="false" toAo="false" channel="2" equip="AUD_INPUT_E_TYPEC_L"/>
      </device>
      <driver enable="true" driverType="0"/>
    </item>
    <item pcmid="AUDIO_E_PCM_DEV_ULTRA_MIC" audioType="8" defaultopen="false">
      <config channels="1" rate="48000" period_size="384" period_count="4" format="0"/>
      <monitor inport="AUDIO_INPORT_ULTRA_MIC" type="AUDIO_PORT_ULTRA_MIC" plug="true" sample="true" openpcm="true"/>
      <device>
        <item inport="AUDIO_INPORT_ULTRA_MIC" enable="true" toAm="false" toAo="false" channel="1" equip="AUD_INPUT_E_ULTRA_MIC"/>
      </device>
    </item>
  </inputCapability>
</audioconfig>
)";

// The engine's processors as on the client: one runs every task, the ultrasound task among them,
// so that the input step sends the ultrasound detector what it sends on the client.
const char kEngineConfig[] = R"(<audiocfg>
  <device><localcpu>0x1</localcpu><mastercpu>0x1</mastercpu><codeccpu>0x1</codeccpu><cpu>1</cpu></device>
  <cpu0 id="0x1"><ai>1</ai><ultraSound>1</ultraSound></cpu0>
</audiocfg>
)";

AudMonitEventInfo DeviceEvent(uint32_t portType, uint32_t direct, uint32_t channels, const char *name)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = portType;
    e.direct = direct;
    e.insert = 1;
    e.hasRate = 1;
    e.pcmConfig.direct = direct;
    e.pcmConfig.channels = channels;
    e.pcmConfig.rate = 48000;
    e.pcmConfig.period_size = 384;
    e.pcmConfig.period_count = 4;
    for (size_t i = 0; name[i] != '\0'; ++i) {
        e.pcmConfig.addr[i] = static_cast<AudWChar>(name[i]);
        e.pcmConfig.name[i] = name[i];
    }
    return e;
}

uint32_t OneCpu(uint32_t *ids, uint32_t max)
{
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0u;
    return 1u;
}

uint32_t ToTask(uint32_t dst, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0u)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, dst, &m, isData);
}

// One engine on a private sound server: the ultrasound task and, as a test asks, AUDAO with the
// real output HAL and AUDAI with the real input HAL. Everything started ends on every way out of
// the test, a failed assertion included.
struct Rig {
    explicit Rig(const std::vector<std::string> &modules) : pulse(modules) {}
    ~Rig()
    {
        for (pid_t &p : players) {
            vyra::test::EndChild(&p);
        }
        if (aoCmd != nullptr) {
            (void)aoCmd(1u, nullptr);
        }
        for (auto *t : {&aoTask, &aiTask, &monitTask, &ultra}) {
            if (t->joinable()) {
                (void)OsMsgUnregTask(nullptr, 0,
                                     t == &aoTask    ? "AUDAO"
                                     : t == &aiTask  ? "AUDAI"
                                     : t == &monitTask ? "AUDMONIT"
                                                     : "AUDULTRASOUND");
                t->join();  // a HAL is stopped on its task's way out
            }
        }
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        for (void *l : {aiLib, aoLib}) {
            if (l != nullptr) {
                dlclose(l);
            }
        }
        AudsUltraSetWindowHook(nullptr);
        AudsUltraGetInfo()->scanActive.store(0u);
        // The engine's queues outlive the rig: frames the detector had not taken yet would be the
        // first sound the next rig's detector read.
        if (AudGetSysQueMgr() != nullptr) {
            (void)AcmQueClear(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, __FILE__, __LINE__);
        }
        AudAoResetForTest();
        AudAiResetForTest();
        AudsUltraReset();
        AudmDevCapsClear();
    }

    // The configuration folder, the queues and the ultrasound task; the HALs opened by name.
    void Start(bool withAi, bool withAo, bool realMonitor = false)
    {
        ASSERT_TRUE(pulse.ready());
        ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
        if (withAo) {
            std::ofstream(dir.path() + "/audio/vyra_audio_hal_ao.xml") << kHalConfig;
        }
        if (withAi) {
            std::ofstream(dir.path() + "/audio/vyra_audio_hal_ai.xml") << kHalAiConfig;
        }
        std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << kEngineConfig;
        ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudMsgCpuReaders readers = {};
        readers.configCpus = OneCpu;
        AudMsgUpdateCpuReaders(&readers);
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudAoResetForTest();
        AudAiResetForTest();
        AudsUltraReset();
        if (withAi) {
            aiLib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(aiLib, nullptr) << dlerror();
        }
        if (withAo) {
            aoLib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(aoLib, nullptr) << dlerror();
        }
        void *pair[2] = {aiLib, aoLib};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        for (audtest::RecordingTask *t : {&ctrl, &mctrl, &dec, &am}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        if (realMonitor) {
            // The device monitor task itself, with the microphone in its capacity table.
            audtest::AddUltraMicCapacity(kUltraPort);
            ASSERT_EQ(OsMsgRegTask("AUDMONIT", 1024, AudMonitorMsgHandler), 0u);
            monitTask = std::thread([] { (void)AudMonitorTaskEntry(nullptr); });
        } else {
            monit.emplace("AUDMONIT", 4096);
            ASSERT_EQ(monit->RegResult(), 0u);
            monit->Start();
        }
        ResetProbe();
        AudsUltraSetWindowHook(OnWindow);
        ASSERT_EQ(OsMsgRegTask("AUDULTRASOUND", 1024, AudUltraSoundMsgHandler), 0u);
        ultra = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
        if (withAi) {
            StartInput();
        }
        if (withAo && !::testing::Test::HasFatalFailure()) {
            StartOutput();
        }
    }
    // The input task, started on the terminal type with the pacing device and the microphone's port.
    void StartInput()
    {
        ASSERT_EQ(OsMsgRegTask("AUDAI", 4096, AudAIMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].store(0u);
        aiTask = std::thread([] { (void)AudAITaskEntry(nullptr); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].load() != 0u; }, 30000));
        ASSERT_EQ(ToTask(TASKIDX_AUDAI, 1004u, 10), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudAiGetInputInfoTable()[60].bUsed.load() == 1u; }, 30000))
            << "the microphone's port is not in use";
    }
    // The output task: the control task's start-up messages (processor resources, working format,
    // terminal type, which starts the HAL), then the speaker device plugged on the sink.
    void StartOutput()
    {
        auto cmd = reinterpret_cast<uint32_t (*)(uint32_t, void *)>(dlsym(aoLib, "AoAdaptCmdControl"));
        ASSERT_NE(cmd, nullptr);
        ASSERT_EQ(OsMsgRegTask("AUDAO", 4096, AudAOMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
        aoTask = std::thread([] { (void)AudAOTaskEntry(nullptr); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() != 0u; }, 30000));
        static uint32_t cpu[6] = {0u, 0u, 0u, 1u, 1u, 1u};
        ASSERT_EQ(ToTask(TASKIDX_AUDAO, 2864u, reinterpret_cast<intptr_t>(cpu), sizeof(cpu), 1u), 0u);
        ASSERT_EQ(ToTask(TASKIDX_AUDAO, 1011u, 5), 0u);
        ASSERT_EQ(ToTask(TASKIDX_AUDAO, 1004u, 10), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetRcvGain() == 8192; }, 30000)) << "no start-up";
        aoCmd = cmd;
        AudMonitEventInfo plug = DeviceEvent(23u, AUD_PCM_DIRECT_OUT, 2u, "ultra");
        ASSERT_EQ(cmd(45u, &plug), 0xF100u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetProcTimes() >= 50u; }, 30000));
    }
    // The microphone's device record reaches the HAL through the input task; then a scan: the
    // manager's activation through the device monitor task when it runs, else as it would note it.
    void PlugMicrophone(const char *source)
    {
        AudMonitEventInfo plug = DeviceEvent(26u, AUD_PCM_DIRECT_IN, 1u, source);
        scanStart = std::chrono::steady_clock::now();
        AudsAiCmdMonitEvent(&plug);
        if (monitTask.joinable()) {
            AudSerMsg m = {};
            m.uwMsgID = AUD_MSG_ACTIVATE_DEVICE;
            m.sdwParam1 = static_cast<intptr_t>(kUltraPort);
            m.sdwParam2 = 1;
            ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMONIT, &m, 0u), 0u);
            if (!vyra::test::WaitFor([] { return AudsUltraGetInfo()->scanActive.load() != 0u; }, 30000)) {
                for (const audtest::LogLine &l : audtest::LogLines()) {
                    ADD_FAILURE() << l.text;
                }
                FAIL() << "the device monitor did not activate the microphone";
            }
        } else {
            AudsUltraNoteActivation(0u, 1u);
        }
    }
    // The control call's code block (switch, 9-byte text, six zero bytes), then the send switch.
    static void SetCode(const char *code)
    {
        std::vector<uint8_t> block(AUDS_ULTRA_PROJECTION_INFO_LEN, 0u);
        block[0] = 1u;
        std::memcpy(block.data() + 1, code, std::strlen(code) + 1u);
        ASSERT_EQ(ToTask(TASKIDX_AUDULTRASOUND, AUD_MSG_SET_ULTRA_PROJECTION_INFO,
                         reinterpret_cast<intptr_t>(block.data()), AUDS_ULTRA_PROJECTION_INFO_LEN, 1u),
                  0u);
        ASSERT_EQ(ToTask(TASKIDX_AUDULTRASOUND, AUD_MSG_SET_ULTRASOUND_SEND, 1), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoIsUltraSending() == 1; }, 30000));
    }
    // A tool of the sound server started as a user's application would be, its standard output
    // into out (when named) and its standard error into err; the rig ends it when it has not
    // ended before.
    void Spawn(const std::vector<std::string> &args, const std::string &out, const std::string &err)
    {
        // Laid out before the fork: the child only opens, duplicates and execs.
        vyra::test::ExecList argv(args);
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = out.empty() ? -1 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (o >= 0) {
                dup2(o, 1);
            }
            if (e >= 0) {
                dup2(e, 2);
            }
            execve(argv.front(), argv.data(), environ);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        players.push_back(pid);
        // It stands for a user's application, whose sound thread a desktop runs at real-time
        // priority: starved by a loaded machine, a player would leave its silence in the sink.
        vyra::test::RealTimeSoundClient(pid);
    }
    // A mono 48 kHz raw file played into a sink by its own stream; the player tells of every
    // underrun of its stream (the server played its silence) in its log, player-N.log.
    void Play(const std::string &file, const char *sink)
    {
        playerLogs.push_back(dir.path() + "/player-" + std::to_string(playerLogs.size()) + ".log");
        Spawn({"/usr/bin/pacat", "-v", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
               std::string("--device=") + sink, file},
              "", playerLogs.back());
    }
    // Underruns of the players' streams so far (each one a stretch the sink played without them),
    // and the record streams' data the server could not queue for a reader that did not take it.
    std::string ServerAccount() const
    {
        size_t underruns = 0;
        for (const std::string &file : playerLogs) {
            const std::string log = vyra::test::ReadFile(file);
            for (size_t at = log.find("Stream underrun"); at != std::string::npos; at = log.find("Stream underrun", at + 1)) {
                ++underruns;
            }
        }
        const std::string server = vyra::test::ReadFile(pulse.dir() + "/pulse.log");
        size_t dropped = 0;
        for (size_t at = server.find("Failed to push data"); at != std::string::npos;
             at = server.find("Failed to push data", at + 1)) {
            ++dropped;
        }
        return std::to_string(underruns) + " underruns of the players' streams, " + std::to_string(dropped) +
               " pieces of recorded sound the server could not queue for its readers";
    }
    // White noise made by sox, longer than a scan is given.
    std::string Noise(const char *vol)
    {
        const std::string noise = dir.path() + "/noise.raw";
        EXPECT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 -e signed-integer -t raw " + noise + " synth " +
                               std::to_string(kPlaySeconds) + " whitenoise vol " + vol + " 2>/dev/null")
                                  .c_str()),
                  0);
        return noise;
    }
    // The engine manager's projection code reports until n arrived (or the wait ends).
    std::vector<std::string> Reports(size_t n)
    {
        (void)vyra::test::WaitFor(
            [&] {
                for (const audtest::Received &r : mctrl.Take()) {
                    if (r.msg.uwMsgID == AUDS_MSG_PROJECTION_CODE_FIND) {
                        EXPECT_EQ(r.data.size(), static_cast<size_t>(ULTRA_CODE_SIZE));
                        reports.emplace_back(reinterpret_cast<const char *>(r.data.data()),
                                             strnlen(reinterpret_cast<const char *>(r.data.data()), r.data.size()));
                    }
                }
                return static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
                                                         [](const std::string &c) { return !c.empty(); })) >= n;
            },
            kReportWaitSeconds * 1000);
        AcmQueStatus q = {};
        (void)AcmQueGetStatus(AudGetSysQueMgr(), &q, Q_AI_TO_ULTRA_MIC_F);
        const uint32_t taken = AudsUltraGetInfo()->framesTaken.load();
        printf("%u frames taken from the microphone's queue (%u refused as full), %zu reports\n", taken,
               q.postFailures, reports.size());
        // The sound the detector's hops moved through (a first window, then a hop each) against the
        // clock since the microphone was plugged: a share well below the clock's is sound the
        // microphone's road lost without a word, or still holds.
        const uint32_t hops = AudsUltraGetInfo()->hops.load();
        const double heardSeconds =
            hops == 0u ? 0.0 : (ULTRA_PERIOD_SAMPLES + (hops - 1.0) * AUDS_ULTRA_HOP_SAMPLES) / ULTRA_SAMPLE_RATE;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count();
        printf("%u hops: %.1f s of sound through the detector in the %.1f s since the microphone was plugged\n",
               hops, heardSeconds, seconds);
        // A capture that fell behind says so in the log: its last word, for a report that did not come.
        std::string lost = "none";
        for (const audtest::LogLine &l : audtest::LogLines()) {
            if (l.text.find("of the capture dropped so far") != std::string::npos) {
                lost = l.text;
            }
        }
        printf("the microphone's capture lost: %s\n", lost.c_str());
        // Frames the engine's intake could not hand on (a full queue, a pool run dry): its last word.
        std::string intake = "none";
        for (const audtest::LogLine &l : audtest::LogLines()) {
            if (l.text.find("frame lost:") != std::string::npos) {
                intake = l.text;
            }
        }
        printf("the intake lost: %s\n", intake.c_str());
        return reports;
    }
    // What a scan may report: the code, again and again; an empty code only once the code was heard
    // and then 100 hops went by without a decode, which a sound server starved by a loaded machine
    // can cause. Another code is never reported.
    static size_t ExpectOnlyTheCode(const std::vector<std::string> &reports, const std::string &code)
    {
        size_t heard = 0, gone = 0;
        for (const std::string &c : reports) {
            if (c.empty()) {
                EXPECT_GT(heard, 0u) << "a code-gone report before the code was heard";
                ++gone;
            } else {
                EXPECT_EQ(c, code);
                ++heard;
            }
        }
        printf("%zu reports of the code, %zu of the code gone\n", heard, gone);
        EXPECT_GE(heard, 1u);
        return heard;
    }
    // The microphone's reads in the input HAL against the frames the intake was given: a read
    // that blocked past 29 999 us is not delivered, and a reader held off past the server's
    // backlog loses what the server could not keep, neither with a word in the log. The device
    // thread writes these counters; they are read once, as they stand.
    void ExplainCapture()
    {
        auto get = aiLib == nullptr ? nullptr
                                    : reinterpret_cast<AudPcmDevInfo *(*)(uint32_t)>(dlsym(aiLib, "AudHalAiGetPcmDev"));
        AudPcmDevInfo *d = get == nullptr ? nullptr : get(kUltraMicPcm);
        if (d == nullptr) {
            return;
        }
        AcmQueStatus q = {};
        (void)AcmQueGetStatus(AudGetSysQueMgr(), &q, Q_AI_TO_ULTRA_MIC_F);
        uint32_t err = ACM_QUE_ERR_UNSET;
        const uint32_t waiting = AcmQueGetNodeNum(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, &err);
        printf("the microphone's reads: %u that returned, the longest blocked %u us, the longest between two %u us "
               "(%u and %u past %u us); frames given to the intake: %u (%u taken, %u refused, %u waiting)\n",
               __atomic_load_n(&d->runTimes, __ATOMIC_RELAXED), __atomic_load_n(&d->pcmMaxBlockTime, __ATOMIC_RELAXED),
               __atomic_load_n(&d->pcmMaxCallTime, __ATOMIC_RELAXED), __atomic_load_n(&d->blockTimeOut, __ATOMIC_RELAXED),
               __atomic_load_n(&d->callTimeOut, __ATOMIC_RELAXED), __atomic_load_n(&d->halBlockMaxTime, __ATOMIC_RELAXED),
               AudsUltraGetInfo()->framesTaken.load() + q.postFailures + waiting, AudsUltraGetInfo()->framesTaken.load(),
               q.postFailures, waiting);
        printf("frames the input HAL held back (their read blocked too long): %ld at most\n", HeldBackByTheHal());
    }
    // The frames the input HAL held back because their read blocked past its delivery limit, as
    // its log counts them: the first and then one in a hundred, so up to 99 more since its last
    // line.
    static long HeldBackByTheHal()
    {
        long counted = 0;
        for (const audtest::LogLine &l : audtest::LogLines()) {
            const size_t at = l.text.find("frame not delivered");
            const size_t past = at == std::string::npos ? at : l.text.rfind(" us, ");
            if (past != std::string::npos && past > at) {
                counted = std::max(counted, std::atol(l.text.c_str() + past + 5));
            }
        }
        return counted == 0 ? 0 : counted + 99;
    }
    // A scan that heard nothing names the place: what the detector read (the last window without
    // a code against the period as played, 16-bit period times scale), then whether the sink
    // carries the code now, from the server's own recorder.
    void Explain(const std::vector<int16_t> &period, double scale, const std::string &sink, uint32_t channels)
    {
        {
            std::lock_guard<std::mutex> lock(g_probe.mu);
            printf("the detector read %u windows, %u with a code\n", g_probe.read, g_probe.decoded);
            if (!g_probe.lastFailed.empty()) {
                printf("the last window without a code: %s\n", DescribeWindow(g_probe.lastFailed, period, scale).c_str());
            }
        }
        ExplainCapture();
        printf("the sound server: %s\n", ServerAccount().c_str());
        int rc = 0;
        const std::vector<int16_t> first = RecordMonitor(dir.path() + "/explain.raw", sink, channels, 96000u, &rc);
        size_t windows = 0, decoded = 0;
        for (size_t at = 4800u; at + ULTRA_PERIOD_SAMPLES <= first.size(); at += 9600u) {
            char c[ULTRA_CODE_SIZE] = {};
            ++windows;
            decoded += UltraCodeDetect(first.data() + at, ULTRA_PERIOD_SAMPLES, c, ULTRA_CODE_SIZE) == 0 ? 1u : 0u;
        }
        printf("the sink's monitor recorded by the server's own recorder: %zu of %zu windows decode\n", decoded,
               windows);
        if (first.size() >= ULTRA_PERIOD_SAMPLES + 4800u) {
            const std::vector<int16_t> w(first.begin() + 4800, first.begin() + 4800 + ULTRA_PERIOD_SAMPLES);
            printf("one of them: %s\n", DescribeWindow(w, period, scale).c_str());
        }
    }

    vyra::test::PulseServer pulse;
    vyra::test::TempDir dir;
    audtest::RecordingTask ctrl{"AUDCTRL", 4096}, mctrl{"AUDMCTRL", 4096}, dec{"AUDDEC", 4096}, am{"AUDAM", 4096};
    std::optional<audtest::RecordingTask> monit;
    void *aiLib = nullptr;
    void *aoLib = nullptr;
    uint32_t (*aoCmd)(uint32_t, void *) = nullptr;
    std::thread ultra, aiTask, aoTask, monitTask;
    std::vector<pid_t> players;
    std::vector<std::string> playerLogs;
    std::vector<std::string> reports;
    std::chrono::steady_clock::time_point scanStart = std::chrono::steady_clock::now();
};

// The send path: every window of the sink's recorded monitor decodes to the code set on the task.
TEST(UltraPulse, ACodeSetOnTheTaskIsRecordedFromTheSinkAndDecodes)
{
    Rig rig({"load-module module-null-sink sink_name=ultra rate=48000 channels=2 format=s16le"});
    rig.Start(false, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Rig::SetCode("A1B2C3D4");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Three seconds of the sink's monitor; the left channel is the left low speaker.
    int rc = -1;
    const std::vector<int16_t> left = RecordMonitor(rig.dir.path() + "/ultra.raw", "ultra", 2u, 48000u * 3u, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(left.size(), 48000u * 3u);
    // The windows after the first 200 ms decode to the code and never to another: all of them on
    // a quiet machine; a sound server starved by a loaded one may drop a piece of the stream, which
    // spoils the few windows that hold the gap.
    size_t windows = 0, decoded = 0;
    for (size_t at = 9600u; at + ULTRA_PERIOD_SAMPLES <= left.size(); at += 9600u) {
        char code[ULTRA_CODE_SIZE] = {};
        ++windows;
        if (UltraCodeDetect(left.data() + at, ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE) == 0) {
            EXPECT_STREQ(code, "A1B2C3D4");
            ++decoded;
        }
    }
    printf("%zu of %zu windows of the recorded sink decode\n", decoded, windows);
    EXPECT_GE(windows, 10u);
    EXPECT_GE(2u * decoded, windows);
}

// The detect path: a looped period at the speaker's level and sox-made white noise, two streams
// the sound server mixes into the room sink; the input HAL records the sink's monitor as the
// ultrasound microphone, and the ultrasound task reports the code to the engine manager.
TEST(UltraPulse, TheMicrophoneOnTheSoundServerHearsTheCode)
{
    Rig rig({"load-module module-null-sink sink_name=room rate=48000 channels=1 format=s16le"});
    rig.Start(true, false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string code = rig.dir.path() + "/code.raw";
    std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
    ASSERT_EQ(0, UltraCodeGenerate("Q7X09MKA", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
    {
        std::vector<int16_t> pcm(48000u * kPlaySeconds);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<int16_t>(static_cast<int32_t>(period[i % period.size()] * 0.15));
        }
        std::ofstream(code, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    const std::string noise = rig.Noise("0.02");
    rig.PlugMicrophone("room.monitor");
    rig.Play(code, "room");
    rig.Play(noise, "room");
    if (Rig::ExpectOnlyTheCode(rig.Reports(2u), "Q7X09MKA") == 0u) {
        rig.Explain(period, 0.15, "room", 1u);
    }
}

// The capture road from the sound server to the detector, sample by sample: a counting signal
// played into the sink and the sink's monitor recorded as the ultrasound microphone, while the
// server's own recorder records the same monitor beside it. The detector reads every sample once
// and in order: any break it reads is one the server's recorder heard too (a player the machine
// starved), never one of the program's own.
TEST(UltraPulse, TheDetectorReadsTheMicrophoneAsTheServerRecordedItBeside)
{
    constexpr uint32_t kHops = 150u;  // about 15 s of sound through the detector
    Rig rig({"load-module module-null-sink sink_name=room rate=48000 channels=1 format=s16le"});
    rig.Start(true, false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    {
        std::lock_guard<std::mutex> lock(g_count.mu);
        g_count.open = true;
        g_count.windows = 0;
        g_count.breaks.at.clear();
    }
    AudsUltraSetWindowHook(OnCountWindow);
    AcmQueStatus before = {};
    (void)AcmQueGetStatus(AudGetSysQueMgr(), &before, Q_AI_TO_ULTRA_MIC_F);
    const std::string count = rig.dir.path() + "/count.raw";
    {
        std::vector<int16_t> pcm(48000u * kPlaySeconds);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<int16_t>(1 + static_cast<int32_t>(i % kCountSpan));
        }
        std::ofstream(count, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    // The server's recorder, in fragments as short as the microphone's, from before the count.
    const std::string beside = rig.dir.path() + "/beside.raw";
    rig.Spawn({"/usr/bin/parec", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=10",
               "--device=room.monitor"},
              beside, rig.dir.path() + "/recorder.log");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.PlugMicrophone("room.monitor");
    rig.Play(count, "room");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const bool read = vyra::test::WaitFor([] { return AudsUltraGetInfo()->hops.load() >= kHops; },
                                          kReportWaitSeconds * 1000);
    CountBreaks detector;
    uint32_t windows = 0;
    {
        std::lock_guard<std::mutex> lock(g_count.mu);
        g_count.open = false;
        windows = g_count.windows;
        detector = g_count.breaks;
    }
    // The recorder ends before the player: what it holds covers all the detector read.
    vyra::test::EndChild(&rig.players[0]);
    const std::string account = rig.ServerAccount();
    for (pid_t &p : rig.players) {
        vyra::test::EndChild(&p);
    }
    ASSERT_TRUE(read) << AudsUltraGetInfo()->hops.load() << " hops in " << kReportWaitSeconds << " s";
    const std::string bytes = vyra::test::ReadFile(beside);
    std::vector<int16_t> recorded(bytes.size() / 2u);
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2u);
    CountBreaks server;
    server.Scan(recorded.data(), recorded.size(), 0);
    printf("the detector read %u windows, %zu breaks; the server's recorder %.1f s, %zu breaks; %s\n", windows,
           detector.at.size(), recorded.size() / 48000.0, server.at.size(), account.c_str());
    ASSERT_GT(windows, 0u);
    // A detector held off past its queue's sixteen frames loses the frames after them at the
    // intake, which logs and counts each: such a break is whole frames skipped, no more of them
    // than the intake counted. Any other break the server's recording lacks is the program's.
    AcmQueStatus q = {};
    (void)AcmQueGetStatus(AudGetSysQueMgr(), &q, Q_AI_TO_ULTRA_MIC_F);
    size_t own = 0;
    long refusedFrames = 0;
    for (const auto &b : detector.at) {
        if (server.Has(b.second)) {
            continue;
        }
        const long skip = b.second.second == 0 ? -1 : CountSkip(b.second.first, b.second.second);
        if (skip > 0 && skip % kMicFrameSamples == 0) {
            refusedFrames += skip / kMicFrameSamples;
            continue;
        }
        ++own;
        if (own <= 10u) {
            ADD_FAILURE() << "the detector's stream breaks at " << b.first << " (" << CountBreaks::Name(b.second)
                          << "), the server's recording does not";
        }
    }
    rig.ExplainCapture();
    const long heldBack = Rig::HeldBackByTheHal();
    printf("%ld whole frames missing, %u refused at the intake's queue, %ld held back by the input HAL\n",
           refusedFrames, q.postFailures - before.postFailures, heldBack);
    EXPECT_LE(refusedFrames, static_cast<long>(q.postFailures - before.postFailures) + heldBack)
        << "whole frames missing from the detector's stream that neither the intake nor the input HAL counted";
    EXPECT_EQ(own, 0u) << "breaks of the program's capture alone";
}

// The full loop in one engine: the output HAL plays into the sink, a noise stream joins it there,
// the device monitor task activates the microphone for a scan, and the input HAL records the
// sink's monitor as the ultrasound microphone: the code set on the ultrasound task comes back as
// its own report.
TEST(UltraPulse, TheFullLoopThroughBothHalsReportsTheCodeSet)
{
    Rig rig({"load-module module-null-sink sink_name=ultra rate=48000 channels=2 format=s16le"});
    rig.Start(true, true, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Rig::SetCode("ZK40PA7Q");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.PlugMicrophone("ultra.monitor");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Play(rig.Noise("0.02"), "ultra");
    if (Rig::ExpectOnlyTheCode(rig.Reports(2u), "ZK40PA7Q") == 0u) {
        // The output task plays the period at the speaker's level (0.15).
        std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
        ASSERT_EQ(0, UltraCodeGenerate("ZK40PA7Q", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
        rig.Explain(period, 0.15, "ultra", 2u);
    }
}

}  // namespace
