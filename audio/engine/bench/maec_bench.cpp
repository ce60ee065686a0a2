// The voice-processing task's cost per 8 ms capture frame: AudApaProAIData (the capture node
// taken, the float conversion, the reference fill, the selection check, the library run, the
// statistics, the output callback's re-blocking and the queue posts) against the same frame
// handed straight to the library's ApaPreProcessLen, with 1, 2 and 6 channels and the webrtc and
// speexdsp back ends of the real voice library. Printed as ratios from the same run (the glue's
// overhead), with the share of real time on one core and the load average.
//
// The bridge opens the library by name: the program puts the library's folder on its library
// path and starts itself again when it is not there yet.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_bench_load.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_files.h"
#include "xml_env.h"

namespace {

constexpr double kFrameSeconds = 0.008;

std::vector<int32_t> g_capture(60 * 384);
std::vector<int16_t> g_ref(384);

void MakeSignals()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> d(-4000, 4000);
    for (int32_t &x : g_capture) {
        x = d(rng);
    }
    for (int16_t &x : g_ref) {
        x = static_cast<int16_t>(d(rng));
    }
}

void PostFrame()
{
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(q, Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    std::memcpy(AcmQueNodePayload(n), g_capture.data(), g_capture.size() * sizeof(int32_t));
    (void)AcmQuePost(q, n, Q_MIC_MAEC_IN_F);
    AcmQueNode *r = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    auto *b = static_cast<uint8_t *>(AcmQueNodePayload(r));
    const uint32_t refs = 1;
    const uint32_t len = 384;
    std::memcpy(b + 4, &refs, 4);
    std::memcpy(b + 8, &len, 4);
    std::memcpy(b + 16, g_ref.data(), g_ref.size() * sizeof(int16_t));
    (void)AcmQuePost(q, r, Q_REF_DATA_3A_F);
}

// The engine configured with chans microphone channels and the task's state made.
void SetUpEngine(uint32_t chans, const char *backend, vyra::test::TempDir &dir)
{
    setenv("VYRA_APA_BACKEND", backend, 1);
    std::string xml = "<audiocfg><apa>";
    for (uint32_t i = 0; i < chans; ++i) {
        xml += "<item echoID=\"MIC01\" workmode=\"0\"/>";
    }
    xml += "</apa></audiocfg>";
    (void)audtest::ReadXmlText(dir, xml);
    if (AudGetSysQueMgr() == nullptr) {
        (void)AudsInitSysQue();
    }
    // Nobody consumes the output here: the automixer is not driven.
    AudsGetCtrlTaskInfo()->isCodecCpu = 0u;
    AudApaTaskReset();
    AudApaGetChnCtx()->apaHandle = 0u;
    (void)AudApaInit();
    AudApaGetState()->enWorkMode = 0u;
    AudmApaItem *it = AudmGetApaCfg()->items;
    for (uint32_t k = 0; k < chans; ++k) {
        it[k].echoID = static_cast<int32_t>(6 + k);
        it[k].gaintype = 6;
        it[k].TRS3A = 196;
        it[k].micArrMaxNum = 3;
    }
}

void TearDownEngine()
{
    (void)AcmQueClear(AudGetSysQueMgr(), Q_APA_OUT_F, __FILE__, __LINE__);
    if (AudApaGetChnCtx()->apaHandle != 0u) {
        (void)ApaPreDel(AudApaGetChnCtx()->apaHandle);
        AudApaGetChnCtx()->apaHandle = 0u;
    }
    AudApaDeInit();
}

void RealTime(benchmark::State &state)
{
    state.counters["percent_of_real_time"] = benchmark::Counter(
        kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Engine(benchmark::State &state, const char *backend)
{
    vyra::test::TempDir dir;
    SetUpEngine(static_cast<uint32_t>(state.range(0)), backend, dir);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AI_DATA;
    m.udwTaskID = TASKIDX_AUDAI;
    PostFrame();
    AudApaProAIData(&m); // the first frame makes the instance
    for (auto _ : state) {
        state.PauseTiming();
        (void)AcmQueClear(AudGetSysQueMgr(), Q_APA_OUT_F, __FILE__, __LINE__);
        PostFrame();
        state.ResumeTiming();
        AudApaProAIData(&m);
    }
    RealTime(state);
    TearDownEngine();
}

int32_t DropOutput(uint32_t, uint32_t, const int16_t *, uint32_t, uint32_t) { return 0; }

void Direct(benchmark::State &state, const char *backend)
{
    const uint32_t chans = static_cast<uint32_t>(state.range(0));
    setenv("VYRA_APA_BACKEND", backend, 1);
    (void)ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint32_t h = ApaPreCreate(chans, 1, DropOutput);
    std::vector<float> frame(AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN, 0.0f);
    for (uint32_t k = 0; k < chans; ++k) {
        for (uint32_t i = 0; i < 384; ++i) {
            frame[k * AUDS_APA_FRAME_SLOT_LEN + i] = static_cast<float>(g_capture[(6 + k) * 384 + i]);
        }
    }
    for (uint32_t i = 0; i < 384; ++i) {
        frame[AUDS_APA_FRAME_SLOT_LEN / 2 + i] = g_ref[i];
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr));
    }
    RealTime(state);
    (void)ApaPreDel(h);
}

void BM_Engine_webrtc(benchmark::State &s) { Engine(s, "webrtc"); }
void BM_Engine_speex(benchmark::State &s) { Engine(s, "speex"); }
void BM_Direct_webrtc(benchmark::State &s) { Direct(s, "webrtc"); }
void BM_Direct_speex(benchmark::State &s) { Direct(s, "speex"); }
BENCHMARK(BM_Engine_webrtc)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Direct_webrtc)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Engine_speex)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Direct_speex)->Arg(1)->Arg(2)->Arg(6);

}  // namespace

int main(int argc, char **argv)
{
    const char *path = std::getenv("LD_LIBRARY_PATH");
    if (path == nullptr || std::strstr(path, VYRA_APA_LIB_DIR) == nullptr) {
        std::string p = std::string(VYRA_APA_LIB_DIR) + (path != nullptr ? std::string(":") + path : "");
        setenv("LD_LIBRARY_PATH", p.c_str(), 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    MakeSignals();
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *ch : {"1", "2", "6"}) {
        const std::string c = ch;
        const std::string w = "AudApaProAIData / library direct (webrtc), " + c + " channel(s)";
        const std::string s = "AudApaProAIData / library direct (speexdsp), " + c + " channel(s)";
        reporter.PrintRatio("BM_Engine_webrtc/" + c, "BM_Direct_webrtc/" + c, w.c_str());
        reporter.PrintRatio("BM_Engine_speex/" + c, "BM_Direct_speex/" + c, s.c_str());
    }
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
