// The "AudHAI" and "AudHAO" commands through IAEDebug with both real HAL libraries loaded by name
// and bound by the engine's own binding code: each module reaches its own library, a library not
// loaded or a name not in it gives -1 with no reply. The engine is linked into this program and
// the program itself defines one of the HAL's names: the command still reaches the HAL's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "audm_ready.h"
#include "auds_aitask.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "dbg_cmd_run.h"
#include "iae_api.h"
#include "iae_impl_utils.h"
#include "vyra_test_paths.h"

namespace {
std::atomic<int> g_interposerCalls{0};
}

// A definition in the program under one of the input HAL's names.
extern "C" __attribute__((visibility("default"))) int32_t AudhaiDbgGetVersion(uint32_t, char **, uint32_t, uint32_t)
{
    g_interposerCalls.fetch_add(1);
    return 77;
}

namespace {

using audtest::CmdRun;

CmdRun Cmd(uint32_t module, const char *name, std::vector<std::string> args)
{
    return audtest::DbgCmd(module, name, std::move(args));
}

class HalForwarders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ai_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ao_ = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(ai_, nullptr) << dlerror();
        ASSERT_NE(ao_, nullptr) << dlerror();
        void *pair[2] = {ai_, ao_};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        // The engine registers its debug output with each library as it does at start.
        (void)AudAiBindHal();
        (void)AudAOInitHalAdapt();
    }
    static void TearDownTestSuite()
    {
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        // The libraries stay loaded: their threads and callbacks may outlive the suite.
    }
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        Restore();
    }
    void TearDown() override
    {
        Restore();
        AudmSetEngineReady(0u);
    }
    static void Restore()
    {
        void *pair[2] = {ai_, ao_};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    }
    static void *ai_;
    static void *ao_;
};
void *HalForwarders::ai_ = nullptr;
void *HalForwarders::ao_ = nullptr;

TEST_F(HalForwarders, GetVersionReachesEachModulesOwnLibrary)
{
    CmdRun in = Cmd(1u, "GetVersion", {});
    EXPECT_EQ(in.rc, 0);
    EXPECT_EQ(in.texts, std::vector<std::string>{"Hal AI version: V2.1.0"});
    CmdRun out = Cmd(2u, "GetVersion", {});
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.texts, std::vector<std::string>{"Hal AO version: V2.1.0"});
    EXPECT_EQ(g_interposerCalls.load(), 0) << "the program's own definition is not taken";
    // The HAL's own argument checks and texts.
    CmdRun bad = Cmd(1u, "GetVersion", {"x"});
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.texts, std::vector<std::string>{"invalid param\r\n"});
    CmdRun slot = Cmd(1u, "ShowSlotData", {"23", "1"});
    EXPECT_EQ(slot.texts, std::vector<std::string>{"Param Fail\r\n"});
    slot = Cmd(1u, "ShowSlotData", {"0", "385"});
    EXPECT_EQ(slot.texts, std::vector<std::string>{"Param Fail\r\n"});
}

TEST_F(HalForwarders, AnOutputHalNotLoadedAnswersMinusOneWithoutReply)
{
    void *pair[2] = {ai_, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    for (const char *name : {"GetVersion", "GetHalAOInfo", "GetPcmDevInfo", "GetPcmCallTime"}) {
        SCOPED_TRACE(name);
        const CmdRun r = Cmd(2u, name, {"0"});
        EXPECT_EQ(r.rc, -1);
        EXPECT_TRUE(r.texts.empty());
    }
    const CmdRun in = Cmd(1u, "GetVersion", {});
    EXPECT_EQ(in.rc, 0);
    EXPECT_EQ(in.texts, std::vector<std::string>{"Hal AI version: V2.1.0"});
    // A library without the names (the input HAL in the output's place): -1, nothing sent.
    void *swapped[2] = {ai_, ai_};
    ASSERT_EQ(AudSetHalLibHandle(swapped), 0);
    for (const char *name : {"GetVersion", "GetHalAOInfo", "GetPcmDevInfo", "GetPcmCallTime"}) {
        SCOPED_TRACE(name);
        const CmdRun r = Cmd(2u, name, {});
        EXPECT_EQ(r.rc, -1);
        EXPECT_TRUE(r.texts.empty());
    }
    void *none[2] = {nullptr, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(none), 0);
    for (const char *name : {"GetVersion", "GetHalAIInfo", "GetIISInfo", "ShowSlotData", "GetPcmDevInfo",
                             "GetPcmCallTime"}) {
        SCOPED_TRACE(name);
        const CmdRun r = Cmd(1u, name, {});
        EXPECT_EQ(r.rc, -1);
        EXPECT_TRUE(r.texts.empty());
    }
}

}  // namespace
