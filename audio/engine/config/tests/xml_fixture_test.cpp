// The configuration reader on a table of fixture files, each checked field by field: the root
// and its case, hex ids, the DSP capacity, codecs, queue sizes, volume, repeated sections, the
// order of equaliser sets and echo-canceller items, CPU records and the small sections.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "audm_xml_apa.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace {

using audtest::ReadXmlFile;

struct Case {
    const char *file;
    int32_t result;
    std::function<void(const AudmXmlCfg &)> check;
};

std::string Fixture(const char *name) { return std::string(ENGINE_XML_FIXTURES) + "/" + name; }

const Case kCases[] = {
    {"wrong_root_case.xml", -1,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.localCpu, 0) << "nothing of a refused document is read";
         EXPECT_EQ(cfg.sampleRate, 5);
     }},
    {"hex_id_without_prefix.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.localCpu, -1) << "\"12\" has no 0x";
         EXPECT_EQ(cfg.masterCpu, 0x1f) << "0X is a prefix too";
         EXPECT_EQ(cfg.codecCpu, -1) << "\"0x\" alone";
         EXPECT_EQ(cfg.sampleRate, 48000) << "an index field stores the text as it stands";
         EXPECT_EQ(cfg.cpuCfg[0].cpuId, -1);
         EXPECT_EQ(cfg.cpuCfg[0].ai, 1);
         EXPECT_EQ(AudmGetCpuCfg(cfg.localCpu), nullptr) << "-1 names no CPU record";
         EXPECT_EQ(AudmGetLocalCpuCfg(), nullptr);
     }},
    {"dspcapacity_num3.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.dsp.dspItemNum, 0);
         EXPECT_STREQ(cfg.dsp.dspItems[0].name, "");
     }},
    {"dspcapacity_num2_four_items.xml", 0,
     [](const AudmXmlCfg &cfg) {
         const AudmDspItemCfg *dsp = (&AudmXmlLoaderCfg()->dsp);
         EXPECT_EQ(dsp, &cfg.dsp);
         EXPECT_EQ(dsp->dspItemNum, 2);
         EXPECT_STREQ(dsp->dspItems[0].name, "dsp0");
         EXPECT_STREQ(dsp->dspItems[0].entry, "Entry0");
         EXPECT_STREQ(dsp->dspItems[0].libFile, "lib0.so");
         EXPECT_EQ(dsp->dspItems[0].ana, 1);
         EXPECT_EQ(dsp->dspItems[0].dsa, 0);
         EXPECT_EQ(dsp->dspItems[0].hp, 1) << "a flag stores 1 for any non-zero number";
         EXPECT_EQ(dsp->dspItems[0].srp, 1);
         EXPECT_EQ(dsp->dspItems[0].fft, 0) << "not a number";
         EXPECT_EQ(dsp->dspItems[0].aie, 1);
         EXPECT_STREQ(dsp->dspItems[1].name, "dsp1");
         EXPECT_STREQ(dsp->dspItems[1].libFile, "") << "a 32-character name does not fit";
     }},
    {"codec_child_without_id.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.codecs[AUDM_CODEC_G711].enable, 1);
         EXPECT_STREQ(cfg.codecs[AUDM_CODEC_G711].libFile, "libvyra_codec_g711.so");
         EXPECT_EQ(cfg.codecs[AUDM_CODEC_G722].enable, 0) << "the child without id ends the section";
         EXPECT_EQ(cfg.codecs[AUDM_CODEC_OPUS].enable, 0) << "nothing after it is read";
         EXPECT_STREQ(cfg.codecs[AUDM_CODEC_OPUS].libFile, "");
     }},
    {"slavequeue.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.queueNodeNum[87], 64) << "the lowest-numbered queue containing AO_MATRIX";
         EXPECT_EQ(cfg.queueNodeNum[88], 0);
         EXPECT_EQ(cfg.queueNodeNum[135], 500) << "TTS: Q_TTS_AO_MATRIX_F before Q_AO_OUT_TTS_F";
         EXPECT_EQ(cfg.queueNodeNum[19], 0) << "other children and a switched-off section are not read";
     }},
    {"volume_max_invalid.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.volumeMin, 2);
         EXPECT_EQ(cfg.volumeMax, 15);
     }},
    {"volume_max_absent.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.volumeMin, 3);
         EXPECT_EQ(cfg.volumeMax, 0);
     }},
    {"duplicated_section.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.terminalType, 1) << "a field only the first reading sets stays";
         EXPECT_EQ(cfg.slaveNum, 3) << "the second reading overwrites";
         EXPECT_EQ(cfg.localCpu, 2) << "an element without text sets nothing";
         EXPECT_EQ(cfg.cpuCfg[0].ai, 0);
         EXPECT_EQ(cfg.cpuCfg[0].dec, 1);
         EXPECT_EQ(AudmLocalCpuHasDecoder(), 1);
     }},
    {"apa_before_eqparam.xml", 0,
     [](const AudmXmlCfg &) {
         const AudmApaCfg *apa = AudmGetApaCfg();
         ASSERT_EQ(apa->itemCount, 3u);
         ASSERT_NE(apa->items, nullptr);
         EXPECT_EQ(apa->items[0].echoID, 6);
         EXPECT_EQ(apa->items[0].eqType, 0) << "no equaliser set was read before the first apa";
         EXPECT_EQ(apa->items[0].mcseEq, 0);
         EXPECT_EQ(apa->items[0].gaintype, 6) << "gaintype defaults to the echo channel";
         EXPECT_EQ(apa->items[0].aecmode, AUDM_APA_MODE_BUTT);
         EXPECT_EQ(apa->items[1].echoID, 7);
         EXPECT_EQ(apa->items[1].eqType, 1) << "EQ_B is the second set";
         EXPECT_EQ(apa->items[1].mcseEq, 0) << "EQ_A is the first";
         EXPECT_EQ(apa->items[2].echoID, 7) << "an unknown channel keeps the working record's";
         EXPECT_EQ(apa->items[2].eqType, 0);
         EXPECT_EQ(apa->items[2].mcseEq, 0) << "mcseEq defaults to eqType";
         EXPECT_EQ(apa->channelPresent[6], 1);
         EXPECT_EQ(apa->channelPresent[7], 1);
         EXPECT_EQ(apa->channelPresent[8], 0);
         EXPECT_EQ(apa->bandCount, 0u) << "the second apa's split has one field";
         ASSERT_EQ(AudmEqGetSetNum(), 2u);
         AudmEqGainMap map{};
         AudmEqGetGainMapByStr("EQ_A", &map);
         EXPECT_FLOAT_EQ(map.gain24k, 1.5f);
         ASSERT_EQ(map.bandCount, 2);
         EXPECT_EQ(map.freqs[1], 200);
         EXPECT_FLOAT_EQ(map.gains[1], 2.0f);
     }},
    {"local_cpu_zero.xml", 0,
     [](const AudmXmlCfg &cfg) {
         const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
         EXPECT_EQ(cpu, &AudmXmlLoaderCfg()->cpuCfg[2]) << "0x0 matches the unfilled third record";
         ASSERT_NE(cpu, nullptr);
         EXPECT_EQ(cpu->slavectrl, 0);
         EXPECT_EQ(cfg.cpuCfg[1].cpuId, 2);
         EXPECT_EQ(AudmGetTaskAffinityId(4), 1);
         EXPECT_EQ(AudmGetTaskAffinityId(6), AUDM_TASK_NO_AFFINITY) << "no dec child";
         EXPECT_EQ(AudmGetTaskAffinityId(12), 2);
         EXPECT_EQ(AudmGetTaskAffinityId(13), 3);
         EXPECT_EQ(AudmGetTaskAffinityId(27), 4);
         EXPECT_EQ(AudmGetTaskAffinityId(35), AUDM_TASK_NO_AFFINITY);
     }},
    {"cpu_sections.xml", 0,
     [](const AudmXmlCfg &cfg) {
         EXPECT_EQ(cfg.cpuCfg[0].ai, 0) << "an id over 20 characters, and no id, ignore the section";
         EXPECT_EQ(cfg.cpuCfg[0].cpuId, 0);
         EXPECT_EQ(std::memcmp(cfg.cpuCfg[1].id, "0x000000070000000000", 20), 0) << "20 characters, no terminator";
         EXPECT_EQ(cfg.cpuCfg[1].cpuId, 7) << "digits after the eighth are ignored";
         EXPECT_EQ(cfg.cpuCfg[1].wakeUp, -1);
         EXPECT_EQ(cfg.cpuCfg[1].ultraSound, 2);
         EXPECT_EQ(cfg.cpuCfg[1].debug, 1);
         EXPECT_EQ(cfg.saveLog.slaveCpu, 3);
         EXPECT_STREQ(cfg.saveLog.rcvName, "AUDMCTRL");
         EXPECT_EQ(AudmGetWaterMarkEnable(), 1);
         EXPECT_EQ(AudmXmlLoaderCfg()->apaEnable, 1);
         EXPECT_EQ(cfg.kalman, 2);
         EXPECT_EQ(cfg.stereoMicSwitch, 1);
         EXPECT_EQ(AudmGetMuteMode(), 4);
         EXPECT_EQ(AudmGetBindCoreEnable(), 0);
         EXPECT_EQ(cfg.onCpuId, 5);
         EXPECT_STREQ(cfg.uacSendName, "send");
         EXPECT_STREQ(cfg.uacRcvName, "") << "a 30-character name does not fit";
         EXPECT_EQ(cfg.uacDriver, 2);
         EXPECT_EQ(cfg.uacOut, 1);
         EXPECT_STREQ(AudmGetMaecModelFile(0), "res.bin");
         EXPECT_EQ(AudmGetMaecModelFile(1), nullptr);
         EXPECT_STREQ(AudmGetMaecModelFile(2), "drbx.bin");
         EXPECT_STREQ(AudmGetMaecModelFile(3), "drb.bin");
         EXPECT_EQ(AudmGetMaecModelFile(4), nullptr);
         EXPECT_EQ(AudmGetMosModelFile(1), nullptr) << "a child without modefile ends the section";
     }},
};

class XmlFixture : public ::testing::TestWithParam<Case> {};

TEST_P(XmlFixture, ReadsFieldByField)
{
    const Case &c = GetParam();
    vyra::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(ReadXmlFile(dir, Fixture(c.file)), c.result) << c.file;
    c.check(*AudmXmlLoaderCfg());
}

INSTANTIATE_TEST_SUITE_P(Files, XmlFixture, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char &ch : name) {
        if (ch == '-') {
            ch = '_';
        }
    }
    return name;
});

// The engine's tasks read the loaded configuration through views that cannot write it: only the
// loader's own record is writable.
template <typename Fn>
constexpr bool ReadOnly()
{
    using R = std::invoke_result_t<Fn>;
    return std::is_pointer_v<R> && std::is_const_v<std::remove_pointer_t<R>>;
}
static_assert(ReadOnly<decltype(&AudmGetXmlCfg)>(), "the configuration record");
static_assert(ReadOnly<decltype(&AudmGetLocalCpuCfg)>(), "the local CPU record");
static_assert(ReadOnly<decltype(&AudmGetAuxApaEnable)>(), "the aux 3A switch");
static_assert(ReadOnly<decltype(&AudmGetDnnOptions)>(), "the voice library's options");
static_assert(ReadOnly<decltype(&AudmGetFagcCfg)>(), "the far-end AGC section");
static_assert(ReadOnly<decltype(&AudmGetDspItemCfg)>(), "the DSP items");
static_assert(std::is_same_v<decltype(AudmGetCpuCfg(0)), const AudmCpuCfg *>, "a CPU record");

TEST(XmlRead, TheViewsShowWhatTheLoaderWrote)
{
    AudmXmlClear();
    AudmXmlLoaderCfg()->volumeMax = 9;
    AudmXmlLoaderCfg()->apaEnable = 1;
    AudmXmlLoaderCfg()->fagc.enable = 1;
    AudmXmlSetDefaultVolumeRange(2, 13);
    EXPECT_EQ(AudmGetXmlCfg(), AudmXmlLoaderCfg());
    EXPECT_EQ(AudmGetXmlCfg()->volumeMin, 2);
    EXPECT_EQ(AudmGetXmlCfg()->volumeMax, 13);
    EXPECT_EQ(*AudmGetAuxApaEnable(), 1);
    EXPECT_EQ(AudmGetFagcCfg()->enable, 1);
    AudmXmlClear();
    EXPECT_EQ(AudmGetXmlCfg()->volumeMax, 0);
}

TEST(XmlRead, MissingFileOrEmptyDocumentIsRefused)
{
    vyra::test::TempDir dir;
    AudmXmlClear();
    EXPECT_EQ(AudmReadXml(dir.path().c_str()), -1) << "no file";
    EXPECT_EQ(audtest::ReadXmlText(dir, ""), -1) << "no document";
    EXPECT_EQ(audtest::ReadXmlText(dir, "<audiocfg><device>"), -1) << "not well formed";
    EXPECT_EQ(audtest::ReadXmlText(dir, "<audiocfg/>"), 0);
    EXPECT_EQ(AudmXmlLoaderCfg()->sampleRate, 5) << "a missing sampleRate keeps 5";
}

TEST(XmlRead, SectionsOfTheVoiceProcessingChain)
{
    vyra::test::TempDir dir;
    const char *text = R"(<audiocfg>
      <sdlocn><enable>1</enable><sdmode>2</sdmode><selectmic>4</selectmic><mcsemic>0,5,30</mcsemic></sdlocn>
      <beamform><enable>1</enable><dsamode>2</dsamode><micnum>6</micnum><beamout>3</beamout><beamGain>9</beamGain></beamform>
      <fence><SshapeFence gainDB="1.5"><model resModel="r" fence60Model="s" fence80Model="e"/></SshapeFence>
             <CircleFence gainDB="2"/><TShapeFence gainDB="3" bfName="t"/></fence>
      <mixstrategy><item echoID="MIC02" workmode="1" dst="USBMIC1"/><item echoID="nope" dst="SOFT_MIC"/></mixstrategy>
      <aimix><aimix_port><inport use="true" portid="AUDIO_INPORT_AUTO_MIC" queid="SOFT_MIC" port_name="auto"
                                 data_type="AUD_E_MIC_DATA"/><other/><inport use="TRUE" port_name="second"/></aimix_port>
             <aimix_map><outport id="AUDIO_OUTPORT_MAIN" port_name="main" stream="true"/><x/></aimix_map></aimix>
      <apa mcsesplit="100,2.5,200,300,1.5" mcsemode="m" mcseinlen="4"/>
      <aoAns><mode name="AUD_LOW_FREQ_MID_MODE" gain="0.25"/><mode name="bogus" gain="9"/></aoAns>
    </audiocfg>)";
    ASSERT_EQ(audtest::ReadXmlText(dir, text), 0);
    const AudmXmlCfg &cfg = *AudmXmlLoaderCfg();
    EXPECT_EQ(AudmGetMicCheckEnable(), 1);
    EXPECT_EQ(cfg.sdMode, 2);
    EXPECT_EQ(cfg.micCheck.selectMic[23], 1) << "a list of one entry is ignored";
    EXPECT_EQ(cfg.micCheck.mcseMic[0], 1);
    EXPECT_EQ(cfg.micCheck.mcseMic[1], 0);
    EXPECT_EQ(cfg.micCheck.mcseMic[5], 1);
    EXPECT_EQ(AudmGetBeamFormEnable(), 1u);
    EXPECT_EQ(cfg.bfMicNum, 6);
    EXPECT_EQ(cfg.bfBeamOut, 3);
    EXPECT_EQ(cfg.beamForm.beamGain, 9u);
    const AudmFenceCfg *fence = AudmGetFenceCfg();
    EXPECT_EQ(fence->sShape.present, 1);
    EXPECT_STREQ(fence->sShape.fence60Model, (std::string(dir.path()) + "/s").c_str()) << "inside the model directory";
    EXPECT_EQ(fence->circle.present, 1);
    EXPECT_EQ(fence->tShape.present, 0) << "a circle without bfName ends the section";
    EXPECT_EQ(fence->fenceValid, 0) << "and skips the validity step";
    const AudmApaCfg *apa = AudmGetApaCfg();
    ASSERT_EQ(apa->mixStrategyCount, 2u);
    EXPECT_EQ(apa->mixStrategies[0].echoID, 7);
    EXPECT_EQ(apa->mixStrategies[0].dst, 25);
    EXPECT_EQ(apa->mixStrategies[1].echoID, 7) << "the working record keeps an unknown name's field";
    EXPECT_EQ(apa->mixStrategies[1].dst, 58);
    EXPECT_EQ(apa->bandCount, 2u);
    EXPECT_EQ(apa->bandEnd[0], 100);
    EXPECT_EQ(apa->bandStart[0], 200);
    EXPECT_EQ(apa->bandEnd[1], 300);
    EXPECT_FLOAT_EQ(apa->bandGain[1], 1.5f);
    EXPECT_STREQ(apa->mcseMode, "m");
    EXPECT_EQ(apa->mcseInLen, 4);
    EXPECT_EQ(AudmGetAiMixPortNum(), 2u);
    const AudmAiMixPort *ports = AudmGetAiMixPortCfg();
    EXPECT_EQ(ports[0].use[2], 1);
    EXPECT_EQ(ports[0].portId, 31u);
    EXPECT_EQ(ports[0].queueId, 42u) << "the first queue whose name holds the text: Q_SOFT_MIC_AI_MIX_F";
    EXPECT_STREQ(ports[0].portName, "auto");
    EXPECT_EQ(ports[0].dataType, 0u);
    EXPECT_STREQ(ports[1].portName, "") << "another child takes a position and leaves it cleared";
    EXPECT_STREQ(ports[2].portName, "second");
    EXPECT_EQ(ports[2].queueId, AUDM_QUEUE_NUM);
    EXPECT_EQ(AudmGetAiMixMapNum(), 1u);
    const AudmAiMixMap *maps = AudmGetAiMixMapCfg();
    EXPECT_EQ(maps[0].used, 1);
    EXPECT_EQ(maps[0].outPortId, 0u);
    EXPECT_EQ(maps[0].stream, 1);
    EXPECT_EQ(maps[0].inPortMember[0], 1) << "the main output takes the automatic microphone";
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(2), 0.25f);
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(5), 0.0f);
}

TEST(XmlRead, GrowingListsAreBounded)
{
    vyra::test::TempDir dir;
    std::string text = "<audiocfg><eqparam>";
    for (uint32_t i = 0; i <= AUDM_EQ_SET_MAX; ++i) {
        text += "<item eqIndex=\"E" + std::to_string(i) + "\" freqArray=\"1\" gainArray=\"2\"/>";
    }
    text += "</eqparam><apa>";
    for (uint32_t i = 0; i <= AUDM_APA_ITEM_MAX; ++i) {
        text += "<item echoID=\"MIC01\"/>";
    }
    text += "</apa><mixstrategy>";
    for (uint32_t i = 0; i <= AUDM_MIX_STRATEGY_MAX; ++i) {
        text += "<item echoID=\"MIC02\"/>";
    }
    text += "</mixstrategy><apa><item echoID=\"MIC02\"/></apa></audiocfg>";
    ASSERT_EQ(audtest::ReadXmlText(dir, text), 0);
    EXPECT_EQ(AudmEqGetSetNum(), AUDM_EQ_SET_MAX);
    EXPECT_EQ(AudmGetApaCfg()->itemCount, AUDM_APA_ITEM_MAX) << "a second apa section adds none past the bound";
    EXPECT_EQ(AudmGetApaCfg()->mixStrategyCount, AUDM_MIX_STRATEGY_MAX);
}

TEST(XmlNames, ChannelAndPortTables)
{
    struct Row {
        const char *name;
        int32_t id;
    };
    const Row rows[] = {{"B1", 0},     {"B6", 5},      {"MIC01", 6},      {"MIC02", 7},       {"LineIn-L", 8},
                        {"LineIn-R", 9}, {"M01", 10},  {"M13", 15},       {"M23", 18},        {"USBMIC1", 25},
                        {"USBMIC6", 30}, {"RCA-L", 32}, {"RCA-R", 33},    {"INNERMIC1", 34},  {"INNERMIC24", 57},
                        {"SOFT_MIC", 58}, {"mic01", -1}, {"USBMIC7", -1}};
    for (const Row &r : rows) {
        EXPECT_EQ(AudmGetChannelId(r.name), r.id) << r.name;
    }
    EXPECT_EQ(AudmGetChannelId(nullptr), -1);
    EXPECT_STREQ(AudmGetPortName(0), "beamForm01");
    EXPECT_STREQ(AudmGetPortName(10), "Marr01_01");
    EXPECT_STREQ(AudmGetPortName(18), "Marr03_03");
    EXPECT_STREQ(AudmGetPortName(19), "beamRef01");
    EXPECT_STREQ(AudmGetPortName(31), "mix_16k");
    EXPECT_STREQ(AudmGetPortName(57), "MICARR24");
    EXPECT_STREQ(AudmGetPortName(58), "SOFT_MIC");
    EXPECT_STREQ(AudmGetPortName(59), "input_butt");
    EXPECT_STREQ(AudmGetPortName(60), "input_butt");
    EXPECT_STREQ(AudmGetEchoBitName(2), "floatbit");
    EXPECT_STREQ(AudmEchoBitToName(3), "echo_bit_butt");
    EXPECT_STREQ(AudmSampleRateToName(1), "32k");
    EXPECT_STREQ(AudmSampleRateToName(9), "48k");
    EXPECT_EQ(AudmGetApaMode("APA_MODE_LINEA2"), 10);
    EXPECT_EQ(AudmGetApaMode("APA_MODE_BUTT"), 11);
    EXPECT_EQ(AudmGetApaMode(nullptr), 11);
}

}  // namespace
