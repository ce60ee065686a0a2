// The ultrasonic code through the real HALs on a private sound server: the ultrasound task's
// period mixed by AUDAO into the output HAL's 48 kHz speaker reads and played into a null sink
// (recorded by parec and decoded); a sink's monitor recorded by the input HAL as the ultrasound
// microphone, through AUDAI's intake to the ultrasound task's report; and both in one engine.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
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
#include "ultra_test_support.h"
#include "vyra_audio_monitor.h"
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
// How long a scan is given to report, and so how long the sounds it listens to play: a busy
// machine holds the microphone's road and the detector back for seconds, and a code that had
// stopped meanwhile would be judged on how far they got, not on whether they hear it.
constexpr uint32_t kReportWaitSeconds = 60u;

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
        AudsUltraGetInfo()->scanActive.store(0u);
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
        std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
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
    // A mono 48 kHz raw file played into a sink by its own stream, a player the rig ends when
    // the file has not ended before.
    void Play(const std::string &file, const char *sink)
    {
        // Laid out before the fork: the child only execs.
        vyra::test::ExecList argv({"/usr/bin/pacat", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                                   std::string("--device=") + sink, file});
        const pid_t pid = fork();
        if (pid == 0) {
            execve(argv.front(), argv.data(), environ);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        players.push_back(pid);
    }
    // White noise made by sox, as long as a scan is given.
    std::string Noise(const char *vol)
    {
        const std::string noise = dir.path() + "/noise.raw";
        EXPECT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 -e signed-integer -t raw " + noise + " synth " +
                               std::to_string(kReportWaitSeconds) + " whitenoise vol " + vol + " 2>/dev/null")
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
        printf("%u frames taken from the microphone's queue (%u refused as full), %zu reports\n",
               AudsUltraGetInfo()->framesTaken.load(), q.postFailures, reports.size());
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
    static void ExpectOnlyTheCode(const std::vector<std::string> &reports, const std::string &code)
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
    std::vector<std::string> reports;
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
    const size_t want = 48000u * 2u * 3u;
    const std::string rec = rig.dir.path() + "/ultra.raw";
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
    {
        std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
        ASSERT_EQ(0, UltraCodeGenerate("Q7X09MKA", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
        std::vector<int16_t> pcm(48000u * kReportWaitSeconds);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<int16_t>(static_cast<int32_t>(period[i % period.size()] * 0.15));
        }
        std::ofstream(code, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    const std::string noise = rig.Noise("0.02");
    rig.PlugMicrophone("room.monitor");
    rig.Play(code, "room");
    rig.Play(noise, "room");
    Rig::ExpectOnlyTheCode(rig.Reports(2u), "Q7X09MKA");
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
    Rig::ExpectOnlyTheCode(rig.Reports(2u), "ZK40PA7Q");
}

}  // namespace
