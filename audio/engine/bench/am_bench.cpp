// The automixer's frame path against baselines in the same run: its frame at 48 kHz stereo with
// AGC and enhancement on against the same frame with both off; the input mixer with 6 in-ports
// and 4 out-ports against a plain saturating loop over the same buffers; the equaliser adapter
// and the enhancement on an 8 ms stereo frame against a copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_aimix.h"
#include "auds_aoeq.h"
#include "auds_automixer.h"
#include "auds_queue.h"
#include "vyra_bench_median.h"
#include "vyra_test_temp_dir.h"

namespace {

// Pushes synthetic 8 ms frames of 384 samples per channel through the automixer's system queues
// and times its frame calls. A timed pass posts its input, runs the frame function and clears the
// output queues, so that results do not pile up from pass to pass. Before that, main loads a
// temporary XML port configuration, sets up the queues and the automixer, and connects the mix
// map, in that order. The benchmarks share one context from AudAMGetCtx, so a switch set by one
// stays set until something stores it again.
constexpr uint32_t kN = 384;

// Produces planar audio: channel c occupies kN samples from c * kN, with channel 0 at 440 Hz and
// channel 1 at 540 Hz.
std::vector<int16_t> Tone(uint32_t channels, double amp)
{
    std::vector<int16_t> v(channels * kN);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kN; ++i) {
            v[c * kN + i] = static_cast<int16_t>(amp * std::sin(2 * M_PI * (440.0 + 100 * c) * i / 48000.0));
        }
    }
    return v;
}

// Borrows a node from the 8 ms pool, fills it and queues it. If the pool has no node, the frame is
// silently dropped. The pcm vector must hold channels * kN samples, since its full size is copied:
// 1536 bytes for stereo.
void Post(uint32_t queue, const std::vector<int16_t> &pcm, uint32_t channels)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    node->channels = channels;
    node->samples = kN;
    std::memcpy(AcmQueNodePayload(node), pcm.data(), pcm.size() * 2u);
    // A node that could not be queued is still owned here and must go back, or the pool would
    // shrink with each failure.
    if (AcmQuePost(AudGetSysQueMgr(), node, queue) != 0u) {
        (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
    }
}

void Drain(uint32_t queue)
{
    (void)AcmQueClear(AudGetSysQueMgr(), queue, __FILE__, __LINE__);
}

// Posting and draining sit inside the timed loop for both settings, so their fixed cost is in both
// sides of the on/off ratio and pulls it towards 1.
void AmFrame(benchmark::State &state, bool on)
{
    AudAMTaskCtx *ctx = AudAMGetCtx();
    (void)AudAgcSetWorkChnNum(2u);
    (void)AudAIMixSetWorkChnNum(2u);
    ctx->AgcEnable.store(on ? 1u : 0u);
    ctx->enableAmVE.store(on ? 1u : 0u);
    const std::vector<int16_t> in = Tone(2, 8000);
    for (auto _ : state) {
        Post(Q_APA_OUT_F, in, 2);
        AudAMProData();
        Drain(Q_MIC_AI_MIX_F);
        Drain(Q_LOCALIN_TO_AO_MATRIX_F);
    }
}

void BM_AudAMProData_AgcVeOn(benchmark::State &state) { AmFrame(state, true); }
void BM_AudAMProData_AgcVeOff(benchmark::State &state) { AmFrame(state, false); }

// The same six queues, in the same order, that LoadConfig ties to the in-ports. A queue listed in
// one place only would leave an input unfed or unread.
const uint32_t kInQueues[6] = {Q_HDMI1_AI_MIX_F, Q_HDMI2_AI_MIX_F, Q_HDMI3_AI_MIX_F,
                               Q_HDMI4_AI_MIX_F, Q_TRS_AI_MIX_F,   Q_RCA_AI_MIX_F};
const uint32_t kOutQueues[4] = {Q_LOCALIN_TO_AO_MATRIX_F, Q_ANDROID_RECORD_MIC_F, Q_LOOP_AO_MATRIX_F,
                                Q_ANDR_HDMI_IN_F};

void BM_AudAIMixProcess_6In4Out(benchmark::State &state)
{
    AudAMTaskCtx *ctx = AudAMGetCtx();
    ctx->androidRecord.store(1u);
    ctx->andHdmiInUse.store(1u);
    ctx->LoopType.store(0u);
    (void)AudAIMixSetWorkChnNum(2u);
    AudAIMixSetMicChnNum(2u);
    const std::vector<int16_t> in = Tone(2, 6000);
    for (auto _ : state) {
        for (uint32_t q : kInQueues) {
            Post(q, in, 2);
        }
        benchmark::DoNotOptimize(AudAIMixProcess());
        for (uint32_t q : kOutQueues) {
            Drain(q);
        }
    }
    // Puts the shared switches back to 0 so that later benchmarks do not run with them on.
    ctx->androidRecord.store(0u);
    ctx->andHdmiInUse.store(0u);
}

// The same sums written plainly: four stereo mixes of six stereo inputs, saturated.
void BM_PlainSaturatingMix_6In4Out(benchmark::State &state)
{
    std::vector<std::vector<int16_t>> ins(6, Tone(2, 6000));
    std::vector<std::vector<int16_t>> outs(4, std::vector<int16_t>(2 * kN));
    for (auto _ : state) {
        for (auto &o : outs) {
            std::fill(o.begin(), o.end(), 0);
            for (const auto &x : ins) {
                for (size_t i = 0; i < o.size(); ++i) {
                    // The sum is formed in 32 bits and clamped after each input, not once at the
                    // end. Six samples of 6000 reach 30000 after five inputs, and the sixth would
                    // give 36000, which is stored as 32767.
                    const int32_t s = o[i] + x[i];
                    o[i] = static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
                }
            }
            benchmark::DoNotOptimize(o.data());
        }
    }
}

void BM_EqVe_Stereo384(benchmark::State &state)
{
    // The equaliser works on one channel per call, so each half of the planar frame has its own
    // handle. The enhancement then takes both channels together from mid.
    AudEqHandle *eqL = AudEqCreate();
    AudEqHandle *eqR = AudEqCreate();
    void *ve = AudVeCreate();
    const std::vector<int16_t> in = Tone(2, 8000);
    std::vector<int16_t> mid(2 * kN), out(2 * kN);
    float avg = 0;
    for (auto _ : state) {
        (void)AudEqProcess(eqL, in.data(), kN, mid.data());
        (void)AudEqProcess(eqR, in.data() + kN, kN, mid.data() + kN);
        (void)AudVeProcess(ve, mid.data(), kN, out.data(), &avg);
        benchmark::DoNotOptimize(out.data());
    }
    AudEqDelete(eqL);
    AudEqDelete(eqR);
    AudVeDelete(ve);
}

void BM_Copy_Stereo384(benchmark::State &state)
{
    const std::vector<int16_t> in = Tone(2, 8000);
    std::vector<int16_t> out(2 * kN);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 2u);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_AudAMProData_AgcVeOn);
BENCHMARK(BM_AudAMProData_AgcVeOff);
BENCHMARK(BM_AudAIMixProcess_6In4Out);
BENCHMARK(BM_PlainSaturatingMix_6In4Out);
BENCHMARK(BM_EqVe_Stereo384);
BENCHMARK(BM_Copy_Stereo384);

// The mixer's configuration: six stereo inputs connected to four local out-ports.
bool LoadConfig()
{
    // Must stay alive until the function returns, because the configuration is written beneath its
    // path.
    const vyra::test::TempDir scratch("am_bench");
    const char *tmpl = scratch.path().c_str();
    if (scratch.path().empty()) {
        return false;
    }
    const std::string dir = tmpl;
    (void)mkdir((dir + "/audio").c_str(), 0700);
    std::string xml = "<audiocfg><aimix><aimix_port>";
    const char *ports[6] = {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "TRS1", "RCA"};
    const char *queues[6] = {"Q_HDMI1_AI_MIX_F", "Q_HDMI2_AI_MIX_F", "Q_HDMI3_AI_MIX_F",
                             "Q_HDMI4_AI_MIX_F", "Q_TRS_AI_MIX_F",   "Q_RCA_AI_MIX_F"};
    for (int i = 0; i < 6; ++i) {
        // Ports and queues pair up by index: the first entry ties AUDIO_INPORT_HDMI1 to
        // Q_HDMI1_AI_MIX_F.
        xml += std::string("<inport use=\"true\" portid=\"AUDIO_INPORT_") + ports[i] + "\" queid=\"" + queues[i] +
               "\" port_name=\"p\" data_type=\"AUD_E_MIC_DATA\"/>";
    }
    xml += "</aimix_port><aimix_map>";
    for (const char *o : {"MAIN", "ANDROID", "LOCAL_ALL", "ANDROID_HDMI"}) {
        xml += std::string("<outport id=\"AUDIO_OUTPORT_") + o + "\" port_name=\"o\" stream=\"false\"/>";
    }
    xml += "</aimix_map></aimix></audiocfg>";
    FILE *f = std::fopen((dir + "/audio/vyraui_audiocfg.xml").c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    (void)std::fwrite(xml.data(), 1, xml.size(), f);
    (void)std::fclose(f);
    // The result is kept so that the file and directories are removed whether or not parsing
    // succeeded.
    const bool ok = AudmReadXml(dir.c_str()) == 0;
    (void)unlink((dir + "/audio/vyraui_audiocfg.xml").c_str());
    (void)rmdir((dir + "/audio").c_str());
    (void)rmdir(dir.c_str());
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The order matters and evaluation stops at the first failure. LoadConfig reports success as
    // true, the other two as 0.
    if (!LoadConfig() || AudsInitSysQue() != 0u || AudAMInit() != 0u) {
        std::fprintf(stderr, "the automixer could not be set up\n");
        return 1;
    }
    // The second and third HDMI ports are reached by offset, which relies on their ids following
    // AUDIO_INPORT_HDMI1 directly.
    const uint32_t ins[6] = {AUDIO_INPORT_HDMI1, AUDIO_INPORT_HDMI1 + 1u, AUDIO_INPORT_HDMI1 + 2u,
                             AUDIO_INPORT_HDMI4, AUDIO_INPORT_TRS1,       AUDIO_INPORT_RCA};
    const uint32_t outs[4] = {AUDIO_OUTPORT_MAIN, AUDIO_OUTPORT_ANDROID, AUDIO_OUTPORT_LOCAL_ALL,
                              AUDIO_OUTPORT_ANDROID_HDMI};
    // Switches on all 24 in/out pairs, so each output sums six inputs just as the plain loop does.
    for (uint32_t o : outs) {
        for (uint32_t i : ins) {
            (void)AudAIMixSetMapEntry(i, o, 1u);
        }
    }
    vyra::bench::PrintLoadAverage("before");
    // Each entry names the measured benchmark, its baseline and a label. The names must match the
    // BENCHMARK registrations.
    vyra::bench::MedianRatios({
        {"BM_AudAMProData_AgcVeOn", "BM_AudAMProData_AgcVeOff",
         "AudAMProData 48 kHz stereo, AGC and enhancement on / both off"},
        {"BM_AudAIMixProcess_6In4Out", "BM_PlainSaturatingMix_6In4Out",
         "AudAIMixProcess 6 in-ports 4 out-ports / plain saturating loop"},
        {"BM_EqVe_Stereo384", "BM_Copy_Stereo384", "AudEqProcess x2 + AudVeProcess stereo 8 ms / copy"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    AudAMDeInit();
    return 0;
}
