// The ultrasonic code through the real output HAL on a private sound server: the ultrasound task
// generates the period, AUDAO mixes it into the HAL's 48 kHz reads of the speaker ports, the HAL
// plays them into a null sink at 48 kHz, and the sink's monitor recorded by parec decodes to the
// code in every window.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "audm_ctrl.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "ultra_code.h"
#include "vyra_audio_monitor.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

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

AudMonitEventInfo SpeakerEvent(const char *sink)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = 23;
    e.direct = AUD_PCM_DIRECT_OUT;
    e.insert = 1;
    e.hasRate = 1;
    e.pcmConfig.direct = AUD_PCM_DIRECT_OUT;
    e.pcmConfig.channels = 2;
    e.pcmConfig.rate = 48000;
    e.pcmConfig.period_size = 384;
    e.pcmConfig.period_count = 4;
    for (size_t i = 0; sink[i] != '\0'; ++i) {
        e.pcmConfig.addr[i] = static_cast<AudWChar>(sink[i]);
        e.pcmConfig.name[i] = sink[i];
    }
    return e;
}

uint32_t ToUltra(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0u)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDULTRASOUND, &m, isData);
}

TEST(UltraPulse, ACodeSetOnTheTaskIsRecordedFromTheSinkAndDecodes)
{
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=ultra rate=48000 channels=2 format=s16le",
                                   "set-default-sink ultra"});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ao.xml") << kHalConfig;
    std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudAoResetForTest();
    AudsUltraReset();
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;

    void *lib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto cmd = reinterpret_cast<uint32_t (*)(uint32_t, void *)>(dlsym(lib, "AoAdaptCmdControl"));
    ASSERT_NE(cmd, nullptr);
    void *pair[2] = {nullptr, lib};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), monit("AUDMONIT", 4096),
        dec("AUDDEC", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &monit, &dec}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    // The tasks and the HAL end on every way out of the test, a failed assertion included.
    struct Tasks {
        uint32_t (*cmd)(uint32_t, void *) = nullptr;
        void *lib = nullptr;
        std::thread ultra, ao;
        ~Tasks()
        {
            if (cmd != nullptr) {
                (void)cmd(1u, nullptr);
            }
            if (ao.joinable()) {
                (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
                ao.join();
            }
            if (ultra.joinable()) {
                (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
                ultra.join();
            }
            void *none[2] = {nullptr, nullptr};
            (void)AudSetHalLibHandle(none);
            dlclose(lib);
            AudAoResetForTest();
            AudsUltraReset();
        }
    } tasks;
    tasks.lib = lib;
    ASSERT_EQ(OsMsgRegTask("AUDULTRASOUND", 1024, AudUltraSoundMsgHandler), 0u);
    tasks.ultra = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
    ASSERT_EQ(OsMsgRegTask("AUDAO", 4096, AudAOMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
    tasks.ao = std::thread([] { (void)AudAOTaskEntry(nullptr); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() != 0u; }, 30000));

    // The control task's start-up messages: the processor resources, the working format and the
    // terminal type, which starts the HAL on the configuration folder.
    static uint32_t cpu[6] = {0u, 0u, 0u, 1u, 1u, 1u};
    AudSerMsg m = {};
    m.uwMsgID = 2864u;
    m.sdwParam1 = reinterpret_cast<intptr_t>(cpu);
    m.sdwParam2 = sizeof(cpu);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
    m = {};
    m.uwMsgID = 1011u;
    m.sdwParam1 = 5;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    m = {};
    m.uwMsgID = 1004u;
    m.sdwParam1 = 10;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetRcvGain() == 8192; }, 30000)) << "no start-up";
    tasks.cmd = cmd;
    AudMonitEventInfo plug = SpeakerEvent("ultra");
    ASSERT_EQ(cmd(45u, &plug), 0xF100u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetProcTimes() >= 50u; }, 30000));

    // The control call's code block (switch, 9-byte text, six zero bytes), then the send switch.
    std::vector<uint8_t> block(AUDS_ULTRA_PROJECTION_INFO_LEN, 0u);
    block[0] = 1u;
    std::memcpy(block.data() + 1, "A1B2C3D4", 9u);
    ASSERT_EQ(ToUltra(MSG_SET_ULTRA_PROJECTION_INFO, reinterpret_cast<intptr_t>(block.data()),
                      AUDS_ULTRA_PROJECTION_INFO_LEN, 1u),
              0u);
    ASSERT_EQ(ToUltra(MSG_SET_ULTRASOUND_SEND, 1), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoIsUltraSending() == 1; }, 30000));

    // Three seconds of the sink's monitor, one channel (the left low speaker).
    const size_t want = 48000u * 2u * 3u;
    const std::string rec = dir.path() + "/ultra.raw";
    ASSERT_EQ(vyra::test::PulseServer::Run("timeout 60 parec --raw --format=s16le --rate=48000 --channels=2 "
                                           "--device=ultra.monitor | head -c " +
                                           std::to_string(want * 2u) + " > " + rec),
              0);
    const std::string bytes = vyra::test::ReadFile(rec);
    ASSERT_EQ(bytes.size(), want * 2u);
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4u <= bytes.size(); at += 4u) {
        int16_t v = 0;
        std::memcpy(&v, &bytes[at], 2u);
        left.push_back(v);
    }
    // Every window after the first 200 ms decodes to the code.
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
    EXPECT_EQ(decoded, windows);
}

}  // namespace
