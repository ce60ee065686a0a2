// AUDAI on the real bus with the real input HAL opened by name, on a private sound server: a
// 1 kHz tone played into a null sink is captured from its monitor by the HAL's share device and
// arrives in AUDAI's frame of the shared-content port, at 1 kHz and at its level.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ai_share_rig.h"
#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace {



TEST(AiPulse, ASharedToneReachesTheInputFramesAtItsFrequencyAndLevel)
{
    vyra::test::PulseServer pulse({});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ai.xml") << aishare::kHalConfig;
    std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);
    ASSERT_EQ(AudsInitSysQue(), 0u);
    // Drive messages go to every CPU of the configuration: this one.
    AudMsgCpuReaders readers = {};
    readers.configCpus = aishare::OneCpu;
    AudMsgUpdateCpuReaders(&readers);
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;

    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    void *pair[2] = {lib, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), am("AUDAM", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &am}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    ASSERT_EQ(OsMsgRegTask("AUDAI", 4096, AudAIMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].store(0u);
    std::thread task([] { (void)AudAITaskEntry(nullptr); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].load() != 0u; }, 30000));

    std::string module;
    aishare::StartShareCapture(pulse, &module);
    if (HasFatalFailure()) {
        return;
    }
    const std::string tone = dir.path() + "/tone.raw";
    aishare::WriteStereoTone(tone, 4u);
    // The device monitor's record of the sink reaches the HAL through the input task.
    AudMonitEventInfo plug = aishare::SinkPlugEvent();
    AudsAiCmdMonitEvent(&plug);
    std::thread player(
        [&] { vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=spk " + tone); });

    // What AUDAI hands the automixer of the shared-content port, frame by frame.
    std::vector<double> heard;
    size_t toneFrames = 0;
    const bool got = vyra::test::WaitFor(
        [&] {
            uint32_t err = 0;
            while (AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), Q_ESHARE_AI_MIX_F, &err, __FILE__, __LINE__)) {
                const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
                int peak = 0;
                for (uint32_t i = 0; i < n->samples; ++i) {
                    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
                }
                if (peak > 4000 && n->samples == 384u && n->channels == 2u) {
                    ++toneFrames;
                    heard.insert(heard.end(), s, s + 384);
                }
                (void)AcmQueReturn(AudGetSysQueMgr(), n, __FILE__, __LINE__);
            }
            return toneFrames >= 125u;
        },
        30000);
    player.join();
    EXPECT_TRUE(got);
    if (got) {
        const double p1k = vyra::test::Goertzel(heard, 1000, 48000);
        printf("%zu tone frames; 1 kHz amplitude %.0f; 1 kHz / 1.5 kHz power %.0f\n", toneFrames,
               vyra::test::ToneAmplitude(heard, 1000, 48000), p1k / vyra::test::Goertzel(heard, 1500, 48000));
        EXPECT_GT(p1k, 100 * vyra::test::Goertzel(heard, 1500, 48000));
        EXPECT_GT(p1k, 100 * vyra::test::Goertzel(heard, 440, 48000));
        EXPECT_NEAR(vyra::test::ToneAmplitude(heard, 1000, 48000), 8000, 1600);
    }
    (void)pulse.Pactl("unload-module " + module);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
    task.join();  // the HAL is stopped on the way out
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    dlclose(lib);
    AudAiResetForTest();
}

}  // namespace
