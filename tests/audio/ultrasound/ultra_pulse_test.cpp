// The ultrasonic code through the real output HAL on a private sound server: the ultrasound task
// generates the period, AUDAO mixes it into the HAL's 48 kHz reads of the speaker ports, the HAL
// plays them into a null sink at 48 kHz, and the sink's monitor recorded by parec decodes to the
// code in every window.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "audm_ctrl.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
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

// A pacing device that drives the engine, and the ultrasound microphone on the sound server.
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

uint32_t OneCpu(uint32_t *ids, uint32_t max)
{
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0u;
    return 1u;
}

// The detect path: a looped period and white noise, two streams the sound server mixes into the
// room sink; the real input HAL records the sink's monitor as the ultrasound microphone, AUDAI's
// intake hands its frames to queue 339 during a scan, and the ultrasound task reports the code to
// the engine manager.
TEST(UltraPulse, TheMicrophoneOnTheSoundServerHearsTheCode)
{
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=room rate=48000 channels=1 format=s16le"});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ai.xml") << kHalAiConfig;
    std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudMsgCpuReaders readers = {};
    readers.configCpus = OneCpu;
    AudMsgUpdateCpuReaders(&readers);
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudsUltraReset();
    AudAiResetForTest();

    // Eight seconds of the looped period at the speaker's level, and of noise (sox).
    const std::string code = dir.path() + "/code.raw", noise = dir.path() + "/noise.raw";
    {
        std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
        ASSERT_EQ(0, UltraCodeGenerate("Q7X09MKA", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
        std::vector<int16_t> pcm(48000u * 8u);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<int16_t>(static_cast<int32_t>(period[i % period.size()] * 0.15));
        }
        std::ofstream(code, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 -e signed-integer -t raw " + noise +
                           " synth 8 whitenoise vol 0.02 2>/dev/null")
                              .c_str()),
              0);

    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    void *pair[2] = {lib, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), am("AUDAM", 4096),
        monit("AUDMONIT", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &am, &monit}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    struct Tasks {
        void *lib = nullptr;
        std::thread ultra, ai, players[2];
        ~Tasks()
        {
            for (std::thread &p : players) {
                if (p.joinable()) {
                    p.join();
                }
            }
            if (ai.joinable()) {
                (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
                ai.join();  // the HAL is stopped on the way out
            }
            if (ultra.joinable()) {
                (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
                ultra.join();
            }
            void *none[2] = {nullptr, nullptr};
            (void)AudSetHalLibHandle(none);
            dlclose(lib);
            AudsUltraGetInfo()->scanActive.store(0u);
            AudAiResetForTest();
            AudsUltraReset();
        }
    } tasks;
    tasks.lib = lib;
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    ASSERT_EQ(OsMsgRegTask("AUDULTRASOUND", 1024, AudUltraSoundMsgHandler), 0u);
    tasks.ultra = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
    ASSERT_EQ(OsMsgRegTask("AUDAI", 4096, AudAIMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].store(0u);
    tasks.ai = std::thread([] { (void)AudAITaskEntry(nullptr); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].load() != 0u; }, 30000));
    AudSerMsg m = {};
    m.uwMsgID = 1004u;
    m.sdwParam1 = 10;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &m, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAiGetInputInfoTable()[60].bUsed.load() == 1u; }, 30000))
        << "the microphone's port is not in use";

    // The device monitor's record of the microphone reaches the HAL through the input task.
    AudMonitEventInfo plug{};
    plug.portType = 26;
    plug.direct = AUD_PCM_DIRECT_IN;
    plug.insert = 1;
    plug.hasRate = 1;
    plug.pcmConfig.direct = AUD_PCM_DIRECT_IN;
    plug.pcmConfig.channels = 1;
    plug.pcmConfig.rate = 48000;
    plug.pcmConfig.period_size = 384;
    plug.pcmConfig.period_count = 4;
    const char kSource[] = "room.monitor";
    for (size_t i = 0; kSource[i] != '\0'; ++i) {
        plug.pcmConfig.addr[i] = static_cast<AudWChar>(kSource[i]);
        plug.pcmConfig.name[i] = kSource[i];
    }
    AudsAiCmdMonitEvent(&plug);
    AudsUltraNoteActivation(0u, 1u);  // the device monitor activated the microphone for a scan
    tasks.players[0] = std::thread(
        [&] { vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=1 --device=room " + code); });
    tasks.players[1] = std::thread(
        [&] { vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=1 --device=room " + noise); });

    std::vector<std::string> reports;
    const bool got = vyra::test::WaitFor(
        [&] {
            for (const audtest::Received &r : mctrl.Take()) {
                if (r.msg.uwMsgID == MSG_PROJECTION_CODE_FIND) {
                    reports.emplace_back(reinterpret_cast<const char *>(r.data.data()),
                                         strnlen(reinterpret_cast<const char *>(r.data.data()), r.data.size()));
                }
            }
            return reports.size() >= 2u;
        },
        60000);
    printf("%u frames taken from the microphone's queue, %zu reports\n", AudsUltraGetInfo()->framesTaken.load(),
           reports.size());
    EXPECT_TRUE(got);
    for (const std::string &c : reports) {
        EXPECT_EQ(c, "Q7X09MKA");
    }
}

}  // namespace
