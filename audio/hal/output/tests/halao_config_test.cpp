// The output configuration: the sample file in the test tree names every element; malformed
// files and paths as rows; the split filters' coefficients by their frequency response; the
// library as the engine loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ao_config.h"
#include "aud_hal_names.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

void RecordLog(int32_t, const char *file, int32_t, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(std::string(file != nullptr ? file : "") + ": " + text);
}

bool Logged(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto &l : g_log) {
        if (l == "auds_ao_config: " + line) {
            return true;
        }
    }
    return false;
}

class AoConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        AoConfigResetForTest();
        SetAudAdaptLogFuncPtr(RecordLog);
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    void TearDown() override
    {
        SetAudAdaptLogFuncPtr(nullptr);
        AoConfigResetForTest();
    }
    static std::string SampleDir() { return std::string(HALAO_TEST_DATA_DIR) + "/"; }
};

TEST_F(AoConfig, SampleFileFillsEveryRecord)
{
    ASSERT_EQ(AudioInitAoDevicesConfig(SampleDir().c_str()), 0u);

    // Output types: the named ones present, _BUTT and unknown names ignored.
    struct { uint32_t type; uint8_t present; uint8_t holdOut; } types[] = {
        {0, 1, 1}, {1, 1, 0}, {2, 0, 0}, {9, 1, 1}, {10, 0, 0}};
    for (const auto &t : types) {
        const AudsAoDevCapacity *c = AudsGetAodevCapacity(t.type);
        ASSERT_NE(c, nullptr) << t.type;
        EXPECT_EQ(c->present, t.present) << t.type;
        EXPECT_EQ(c->holdOut, t.holdOut) << t.type;
    }
    EXPECT_EQ(AudsGetAodevCapacity(11), nullptr);
    EXPECT_TRUE(Logged("device :{type [0][INNER_SPK], holdOut: 1}"));

    const AudsAoAlgCapacity *alg = AudsGetAoAlgCapacity();
    const uint8_t flags[] = {alg->split, alg->hdmiFarrow, alg->farrowFilter, alg->ve,
                             alg->spkAns, alg->agc, alg->spkFreqSplit};
    const uint8_t expected[] = {1, 1, 0, 1, 0, 1, 0};
    for (size_t i = 0; i < sizeof(flags); ++i) {
        EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
    }
    // agc is read but not printed.
    EXPECT_TRUE(Logged("ParseAlgCapacity:{split:1, hdmiFarrow:1, farrowFilter:0, ve:1, spkAns:0, spkFreqSplit: 0}"));

    const AudHaoDevCapability *all = AudHaoGetDevCapability();
    EXPECT_EQ(all->hasDriver, 1);
    EXPECT_EQ(all->driverType, 1);
    EXPECT_EQ(all->driverId, 10u);
    EXPECT_EQ(all->itemNum, 5u);  // the unnamed and the _BUTT item are counted
    EXPECT_EQ(AudAoConfigTerminalType(), 8u);

    // Device 0: the later <config> wins (format not repeated there: -1), device items accumulate,
    // the 9-channel item is refused, the one starting at the last equipment kept.
    const AudOutPcmCap *d0 = AudGetOutPcmCapById(0);
    ASSERT_NE(d0, nullptr);
    EXPECT_EQ(d0->dev.taskAffinity, 3u);
    EXPECT_EQ(d0->dev.cardId, 1u);
    EXPECT_EQ(d0->dev.devicesId, 2u);
    EXPECT_EQ(d0->dev.subDvcId, 3u);
    EXPECT_EQ(d0->dev.audioType, 6u);
    EXPECT_EQ(d0->dev.defaultOpen, 1u);
    EXPECT_EQ(d0->dev.endianSwap, 0u);
    EXPECT_EQ(d0->dev.deviceIsUsed, 1u);
    EXPECT_EQ(d0->activeAoThread, 1);
    EXPECT_EQ(d0->dev.pcmCfg.channels, 2u);
    EXPECT_EQ(d0->dev.pcmCfg.rate, 48000u);
    EXPECT_EQ(d0->dev.pcmCfg.period_size, 384u);
    EXPECT_EQ(d0->dev.pcmCfg.period_count, 4u);
    EXPECT_EQ(d0->dev.pcmCfg.format, 0xFFFFFFFFu);
    EXPECT_EQ(d0->dev.pcmCfg.stop, 0x1000u);
    EXPECT_EQ(d0->dev.pcmCfg.mode, 0u);
    EXPECT_EQ(d0->portType, 9u);
    EXPECT_EQ(d0->outPort, 6u);
    EXPECT_EQ(d0->plug, 1);
    EXPECT_EQ(d0->sample, 0);
    EXPECT_EQ(d0->openpcm, 1);
    ASSERT_EQ(d0->devItemNum, 3u);
    EXPECT_EQ(d0->items[0].equip, 0u);
    EXPECT_EQ(d0->items[0].channel, 2u);
    EXPECT_EQ(d0->items[0].mapUsed, 1);
    EXPECT_EQ(d0->items[0].mapEnable, 0);
    EXPECT_EQ(d0->items[0].delayQueNum, 3u);
    EXPECT_EQ(d0->items[1].equip, 27u);
    EXPECT_EQ(d0->items[1].mapEnable, 1);
    EXPECT_EQ(d0->items[2].equip, 89u);
    EXPECT_EQ(d0->driverEnable, 1);
    EXPECT_EQ(d0->driverType, 0);
    EXPECT_TRUE(Logged("device item of pcm 0: equipments 89..90 run past 89, cut there"));
    EXPECT_TRUE(Logged("device item of pcm 0 refused: channel 9 above 8"));

    // Device 10: "4096" without the prefix is no stop threshold; driver by the header's rule.
    const AudOutPcmCap *d10 = AudGetOutPcmCapById(10);
    ASSERT_NE(d10, nullptr);
    EXPECT_EQ(d10->dev.pcmCfg.stop, 0xFFFFFFFFu);
    EXPECT_EQ(d10->dev.taskAffinity, 255u);
    EXPECT_EQ(d10->dev.audioType, 8u);
    EXPECT_EQ(d10->driverEnable, 1);
    EXPECT_EQ(d10->driverType, 1);
    EXPECT_EQ(d10->activeAoThread, 0);

    // Device 11: defaults of a bare item.
    const AudOutPcmCap *d11 = AudGetOutPcmCapById(11);
    ASSERT_NE(d11, nullptr);
    EXPECT_EQ(d11->dev.audioType, 13u);
    EXPECT_EQ(d11->portType, 23u);
    EXPECT_EQ(d11->outPort, 67u);
    EXPECT_EQ(d11->devItemNum, 0u);
    EXPECT_EQ(d11->driverEnable, 0);

    for (uint32_t id : {1u, 5u, 12u, 13u}) {
        EXPECT_EQ(AudGetOutPcmCapById(id), nullptr) << id;
    }

    // Look-ups by the monitor's port type, and the device item on the monitor's output port.
    EXPECT_EQ(AudGetOutPcmCapByPortType(21), d10);
    EXPECT_EQ(AudGetOutPcmCapByPortType(9), d0);
    EXPECT_EQ(AudGetOutPcmCapByPortType(20), nullptr);
    EXPECT_EQ(AudGetAoPcmSubDevByPortType(21), &d10->items[1]);
    EXPECT_EQ(AudGetAoPcmSubDevByPortType(9), &d0->items[1]);
    EXPECT_EQ(AudGetAoPcmSubDevByPortType(23), nullptr);

    // Default map: 0, 1, then SPK_L_LOW with 4 channels as 27..30, then the cut group.
    uint32_t count = 0;
    const uint32_t *map = AudsGetDefaultOutMap(&count);
    ASSERT_EQ(std::vector<uint32_t>(map, map + count), (std::vector<uint32_t>{0, 1, 27, 28, 29, 30, 89}));

    // Matrix: a node per item and per outport (unknown names too); maps only for known outputs.
    const AudMatrixInfo *m = AudGetMaxtrixInfoPtr();
    const uint32_t noInput = AudsGetInputEquipEnum(nullptr);
    ASSERT_EQ(m->inNodeNum, 3u);
    const uint32_t inIdx[] = {32, 39, noInput};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m->inNodes[i].portType, 0u);
        EXPECT_EQ(m->inNodes[i].portIndex, inIdx[i]);
        EXPECT_EQ(m->inNodes[i].enable, 1u);
        EXPECT_EQ(m->inNodes[i].inMute + m->inNodes[i].outMute + m->inNodes[i].holdingMix, 0u);
    }
    ASSERT_EQ(m->outNodeNum, 3u);
    const uint32_t outIdx[] = {0, AUD_OUTPUT_EQUIP_NUM, 89};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m->outNodes[i].portType, 1u);
        EXPECT_EQ(m->outNodes[i].portIndex, outIdx[i]);
    }
    ASSERT_NE(m->outPortMaps, nullptr);
    EXPECT_EQ(m->outPortMaps[0].outPortIndex, 0u);
    ASSERT_EQ(m->outPortMaps[0].inPortNum, 2u);
    EXPECT_EQ(m->outPortMaps[0].inPort[0].inPortIndex, 32u);
    EXPECT_EQ(m->outPortMaps[0].inPort[1].inPortIndex, 39u);
    EXPECT_EQ(m->outPortMaps[0].inPort[1].enable, 1u);
    EXPECT_EQ(m->outPortMaps[1].outPortIndex, 89u);
    EXPECT_EQ(m->outPortMaps[1].inPortNum, 0u);
    EXPECT_TRUE(Logged("ParseAoMatrixMap: {outPortIndex:0, inPortNum:2}"));
    EXPECT_TRUE(Logged("matrix_item,portType:1 :{portIndex:90, enable:1, inMute:0, outMute:0, holdingMix:0}"));

    // Only the first reading counts: a second one answers 1 and leaves the lists as they are.
    EXPECT_EQ(AudioInitAoDevicesConfig(SampleDir().c_str()), 1u);
    EXPECT_EQ(AudGetMaxtrixInfoPtr()->inNodeNum, 3u);
    AudsGetDefaultOutMap(&count);
    EXPECT_EQ(count, 7u);
}

// The file the client ships: the soft speaker and the BYOM device, which follows the monitor's
// BYOM events, may each drive the engine; both on the sound server, opened by their events.
TEST_F(AoConfig, ShippedFileNamesTheSoftSpeakerAndTheByomDevice)
{
    ASSERT_EQ(AudioInitAoDevicesConfig((std::string(SHIPPED_CONFIG_DIR) + "/").c_str()), 0u);
    const AudOutPcmCap *soft = AudGetOutPcmCapByPortType(23);
    const AudOutPcmCap *byom = AudGetOutPcmCapByPortType(21);
    ASSERT_NE(soft, nullptr);
    ASSERT_NE(byom, nullptr);
    EXPECT_EQ(soft->dev.pcmDevID, 11u);
    EXPECT_EQ(byom->dev.pcmDevID, 10u);
    for (const AudOutPcmCap *cap : {soft, byom}) {
        EXPECT_EQ(cap->dev.audioType, 8u);
        EXPECT_EQ(cap->dev.defaultOpen, 0u);
        EXPECT_EQ(cap->openpcm, 1);
        EXPECT_EQ(cap->dev.pcmCfg.rate, 48000u);
        EXPECT_EQ(cap->dev.pcmCfg.channels, 2u);
    }
    // Both may drive the engine: the BYOM device plays while the PC's speaker may be closed.
    EXPECT_EQ(soft->driverEnable, 1);
    EXPECT_EQ(byom->driverEnable, 1);
    // The soft speaker holds its output: without it the routing gives it silence in every mode.
    ASSERT_NE(AudsGetAodevCapacity(9), nullptr);
    EXPECT_EQ(AudsGetAodevCapacity(9)->present, 1);
    EXPECT_EQ(AudsGetAodevCapacity(9)->holdOut, 1);
    const AudOutDevItem *byomItem = AudGetAoPcmSubDevByPortType(21);
    ASSERT_NE(byomItem, nullptr);
    EXPECT_EQ(byomItem->equip, 38u);
    uint32_t count = 0;
    const uint32_t *map = AudsGetDefaultOutMap(&count);
    EXPECT_EQ(std::vector<uint32_t>(map, map + count), (std::vector<uint32_t>{40, 41}));

    // The matrix: every decode site's left input on BYOM_L and its right input on BYOM_R, all
    // connected, and no other output row, so the main outputs keep the engine's own map.
    const AudMatrixInfo *m = AudGetMaxtrixInfoPtr();
    ASSERT_EQ(m->outNodeNum, 2u);
    ASSERT_NE(m->outPortMaps, nullptr);
    for (uint32_t side = 0; side < 2; ++side) {
        const AcmStMatrixOutportMap &row = m->outPortMaps[side];
        EXPECT_EQ(row.outPortIndex, 38u + side);
        EXPECT_EQ(m->outNodes[side].portIndex, 38u + side);
        ASSERT_EQ(row.inPortNum, 40u);
        for (uint32_t site = 0; site < 40; ++site) {
            EXPECT_EQ(row.inPort[site].inPortIndex, 100u + 2u * site + side) << "site " << site;
            EXPECT_EQ(row.inPort[site].enable, 1u);
        }
    }
}

TEST_F(AoConfig, BadFilesAndPathsFailWithTheirLine)
{
    vyra::test::TempDir tmp("halao_config");
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_EQ(mkdir((tmp / "audio").c_str(), 0700), 0);
    const std::string dir = tmp.path() + "/";
    const std::string file = dir + "audio/vyra_audio_hal_ao.xml";
    const std::string longDir = dir + std::string(300, 'd') + "/";
    struct Row {
        const char *name;
        const char *content;    // null: no file
        const std::string *directory;
        const char *line;
    } rows[] = {
        {"no file", nullptr, &dir, "load ao config faild. root not find."},
        {"not xml", "<audioconfig><item", &dir, "load ao config faild. root not find."},
        {"wrong root", "<config><outputCapability/></config>", &dir, "load ao config faild."},
        {"path too long", "<audioconfig/>", &longDir, "load ao config faild. not find config file."},
        {"no directory", "<audioconfig/>", nullptr, "load ao config faild. not find config file."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        AoConfigResetForTest();
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        unlink(file.c_str());
        if (r.content != nullptr) {
            ASSERT_TRUE(vyra::test::WriteBytes(file, r.content, strlen(r.content)));
        }
        EXPECT_EQ(AudioInitAoDevicesConfig(r.directory != nullptr ? r.directory->c_str() : nullptr), 1u);
        EXPECT_TRUE(Logged(r.line));
        EXPECT_EQ(AudHaoGetDevCapability()->itemNum, 0u);
    }
}

// tap n of the 128-tap filter from its two stored halves
std::vector<double> Taps(const float *first, const float *rev)
{
    std::vector<double> taps(128);
    for (int n = 0; n < 64; ++n) {
        taps[n] = first[n];
        taps[64 + n] = rev[n];
    }
    return taps;
}

double MagnitudeDb(const std::vector<double> &taps, double hz)
{
    std::complex<double> h = 0;
    for (size_t n = 0; n < taps.size(); ++n) {
        h += taps[n] * std::polar(1.0, -2.0 * M_PI * hz / 48000.0 * static_cast<double>(n));
    }
    return 20.0 * std::log10(std::abs(h));
}

TEST(AoFreqSplit, TablesAreUnityGainLowPassesStoredInHalves)
{
    struct { const char *name; const float *first; const float *rev; double fc; } rows[] = {
        {"200 Hz", AudGetFreqSplit48KOrder128To200HzHamming(), AudGetFreqSplit48KRevOrder128To200HzHamming(), 200},
        {"5 kHz", AudGetFreqSplit48KOrder128To5KHzHamming(), AudGetFreqSplit48KRevOrder128To5KHzHamming(), 5000},
        {"3 kHz", AudGetFreqSplit48K3KHzHamming(), AudGetFreqSplit48KRev3KHzHamming(), 3000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(r.rev[i], r.first[63 - i]) << i;
        }
        std::vector<double> taps = Taps(r.first, r.rev);
        double sum = 0;
        for (double t : taps) {
            sum += t;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_NEAR(MagnitudeDb(taps, 0.0), 0.0, 1e-5);
        // A Hamming window over 128 taps needs about 3.3 * 48000 / 128 Hz to pass from band
        // to stop band: the 200 Hz filter is still at -7 dB at 400 Hz, the stop band begins
        // past that transition for all three.
        const double stopFrom = r.fc + 3.3 * 48000.0 / 128.0;
        if (2.0 * r.fc >= stopFrom) {
            EXPECT_LT(MagnitudeDb(taps, 2.0 * r.fc), -20.0);
        }
        for (double hz = stopFrom; hz <= 24000.0; hz += 25.0) {
            ASSERT_LT(MagnitudeDb(taps, hz), -40.0) << hz;
        }
        EXPECT_GT(MagnitudeDb(taps, r.fc / 4.0), -1.0);  // the pass band stays near unity
        EXPECT_GT(r.first[63], r.first[0]);               // the rising half of the symmetric filter
    }
}

TEST(AoLibrary, ExportsWhatTheEngineBindsAndServesSpareBuffers)
{
    void *lib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"AoAdaptCmdControl", "AoAdaptRegCallbackFunc", "AoAdaptSetScoSample", "AoAdaptSetLineInToMainOut",
          "AcmSrcTracePrintf", "AudGetHalAOInfoPtr", "AudAoCallback", "AudGetOutPcmDevInfoById", "AudHalAoGetPcmDev",
          "AudIsAoI2sPcm", "IsAoEnable", "AudCanSndDataToMaec", "AudHalSetUsbSpkCardId", "AudsGetAodevCapacity", "AudsGetAoAlgCapacity", "AudHaoGetDevCapability", "AudsGetDefaultOutMap",
          "AudGetMaxtrixInfoPtr", "AudGetOutputPortData", "AudGetOutPcmCapById", "AudGetOutPcmCapByPortType",
          "AudGetAoPcmSubDevByPortType", "AudGetFreqSplit48KOrder128To200HzHamming",
          "AudGetFreqSplit48KRevOrder128To200HzHamming", "AudGetFreqSplit48KOrder128To5KHzHamming",
          "AudGetFreqSplit48KRevOrder128To5KHzHamming", "AudGetFreqSplit48K3KHzHamming",
          "AudGetFreqSplit48KRev3KHzHamming", "FIRReSampleInit", "FIRResample", "FIR_Int_1_2_DivdeSubBand",
          "FIR_Int_1_3_DevideSubBand", "FIR_Int_1_4_DivdeSubBand", "FIR_Int_1_6_DivdeSubBand",
          "FIR_Int_32k_48k_DivdeSubBand", "FIR_Sub_2_1", "FIR_Sub_3_1", "FIR_Sub_4_1", "FIR_Sub_6_1", "FIR_Sub_48K_32K",
          "s_fCoef1_3_ALL", "s_fCoef1_3_SubBand", "SRC_Create", "SRC_Process", "SRC_Control", "SRC_Delete",
          "SRC_GetVersion", "SRC_IalgNumAlloc", "SRC_IalgAlloc", "SRC_IalgInitObj", "SRC_IalgActive",
          "SRC_IalgDeactivate", "SRC_IalgControl", "SRC_IalgFree", "SRC_IalgProcess", "SRC_AlgCreate",
          "SRC_AlgDelete", "SRC_AlgAllocMemory", "SRC_AlgFreeMemory", "SRC_IalgFxns", "g_SrcFxns", "mpyu4_src",
          "mpylir_src"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    for (const char *name : {"AudioInitAoDevicesConfig", "AoConfigResetForTest", "AudioOpen", "AudioStrToInt",
                             "AudsGetPortTypeEnum", "AudAoConfigLog",
                             "AoStateResetForTest", "SrcRateHz", "SrcSetFirstRowOnlyForTest",
                             "SRC_resampler_private_IIR_FIR", "AudAoAutoSwitchOutPutTypeEvent", "AudHalOpenPcmDev"}) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    using PortData = uint8_t *(*)(int32_t);
    auto portData = reinterpret_cast<PortData>(dlsym(lib, "AudGetOutputPortData"));
    ASSERT_NE(portData, nullptr);
    uint8_t *spare = portData(90);
    EXPECT_EQ(portData(-1), spare);
    EXPECT_EQ(portData(1000), spare);
    for (int32_t e = 0; e < 90; ++e) {
        ASSERT_NE(portData(e), spare) << e;
    }
    EXPECT_EQ(portData(1) - portData(0), 6144);
    dlclose(lib);
}

}  // namespace
