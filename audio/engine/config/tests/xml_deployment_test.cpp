// The configuration the product ships, read whole from the shipped folder, with every accessor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acm_codec_ops.h"
#include "audm_dev_caps.h"
#include "audm_xml_apa.h"
#include "auds_aimix.h"
#include "auds_queue.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace {

TEST(XmlDeployment, ShippedFileReadWhole)
{
    AudmXmlClear();
    ASSERT_EQ(AudmReadXml(SHIPPED_CONFIG_DIR), 0);
    const AudmXmlCfg &cfg = *AudmGetXmlCfg();
    EXPECT_EQ(cfg.terminalType, 0);
    EXPECT_EQ(cfg.localCpu, 1);
    EXPECT_EQ(cfg.masterCpu, 1);
    EXPECT_EQ(cfg.codecCpu, 1);
    EXPECT_EQ(cfg.cpuNum, 1);
    EXPECT_EQ(cfg.slaveNum, 1);
    EXPECT_EQ(cfg.sclient, 1);
    EXPECT_EQ(cfg.softType, 0);
    EXPECT_EQ(cfg.apaRunMode, 0);
    EXPECT_EQ(cfg.isCorvalink, 1);
    EXPECT_EQ(cfg.sampleRate, 5) << "48 kHz as an index";
    EXPECT_EQ(cfg.frameLen, 0) << "8 ms";

    const char *const libs[AUDM_CODEC_NUM] = {"libvyra_codec_g711.so", "libvyra_codec_g722.so",
                                              "libvyra_codec_g722x1c.so", "libvyra_codec_aacld.so",
                                              "libvyra_codec_opus.so", "libvyra_codec_g729.so",
                                              "libvyra_codec_g719.so"};
    // G.722.1C and G.719 have no library in the build: they stay off, so no start tries to
    // load them.
    const int enabled[AUDM_CODEC_NUM] = {1, 1, 0, 1, 1, 1, 0};
    for (uint32_t i = 0; i < AUDM_CODEC_NUM; ++i) {
        EXPECT_STREQ(cfg.codecs[i].libFile, libs[i]);
        EXPECT_EQ(cfg.codecs[i].enable, enabled[i]) << libs[i];
    }
    EXPECT_STREQ(cfg.codecLibDir, "") << "codec libraries sit beside the engine";
    // The codec manager finds each library by the key its file name gives: the part after the
    // 14-character prefix up to the first ".", upper-cased but for "x".
    const char *const keys[AUDM_CODEC_NUM] = {"G711", "G722", "G722x1C", "AACLD", "OPUS", "G729", "G719"};
    for (uint32_t i = 0; i < AUDM_CODEC_NUM; ++i) {
        std::string file = cfg.codecs[i].libFile;
        ASSERT_EQ(file.rfind(ACM_CODEC_LIB_PREFIX, 0), 0u) << file;
        std::string key = file.substr(ACM_CODEC_LIB_PREFIX_LEN, file.find('.') - ACM_CODEC_LIB_PREFIX_LEN);
        for (char &ch : key) {
            if (ch >= 'a' && ch <= 'z' && ch != 'x') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        EXPECT_EQ(key, keys[i]) << file;
    }
    EXPECT_EQ(cfg.netate, 1);
    EXPECT_EQ(cfg.fecv20, 1);
    EXPECT_EQ(cfg.fecv30, 1);
    EXPECT_EQ(cfg.aiplc, 1);

    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    ASSERT_EQ(cpu, &cfg.cpuCfg[0]);
    EXPECT_EQ(AudmGetCpuCfg(1), cpu);
    EXPECT_STREQ(cpu->id, "0x1");
    EXPECT_EQ(cpu->masterctrl, 1);
    EXPECT_EQ(cpu->slavectrl, 1);
    EXPECT_EQ(cpu->ai, 1);
    EXPECT_EQ(cpu->ao, 1);
    EXPECT_EQ(cpu->dec, 1);
    EXPECT_EQ(cpu->maec, 1);
    EXPECT_EQ(cpu->am, 1);
    EXPECT_EQ(cpu->codec, 1);
    EXPECT_EQ(cpu->preproc, 1);
    // No frame-queue pump: they serve platform-side streams through callbacks nothing here
    // registers, so a listed pump would only be woken by the output task every period.
    for (int32_t AudmCpuCfg::*off : {&AudmCpuCfg::xpu, &AudmCpuCfg::sdlocn, &AudmCpuCfg::fmqDown, &AudmCpuCfg::fmqUp,
                                     &AudmCpuCfg::fmqSubmix, &AudmCpuCfg::fmqHdmiIn, &AudmCpuCfg::wakeUp,
                                     &AudmCpuCfg::debug}) {
        EXPECT_EQ(cpu->*off, 0);
    }
    EXPECT_EQ(cpu->ultraSound, 1) << "the ultrasound task listens for a room device's code";
    EXPECT_EQ(AudmLocalCpuHasDecoder(), 1);
    EXPECT_EQ(cfg.cpuCfg[1].cpuId, 0) << "one CPU record";

    EXPECT_EQ(cfg.volumeMin, 0);
    EXPECT_EQ(cfg.volumeMax, 15);
    EXPECT_EQ(AudmGetBindCoreEnable(), 0);
    EXPECT_EQ(AudmGetMuteMode(), 0);
    EXPECT_EQ(AudmGetWaterMarkEnable(), 0);
    EXPECT_EQ(*AudmGetAuxApaEnable(), 0);
    const AudmDnnCfg *dnn = AudmGetDnnOptions();
    EXPECT_EQ(dnn->support, 0);
    EXPECT_EQ(dnn->dnnres, 0);
    const AudmFagcCfg *fagc = AudmGetFagcCfg();
    EXPECT_EQ(fagc->enable, 1);
    EXPECT_EQ(fagc->limit, 1);
    EXPECT_EQ(fagc->target, 3);
    EXPECT_EQ(fagc->compressGain, 6);
    EXPECT_EQ(AudmGetDspItemCfg()->dspItemNum, 0) << "no DSP on this platform";
    EXPECT_EQ(AudmGetTaskAffinityId(4), 0) << "no taskaffinity section";
    EXPECT_EQ(AudmGetTaskAffinityId(99), AUDM_TASK_NO_AFFINITY);
    EXPECT_EQ(AudmGetBeamFormEnable(), 0u);
    EXPECT_EQ(AudmGetMicCheckEnable(), 0);
    EXPECT_EQ(AudmGetFenceCfg()->fenceValid, 0);
    // The input mixer: four in-ports, LOCAL_ALL and the forty encoder streams, none preset.
    ASSERT_EQ(AudmGetAiMixPortNum(), 4u);
    ASSERT_EQ(AudmGetAiMixMapNum(), 41u);
    const AudmAiMixPort *ports = AudmGetAiMixPortCfg();
    const uint32_t wantIn[][2] = {{AUDIO_INPORT_AUTO_MIC, Q_MIC_AI_MIX_F},
                                  {AUDIO_INPORT_SOFT_MIC, Q_SOFT_MIC_AI_MIX_F},
                                  {AUDIO_INPORT_SHARE, Q_ESHARE_AI_MIX_F},
                                  {AUDIO_INPORT_BYOM, Q_BYOM_AI_MIX_F}};
    for (uint32_t i = 0; i < 4u; ++i) {
        EXPECT_EQ(ports[i].use[0] + ports[i].use[1] + ports[i].use[2], 3) << i;
        EXPECT_EQ(ports[i].portId, wantIn[i][0]) << i;
        EXPECT_EQ(ports[i].queueId, wantIn[i][1]) << i;
        EXPECT_EQ(ports[i].dataType, 0u) << i;
    }
    const AudmAiMixMap *maps = AudmGetAiMixMapCfg();
    EXPECT_EQ(maps[0].outPortId, static_cast<uint32_t>(AUDIO_OUTPORT_LOCAL_ALL));
    EXPECT_EQ(maps[0].stream, 0u);
    for (uint32_t j = 1; j < 41u; ++j) {
        EXPECT_EQ(maps[j].used, 1u) << j;
        EXPECT_EQ(maps[j].outPortId, AUDIO_OUTPORT_STREAM1 + j - 1u) << j;
        EXPECT_EQ(maps[j].stream, 1u) << j;
        for (uint32_t i = 0; i < 3u; ++i) {
            EXPECT_EQ(maps[j].inPortMember[i], 0u) << j;
        }
    }
    EXPECT_EQ(std::string(AudmGetCustCfgPath()), std::string(SHIPPED_CONFIG_DIR) + "/");
    EXPECT_EQ(std::string(AudmGetModelCfgPath()), std::string(SHIPPED_CONFIG_DIR) + "/");
    for (uint32_t i = 0; i < AUDM_MAEC_MODEL_NUM; ++i) {
        EXPECT_EQ(AudmGetMaecModelFile(i), nullptr) << "no model files";
    }
    for (uint32_t i = 0; i < AUDM_MOS_MODEL_NUM; ++i) {
        EXPECT_EQ(AudmGetMosModelFile(i), nullptr);
    }

    ASSERT_EQ(AudmEqGetSetNum(), 2u);
    AudmEqGainMap flat{};
    AudmEqGetGainMap(0, &flat);
    EXPECT_EQ(flat.bandCount, 3);
    AudmEqGainMap speech{};
    AudmEqGetGainMapByStr("EQ_SPEECH", &speech);
    EXPECT_FLOAT_EQ(speech.gain24k, -3.0f);
    ASSERT_EQ(speech.bandCount, 5);
    EXPECT_EQ(speech.freqs[4], 8000);
    EXPECT_FLOAT_EQ(speech.gains[0], -6.0f);
    const AudmApaCfg *apa = AudmGetApaCfg();
    ASSERT_EQ(apa->itemCount, 2u);
    EXPECT_EQ(apa->items[0].echoID, 6);
    EXPECT_EQ(apa->items[0].eqType, 1);
    EXPECT_EQ(apa->items[0].mcseEq, 0);
    EXPECT_EQ(apa->items[0].gaintype, 6);
    EXPECT_EQ(apa->items[0].aecmode, 0);
    EXPECT_EQ(apa->items[1].echoID, 7);
    EXPECT_EQ(apa->items[1].gaintype, 7);
    EXPECT_EQ(apa->items[1].mcseEq, 1) << "no mcseEq: the eqType set";
    EXPECT_EQ(apa->channelPresent[6], 1);
    EXPECT_EQ(apa->channelPresent[7], 1);
    EXPECT_EQ(apa->ansmSwitch, 1);
    EXPECT_EQ(apa->mcseInLen, 2);
    EXPECT_EQ(apa->mcseOutLen, 1);
    // A PC's echo path: the canceller's delay estimator runs from the start, the noise
    // suppressor at its high mode.
    EXPECT_EQ(apa->delayEst, 1);
    EXPECT_EQ(apa->nsMode, 2u);
    EXPECT_EQ(apa->bandCount, 1u);
    EXPECT_EQ(apa->bandEnd[0], 8000);
    EXPECT_EQ(apa->mixStrategyCount, 0u);
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(0), 1.0f);
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(1), 0.5f);
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(3), 0.9f);
    EXPECT_FLOAT_EQ(AudmGetAoAnsGain(4), 0.0f);
    const AudmAoAnsEqCfg *eq = AudmGetAoAnsEqCfg();
    ASSERT_EQ(eq->bandCount, 3);
    EXPECT_EQ(eq->freqs[1], 1000);
    EXPECT_FLOAT_EQ(eq->wallMountGains[0], -3.0f);
    EXPECT_FLOAT_EQ(eq->wallEmbedGains[2], 1.0f);
    EXPECT_FLOAT_EQ(eq->standardGains[2], 0.0f);

    // No codec library is loaded here: the answer claims none of them, only the engine's own
    // raw PCM.
    uint32_t words[AUDM_CODEC_CAP_WORDS];
    AudmFillCodecCap(words);
    EXPECT_EQ(words[0], 40u);
    for (uint32_t protocol = 0; protocol < 18u; ++protocol) {
        EXPECT_EQ(words[1 + 10 * protocol], 0u) << "protocol " << protocol;
    }
    EXPECT_EQ(words[1 + 10 * 18], 1u);
    EXPECT_EQ(words[191], 1u);
    EXPECT_EQ(words[192], 1u);
    EXPECT_EQ(words[193], 1u);

    AudmXmlCfg copy;
    EXPECT_EQ(AudmCopyXmlCfg(&copy), 0);
    EXPECT_EQ(std::memcmp(&copy, &cfg, sizeof(copy)), 0);
    EXPECT_EQ(AudmCopyXmlCfg(nullptr), -1);
}

// The microphones the projection library finds by name in the media-control microphone
// plug-in: the share's (what the PC plays: the share port, 20, on the share's engine input, 58)
// and the BYOM speaker's (what meeting programs play into the virtual speakerphone: the BYOM
// port, 21, on the BYOM engine input, 59). Each in the device range of input port ids and
// plug-detected, so that the plug-in can switch and activate it.
TEST(XmlDeployment, ShippedInputsNameTheProjectionMicrophones)
{
    struct Row {
        const char *name;
        uint32_t portType;
        uint32_t adaptId;
        uint32_t portId;
    };
    const Row rows[] = {{"Corvalink", 20u, 58u, 0xAA0003E8u}, {"VyraByom", 21u, 59u, 0xAA0003E9u}};
    AudmXmlClear();
    ASSERT_EQ(AudmReadXml(SHIPPED_CONFIG_DIR), 0);
    uint32_t count = 0;
    AudmDevCapacity **list = AudmGetInputDevCaps(&count);
    for (const Row &row : rows) {
        const AudmDevCapacity *mic = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            if (list[i] != nullptr && std::strcmp(list[i]->devName, row.name) == 0) {
                mic = list[i];
            }
        }
        ASSERT_NE(mic, nullptr) << "no input named \"" << row.name << "\"";
        EXPECT_EQ(mic->portType, row.portType) << row.name;
        EXPECT_EQ(mic->adaptId, row.adaptId) << row.name;
        EXPECT_EQ(mic->portId, row.portId) << row.name;
        EXPECT_EQ(mic->plugDetect, 1u) << row.name;
        EXPECT_EQ(mic->enableCtrl, 1u) << row.name;
        ASSERT_GE(mic->subDevNum, 1u) << row.name;
        EXPECT_STREQ(mic->subDevs[0].subDevName, row.name);
    }
}

}  // namespace
