// The output data path without a sound server: the engine's frame routed by output mode and
// type, the speaker crossover's response, and a device's frame fetched and interleaved in its
// sample format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ao_play.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace halao_route {

const char kConfig[] = R"(<audioconfig>
  <device_capacity>
    <device type="INNER_SPK" holdOut="false"/>
    <device type="USB_SPK" holdOut="false"/>
    <device type="SOFT_SPK" holdOut="false"/>
    <device type="SCO_OUT" holdOut="false"/>
  </device_capacity>
  <outputCapability>
    <item pcmid="AUDIO_E_PCM_DEV_HDMI_OUT_1" audioType="6">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="2"/>
      <device><item outPort="AUDIO_OUTPORT_MAIN" equip="AUD_OUTPUT_E_MAINOUT_L" channel="1"/></device>
    </item>
    <item pcmid="AUDIO_E_PCM_DEV_HDMI_OUT_2" audioType="6">
      <config channels="1" rate="48000" period_size="384" period_count="4" format="0"/>
      <device><item outPort="AUDIO_OUTPORT_MAIN" equip="AUD_OUTPUT_E_MAINOUT_L" channel="2"/></device>
    </item>
  </outputCapability>
</audioconfig>)";

constexpr uint32_t kBlock = 384;
enum : uint32_t { MAIN_L = 0, MAIN_R = 2, USB_L = 25, USB_R = 26, SPK_L_LOW = 27, SPK_L_HIGH = 28, SPK_R_LOW = 29,
                  SPK_R_HIGH = 30, SOFT_L = 40, SCO_L = 89 };

uint32_t g_cycles = 1000;
uint32_t Cycles()
{
    return g_cycles;
}
int32_t SplitOk(void *, const int16_t *, int16_t *, int16_t *, uint32_t)
{
    return static_cast<int32_t>(AO_ADAPT_OK);
}
// Serves equipment e the block the test put there.
int16_t g_serve[AUD_OUTPUT_EQUIP_NUM][kBlock];
int32_t Serve(uint32_t e, AoGetDataRequest *request, uint32_t)
{
    memcpy(request->buffer, g_serve[e], request->bytes);
    return static_cast<int32_t>(AO_ADAPT_OK);
}

class AoRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        AoStateResetForTest();
        AoConfigResetForTest();
        ASSERT_EQ(mkdir((tmp_.path() + "/audio").c_str(), 0700), 0);
        ASSERT_TRUE(vyra::test::WriteBytes(tmp_.path() + "/audio/vyra_audio_hal_ao.xml", kConfig, sizeof(kConfig) - 1));
        ASSERT_EQ(AudioInitAoDevicesConfig((tmp_.path() + "/").c_str()), 0u);
        ASSERT_EQ(AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr), AO_ADAPT_OK);
        AoAdaptCallbackTable t{};
        t.getProcTimesFunc = Cycles;
        t.freqSplitApplyFunc = SplitOk;
        t.getDataFunc = Serve;
        ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
        S().st[AO_ST_FRAME_LEN_MS].store(8);
        S().st[AO_ST_SAMPLE_RATE_IDX].store(5);
        for (uint32_t e = 0; e < AUD_OUTPUT_EQUIP_NUM; ++e) {
            S().st[AO_ST_EQUIP_ON + e].store(1);
            out_.outDataPtr[e] = blocks_[e];
        }
        out_.frameLen = kBlock * 2;
        g_cycles = 1000;
    }
    void TearDown() override
    {
        SetAudAdaptLogFuncPtr(nullptr);
        AoStateResetForTest();
        AoConfigResetForTest();
    }
    static HalAOInfo &S() { return *AudGetHalAOInfoPtr(); }
    void Fill(uint32_t e, int16_t v)
    {
        for (auto &x : blocks_[e]) {
            x = v;
        }
    }
    bool All(uint32_t e, int16_t v) const
    {
        for (int16_t x : blocks_[e]) {
            if (x != v) {
                return false;
            }
        }
        return true;
    }
    int16_t blocks_[AUD_OUTPUT_EQUIP_NUM][kBlock] = {};
    AoOutDataInfo out_{};
    vyra::test::TempDir tmp_{"halao_route"};
};

TEST_F(AoRoute, FramesAreRoutedByOutputMode)
{
    struct Row {
        const char *what;
        uint32_t mode;
        uint32_t cycles;
        int16_t speaker, usb, mainAfter;
    };
    const Row rows[] = {
        {"USB mode: speaker bands silent, USB pair the main pair", 2, 1000, 0, 1000, 1000},
        {"built-in speaker mode: the bands copy the main pair", 1, 1000, 1000, 0, 1000},
        {"Bluetooth: the bands carry the compound block", 5, 1000, 77, 0, 1000},
        {"first 125 engine cycles: main outputs silent", 2, 124, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        S().mainOutPutType.store(r.mode);
        g_cycles = r.cycles;
        Fill(MAIN_L, 1000);
        Fill(MAIN_R, 1000);
        Fill(5, 77);  // COMPOUND
        for (uint32_t e : {USB_L, USB_R, SPK_L_LOW, SPK_L_HIGH, SPK_R_LOW, SPK_R_HIGH, SOFT_L}) {
            Fill(e, 5);
        }
        ASSERT_EQ(AoAdaptProcOutputData(&out_), 0u);
        EXPECT_TRUE(All(MAIN_L, r.mainAfter));
        for (uint32_t e : {SPK_L_LOW, SPK_L_HIGH, SPK_R_LOW, SPK_R_HIGH}) {
            EXPECT_TRUE(All(e, r.speaker)) << e;
        }
        EXPECT_TRUE(All(USB_L, r.usb));
        EXPECT_TRUE(All(USB_R, r.usb));
        // The soft speaker plays only when it holds its output.
        EXPECT_TRUE(All(SOFT_L, 0));
    }
    // A frame of another length than the engine's is refused and counted.
    out_.frameLen = 1536;
    EXPECT_EQ(AoAdaptProcOutputData(&out_), 1u);
    EXPECT_EQ(AoAdaptProcOutputData(nullptr), 1u);
    EXPECT_EQ(S().st[AO_ST_WRONG_PROC_DATA_LEN_CNT].load(), 1u);
}

// Bluetooth: the main pair mixed to one channel, taken down to 8 kHz (or 16 kHz) and each narrow
// sample held for 6 (or 3) samples of the 48 kHz block; in any other mode SCO_L is silent.
TEST_F(AoRoute, CallSignalIsTheMixedMainPairAtEightOrSixteenKilohertz)
{
    struct Row {
        const char *what;
        uint32_t scoSample;
        uint32_t hold;
    };
    for (const Row &r : {Row{"8 kHz", 0, 6}, Row{"16 kHz", 1, 3}}) {
        SCOPED_TRACE(r.what);
        S().mainOutPutType.store(5);
        ASSERT_EQ(AoAdaptSetScoSample(r.scoSample), AO_ADAPT_OK);
        std::vector<int16_t> narrow;
        uint32_t n = 0;
        for (int frame = 0; frame < 25; ++frame) {
            for (uint32_t i = 0; i < kBlock; ++i, ++n) {
                // 1 kHz on both sides: the mix carries twice the amplitude.
                const double v = 6000.0 * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0);
                blocks_[MAIN_L][i] = static_cast<int16_t>(v);
                blocks_[MAIN_R][i] = static_cast<int16_t>(v);
            }
            ASSERT_EQ(AoAdaptProcOutputData(&out_), 0u);
            for (uint32_t i = 0; i < kBlock; i += r.hold) {
                for (uint32_t k = 1; k < r.hold; ++k) {
                    ASSERT_EQ(blocks_[SCO_L][i + k], blocks_[SCO_L][i]) << "sample " << i + k << " of frame " << frame;
                }
                if (frame >= 5) {
                    narrow.push_back(blocks_[SCO_L][i]);
                }
            }
        }
        // The narrow signal is the 1 kHz tone of the mix (the converter's pass band).
        const double rate = 48000.0 / r.hold;
        double re = 0, im = 0, energy = 0;
        for (size_t i = 0; i < narrow.size(); ++i) {
            re += narrow[i] * std::cos(2.0 * M_PI * 1000.0 * i / rate);
            im += narrow[i] * std::sin(2.0 * M_PI * 1000.0 * i / rate);
            energy += double(narrow[i]) * narrow[i];
        }
        const double amplitude = 2.0 * std::sqrt(re * re + im * im) / narrow.size();
        EXPECT_NEAR(amplitude, 12000.0, 1200.0);
        EXPECT_GT(amplitude * amplitude / 2.0 * narrow.size(), 0.9 * energy) << "the tone holds the energy";
    }
    // Full scale on both sides clips instead of wrapping.
    for (int frame = 0; frame < 10; ++frame) {
        Fill(MAIN_L, 30000);
        Fill(MAIN_R, 30000);
        ASSERT_EQ(AoAdaptProcOutputData(&out_), 0u);
    }
    EXPECT_GT(blocks_[SCO_L][kBlock / 2], 30000);
    // Any other mode: silence.
    S().mainOutPutType.store(1);
    ASSERT_EQ(AoAdaptProcOutputData(&out_), 0u);
    EXPECT_TRUE(All(SCO_L, 0));
}

TEST_F(AoRoute, ReferenceDataIsTheThreeMainBlocks)
{
    for (uint32_t e = 0; e < 3; ++e) {
        int16_t *port = reinterpret_cast<int16_t *>(AudGetOutputPortData(static_cast<int32_t>(e)));
        for (uint32_t i = 0; i < kBlock; ++i) {
            port[i] = static_cast<int16_t>(1000 * (e + 1) + i);
        }
    }
    std::vector<int16_t> ref(3 * kBlock + 1, -1);
    ASSERT_EQ(AudFillRefData(ref.data(), 3 * kBlock * 2), 0);
    for (uint32_t e = 0; e < 3; ++e) {
        EXPECT_EQ(ref[e * kBlock], static_cast<int16_t>(1000 * (e + 1)));
        EXPECT_EQ(ref[e * kBlock + kBlock - 1], static_cast<int16_t>(1000 * (e + 1) + kBlock - 1));
    }
    EXPECT_EQ(ref[3 * kBlock], -1) << "nothing past the three blocks";
    EXPECT_EQ(AudFillRefData(ref.data(), 3 * kBlock * 2 - 1), -1);
    EXPECT_EQ(AudFillRefData(nullptr, 4096), -1);

    // The echo reference is asked for only while output and the reference are allowed.
    static int refs = 0;
    refs = 0;
    AoAdaptCallbackTable t = *AudAoCallback();
    t.procRefDataFunc = [] { ++refs; };
    ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
    AudHalProRefData();
    EXPECT_EQ(refs, 1);
    S().sysSpeakMute.store(1);
    AudHalProRefData();
    EXPECT_EQ(refs, 1) << "muted";
    S().sysSpeakMute.store(0);
    S().st[AO_ST_IIS_RESET_CNT].store(1);
    S().st[AO_ST_IIS_OUT1_RUN_TIME].store(9);
    AudHalProRefData();
    EXPECT_EQ(refs, 1) << "too soon after an I2S reset";
    S().st[AO_ST_IIS_OUT1_RUN_TIME].store(10);
    AudHalProRefData();
    EXPECT_EQ(refs, 2);
}

// Lines of the engine's log that name a text.
std::vector<std::string> g_logLines;
void RecordLog(int32_t, const char *, int32_t, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_logLines.emplace_back(text);
}
size_t Logged(const std::string &part)
{
    return static_cast<size_t>(std::count_if(g_logLines.begin(), g_logLines.end(),
                                             [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// An engine without the echo-reference callback: said once per start, not at every cycle.
TEST_F(AoRoute, AMissingReferenceCallbackIsLoggedOncePerStart)
{
    g_logLines.clear();
    AoAdaptCallbackTable t = *AudAoCallback();
    t.logFunc = RecordLog;
    ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
    const std::string line = "Check pointer Failed ! AudAoCallback()->procRefDataFunc is NULL ~!";
    for (int cycle = 0; cycle < 250; ++cycle) {
        AudHalProRefData();
    }
    EXPECT_EQ(Logged(line), 1u);
    ASSERT_EQ(AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr), AO_ADAPT_OK);
    for (int cycle = 0; cycle < 250; ++cycle) {
        AudHalProRefData();
    }
    EXPECT_EQ(Logged(line), 2u);
}

TEST_F(AoRoute, CrossoverSplitsAStepIntoADecayingHighAndASettlingLowBand)
{
    S().mainOutPutType.store(1);
    S().lowFreqSpkSplitEnable.store(1);
    std::vector<int16_t> low, high;
    for (int frame = 0; frame < 40; ++frame) {
        Fill(MAIN_L, 10000);
        Fill(MAIN_R, 10000);
        ASSERT_EQ(AoAdaptProcOutputData(&out_), 0u);
        low.insert(low.end(), blocks_[SPK_L_LOW], blocks_[SPK_L_LOW] + kBlock);
        high.insert(high.end(), blocks_[SPK_L_HIGH], blocks_[SPK_L_HIGH] + kBlock);
        EXPECT_TRUE(memcmp(blocks_[SPK_L_LOW], blocks_[SPK_R_LOW], kBlock * 2) == 0);
    }
    // High band: 0.9902 of the step at once, then the leak takes it down frame over frame.
    EXPECT_NEAR(high[0], 9902, 1);
    EXPECT_NEAR(high[1], 9708, 1);
    EXPECT_LT(std::abs(high.back()), 2);
    // Low band: starts near zero and settles on the step (unity gain at 0 Hz) after a bounded
    // overshoot of the second-order section.
    EXPECT_LT(low[0], 5);
    EXPECT_NEAR(low.back(), 10000, 20);
    EXPECT_LT(*std::max_element(low.begin(), low.end()), 11000);
}

TEST_F(AoRoute, DevicesTakeTheirEquipmentsInTheirFormat)
{
    AudPcmDevInfo &hdmi1 = S().devices[2];
    hdmi1.pcmCfg.rate = 48000;
    hdmi1.pcmCfg.channels = 2;
    hdmi1.pcmCfg.format = 2;
    for (uint32_t n = 0; n < kBlock; ++n) {
        g_serve[0][n] = static_cast<int16_t>(0x1234 + n);
        g_serve[1][n] = static_cast<int16_t>(0x5678);
    }
    ASSERT_EQ(AudGetPcmDevDataFromAO(2), 0u);
    const uint8_t *o = AudAoOutBuffer(2);
    // Format 2: the high byte of each sample; the one equipment plays on both channels.
    EXPECT_EQ(o[0], 0x12);
    EXPECT_EQ(o[1], 0x12);
    EXPECT_EQ(o[2 * 300], static_cast<uint8_t>((0x1234 + 300) >> 8));

    // A mono device fed by a two-equipment item: the mix pins the loudest sums to full scale.
    AudPcmDevInfo &hdmi2 = S().devices[3];
    hdmi2.pcmCfg.rate = 48000;
    hdmi2.pcmCfg.channels = 1;
    hdmi2.pcmCfg.format = 0;
    const struct {
        int16_t a, b, mixed;
    } sums[] = {{32767, 32626, 32767}, {32767, 32625, 32767}, {-32768, -32627, -32768},
                {-32768, -32626, -32768}, {1000, 1000, 1002}, {-1000, -1000, -1002}};
    for (uint32_t i = 0; i < sizeof(sums) / sizeof(sums[0]); ++i) {
        g_serve[0][i] = sums[i].a;
        g_serve[1][i] = sums[i].b;
    }
    ASSERT_EQ(AudGetPcmDevDataFromAO(3), 0u);
    const auto *mono = reinterpret_cast<const int16_t *>(AudAoOutBuffer(3));
    for (uint32_t i = 0; i < sizeof(sums) / sizeof(sums[0]); ++i) {
        EXPECT_EQ(mono[i], sums[i].mixed) << sums[i].a << " + " << sums[i].b;
    }
    // A device without a configuration record.
    EXPECT_EQ(AudGetPcmDevDataFromAO(7), 1u);
    EXPECT_EQ(AudGetSlotData(7), 1u);
    EXPECT_EQ(AudGetSlotData(3), 0u);
}

}  // namespace halao_route

namespace halao_route {

// Three write errors in a row on a device reopen every open device once; further errors within
// 100 seconds of the monotonic clock reopen nothing, later ones do again.
TEST_F(AoRoute, WriteErrorsReopenAllOpenDevicesAtMostOnceIn100Seconds)
{
    HalAOInfo &s = *AudGetHalAOInfoPtr();
    auto open = [&] {
        for (uint32_t id : {2u, 3u}) {
            s.devices[id].pcmOpenFlag.store(1);
            s.devices[id].needReOpen.store(0);
        }
    };
    AudPcmDevInfo &d = s.devices[2];
    open();
    d.lastStartSec = 5000;
    const struct {
        uint32_t errors;
        int64_t second;
        uint32_t reopens;
    } steps[] = {{1, 5000, 0}, {2, 5000, 0}, {3, 5000, 1}, {3, 5050, 1}, {4, 5099, 1}, {3, 5100, 2}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.second);
        open();
        d.pcmReturnErrTimes = st.errors;
        d.lastStartSec = st.second;
        const uint32_t before = s.st[AO_ST_PCM_DEVICE_REOPEN_TIMES].load();
        AudAOCheckReturnStatus(2, -5);
        EXPECT_EQ(s.st[AO_ST_PCM_DEVICE_REOPEN_TIMES].load(), st.reopens);
        const bool reopened = st.reopens != before;
        for (uint32_t id : {2u, 3u}) {
            EXPECT_EQ(s.devices[id].needReOpen.load(), reopened ? 1u : 0u) << id;
            EXPECT_EQ(s.devices[id].pcmOpenFlag.load(), reopened ? 0u : 1u) << id;
        }
        EXPECT_EQ(s.devices[4].needReOpen.load(), 0u);  // never open
    }
    EXPECT_EQ(s.st[AO_ST_PCM_REOPEN_SEC_TIME].load(), 5100u);
    for (uint32_t id : {2u, 3u}) {
        s.devices[id].pcmOpenFlag.store(0);
        s.devices[id].needReOpen.store(0);
    }
}

}  // namespace halao_route
