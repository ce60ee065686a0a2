// The output data path per 8 ms engine cycle: the routing of a full configuration (built-in
// speaker crossover and the call signal on) and one stereo 16-bit device's fetch and interleave,
// each against a plain copy of the 90 x 768 bytes the engine hands over.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ao_play.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"

namespace {

const char kConfig[] = R"(<audioconfig>
  <device_capacity>
    <device type="INNER_SPK" holdOut="true"/>
    <device type="SCO_OUT" holdOut="true"/>
  </device_capacity>
  <outputCapability>
    <item pcmid="AUDIO_E_PCM_DEV_HDMI_OUT_1" audioType="6">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device><item outPort="AUDIO_OUTPORT_MAIN" equip="AUD_OUTPUT_E_MAINOUT_L" channel="2"/></device>
    </item>
  </outputCapability>
</audioconfig>)";

constexpr uint32_t kBlock = 384;
constexpr uint32_t kDevice = 2;

int16_t g_blocks[AUD_OUTPUT_EQUIP_NUM][kBlock];
int16_t g_copy[AUD_OUTPUT_EQUIP_NUM][kBlock];
AoOutDataInfo g_out{};

uint32_t Cycles() { return 1000; }
int32_t SplitOk(void *, const int16_t *, int16_t *, int16_t *, uint32_t) { return static_cast<int32_t>(AO_ADAPT_OK); }
int32_t Serve(uint32_t e, AoGetDataRequest *request, uint32_t)
{
    memcpy(request->buffer, g_blocks[e % AUD_OUTPUT_EQUIP_NUM], request->bytes);
    return static_cast<int32_t>(AO_ADAPT_OK);
}

bool SetUp()
{
    static bool done = false;
    static bool ok = false;
    if (done) {
        return ok;
    }
    done = true;
    const vyra::test::TempDir scratch("halao_bench");
    const char *dir = scratch.path().c_str();
    if (scratch.path().empty()) {
        return false;
    }
    const std::string audio = std::string(dir) + "/audio";
    mkdir(audio.c_str(), 0700);
    FILE *f = fopen((audio + "/vyra_audio_hal_ao.xml").c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    fwrite(kConfig, 1, sizeof(kConfig) - 1, f);
    fclose(f);
    AoStateResetForTest();
    AoConfigResetForTest();
    ok = AudioInitAoDevicesConfig((std::string(dir) + "/").c_str()) == 0 &&
         AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr) == AO_ADAPT_OK;
    unlink((audio + "/vyra_audio_hal_ao.xml").c_str());
    rmdir(audio.c_str());
    rmdir(dir);
    AoAdaptCallbackTable t{};
    t.getProcTimesFunc = Cycles;
    t.freqSplitApplyFunc = SplitOk;
    t.getDataFunc = Serve;
    ok = ok && AoAdaptRegCallbackFunc(&t) == AO_ADAPT_OK;
    HalAOInfo &s = *AudGetHalAOInfoPtr();
    s.st[AO_ST_FRAME_LEN_MS].store(8);
    s.st[AO_ST_SAMPLE_RATE_IDX].store(5);
    s.mainOutPutType.store(1);
    s.lowFreqSpkSplitEnable.store(1);
    for (uint32_t e = 0; e < AUD_OUTPUT_EQUIP_NUM; ++e) {
        s.st[AO_ST_EQUIP_ON + e].store(1);
        g_out.outDataPtr[e] = g_blocks[e];
        for (uint32_t i = 0; i < kBlock; ++i) {
            g_blocks[e][i] = static_cast<int16_t>(8000 * std::sin(0.05 * (i + e)));
        }
    }
    g_out.frameLen = kBlock * 2;
    AudPcmDevInfo &d = s.devices[kDevice];
    d.pcmCfg.rate = 48000;
    d.pcmCfg.channels = 2;
    d.pcmCfg.format = 0;
    return ok && AudGetPcmDevDataFromAO(kDevice) == 0;
}

void BM_RouteFrame(benchmark::State &state)
{
    if (!SetUp()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AoAdaptProcOutputData(&g_out));
        benchmark::ClobberMemory();
    }
}

void BM_FetchDevice(benchmark::State &state)
{
    if (!SetUp()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AudGetPcmDevDataFromAO(kDevice));
        benchmark::ClobberMemory();
    }
}

void BM_CopyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        void *dst = g_copy;
        benchmark::DoNotOptimize(dst);
        memcpy(dst, g_blocks, sizeof(g_blocks));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RouteFrame);
BENCHMARK(BM_FetchDevice);
BENCHMARK(BM_CopyFrame);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RouteFrame", "BM_CopyFrame", "routing, crossover and call signal on / copy of 90 x 768 bytes");
    reporter.PrintRatio("BM_FetchDevice", "BM_CopyFrame", "stereo 16-bit device fetch / copy of 90 x 768 bytes");
    // The cycle's budget: 8 ms, of which the path should take at most 50 us.
    const double route = reporter.Time("BM_RouteFrame");
    if (route > 0) {
        std::printf("routing share of an 8 ms cycle: %.3f %%\n", route / 8e6 * 100.0);
    }
    return 0;
}
