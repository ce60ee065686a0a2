// The engine started from the shipped configuration, as the program starts it, on a private sound
// server: every task the configuration places on the CPU comes up, the automixer among them, no
// frame-queue pump does, and the engine reports itself started and ready.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libgen.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio_entry.h"
#include "audm_notify.h"
#include "audm_ready.h"
#include "auds_agc.h"
#include "auds_ctrltask.h"
#include "iae_api.h"
#include "vyra_audio_msg.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_wait.h"


namespace {

std::mutex g_mu;
std::condition_variable g_cv;
bool g_started = false;

void OnEvent(const IAEEvent *ev, void *)
{
    if (ev->type == AUDM_EVENT_TYPE_NOTIFY && ev->subType == AUDM_NOTIFY_ENGINE_STARTED) {
        std::lock_guard<std::mutex> lock(g_mu);
        g_started = true;
        g_cv.notify_all();
    }
}

std::string DirOf(const char *path)
{
    std::vector<char> copy(path, path + std::strlen(path) + 1u);
    return dirname(copy.data());
}

TEST(ShippedEngine, BecomesReadyWithTheAutomixer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000 channels=2"});
            ASSERT_TRUE(pulse.ready());
            // The voice-processing library, found by its name once loaded from the build.
            ASSERT_NE(dlopen(APA_LIB_PATH, RTLD_NOW | RTLD_GLOBAL), nullptr);
            AudCtrlSetHalLibDir(DirOf(HALAI_LIBRARY).c_str());
            ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
            VyraSetAudioResource(SHIPPED_CONFIG_DIR);
            ASSERT_EQ(VyraAudioInit(), 0);
            {
                std::unique_lock<std::mutex> lock(g_mu);
                EXPECT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_started; }));
            }
            // The started event comes first; the ready flag is set once the terminal type is on its way.
            EXPECT_TRUE(vyra::test::WaitFor([] { return AudmGetEngineReady() == 1u; }, 60000));
            EXPECT_NE(AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].load(), 0u);
            EXPECT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isLoop[TASKIDX_AUDAM].load() != 0u; }, 60000));
            // The shipped fast gain control's settings are accepted: it levels the microphone.
            EXPECT_EQ(AudAMGetFagcInfo()->fagcActive, 1u);
            // The playback task runs, and no frame-queue pump beside it: nothing on this client
            // feeds or drains the platform-side streams they serve, and the engine is ready only
            // once every task the file lists has come up, so a listed pump would be up by now.
            EXPECT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isLoop[TASKIDX_AUDAO].load() != 0u; }, 60000));
            for (uint32_t pump : {TASKIDX_AUDFMQDOWN, TASKIDX_AUDFMQUP, TASKIDX_AUDFMQSUBMIX, TASKIDX_AUDFMQHDMI}) {
                EXPECT_EQ(AudsGetTaskInfo()->isInit[pump].load(), 0u) << pump;
                EXPECT_EQ(AudsGetTaskInfo()->isLoop[pump].load(), 0u) << pump;
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
