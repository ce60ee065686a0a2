// The localisation task AUDSL started on the real bus for a test: the configuration, the system
// queues, a recording engine-service task, and the ways to feed it frames and wait for them; with
// the scripted test library bound and a recording engine manager.
#ifndef SDLOCN_FIXTURE_H
#define SDLOCN_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sdlocn.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "xml_env.h"

namespace sdlocntest {

using CallsFn = const char *(*)(float *, AudSdlocnControlRecord *, int *);

inline size_t CountLines(const std::string &text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        if (l.text.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

class Sdlocn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine's data directory is the one the configuration was read from.
        (void)audtest::ReadXmlText(dir_, "<audiocfg></audiocfg>");
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudmXmlLoaderCfg()->micCheck.enable = 1;
        AudmXmlLoaderCfg()->micCheck.sdMode = 2;
        AudmXmlLoaderCfg()->micCheck.allMicNum = 4;
        AudmXmlLoaderCfg()->micCheck.temperature = 1;
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        ctrl_.Start();
        ASSERT_EQ(OsMsgRegTask("AUDSL", 4096, AudSdlocnMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDSL].store(0u);
        task_ = std::thread([] { (void)AudSdlocnTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDSL].load() == 0u) {
            std::this_thread::yield();
        }
        audtest::ClearLog();
    }
    void TearDown() override
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDSL");
            task_.join();
        }
        AudSdlocnReset();
        (void)AudSdlocnBindLibrary(nullptr);
        std::memset(&AudmXmlLoaderCfg()->micCheck, 0, sizeof(AudmXmlLoaderCfg()->micCheck));
    }
    static void Send(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        ASSERT_EQ(AudsTransferMsg(src, TASKIDX_AUDSL, &m, 0u), 0u);
    }
    static void SendData(uint16_t id, const void *data, uint32_t len)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = reinterpret_cast<intptr_t>(data);
        m.sdwParam2 = static_cast<int32_t>(len);
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDSL, &m, 1u), 0u);
    }
    // Messages are handled in order: a line logged by a later one means the earlier ones ran.
    static void Sync()
    {
        static int k = 100;
        ++k;
        Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_BACK_TALK, k);
        ASSERT_TRUE(audtest::WaitLogHas("Auds", "Switch Talk Mode[" + std::to_string(k) + "]"));
    }
    // One frame of the array (4 microphones) through queue 10 and MSG_SDLOCN_WRITE.
    static void PostFrame()
    {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        auto *d = static_cast<int32_t *>(AcmQueNodePayload(node));
        for (uint32_t i = 0; i < 4u * 384u; ++i) {
            d[i] = static_cast<int32_t>((i * 7u) % 2000u) - 1000;
        }
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_MIC_SDLOCN_IN_F), 0u);
        Send(TASKIDX_AUDTIMER, AUD_MSG_SDLOCN_WRITE);
    }
    // n frames, waited for.
    static void Frames(uint32_t n)
    {
        for (uint32_t f = 0; f < n; ++f) {
            ASSERT_NO_FATAL_FAILURE(PostFrame());
            if (f % 4u == 3u) {
                Sync();
            }
        }
        Sync();
    }
    static AudSdlocnStatus Status()
    {
        AudSdlocnStatus s;
        AudSdlocnGetStatus(&s);
        return s;
    }
    // One data directory for the whole program: the engine takes its capture root from the first
    // configuration read and keeps it, so the folder that root lies in outlives every test.
    static vyra::test::TempDir &DataDir()
    {
        static vyra::test::TempDir dir;
        return dir;
    }
    vyra::test::TempDir &dir_ = DataDir();
    audtest::RecordingTask ctrl_{"AUDCTRL", 1024};
    std::thread task_;
};

using ScriptFn = unsigned (*)(const float *, unsigned);

// The test library bound and started; its scripted azimuths come back block by block.
class SdlocnScripted : public Sdlocn {
protected:
    void SetUp() override
    {
        Sdlocn::SetUp();
        lib_ = dlopen(SDLOCN_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        script_ = reinterpret_cast<ScriptFn>(dlsym(lib_, "TestSdlocnScript"));
        ASSERT_NE(script_, nullptr);
        ASSERT_EQ(AudSdlocnBindLibrary(SDLOCN_TEST_LIBRARY), 0);
        ASSERT_EQ(mctrl_.RegResult(), 0u);
        mctrl_.Start();
        Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 4);
        // The terminal type's handler ends with this line, after the initialisation and the
        // state it sets.
        ASSERT_TRUE(audtest::WaitLogHas("Auds", "Set enTerminalID[0x4]"));
    }
    void TearDown() override
    {
        Sdlocn::TearDown();
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }
    // The library initialised again with a signal processor in the configuration.
    static void StartWithSignalProcessor()
    {
        AudmDspItemCfg *dsp = (&AudmXmlLoaderCfg()->dsp);
        const AudmDspItemCfg saved = *dsp;
        std::memset(dsp, 0, sizeof(*dsp));
        dsp->dspItemNum = 1;
        dsp->dspItems[0].srp = 1u;
        Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 5);
        const bool started = audtest::WaitLogHas("Auds", "Set enTerminalID[0x5]");
        *dsp = saved;
        ASSERT_TRUE(started);
        ASSERT_EQ(Status().dspSuport, 1u);
    }
    void *lib_ = nullptr;
    ScriptFn script_ = nullptr;
    audtest::RecordingTask mctrl_{"AUDMCTRL", 1024};
};

}  // namespace sdlocntest

#endif
