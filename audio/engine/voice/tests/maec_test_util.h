// What the voice-processing task's tests share: the engine configuration with n echo items in a
// temporary custom directory, the system queues, the hooks of the scripted test voice library
// and a bounded wait on a condition.
#ifndef MAEC_TEST_UTIL_H
#define MAEC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_queue.h"
#include "vyra_test_files.h"
#include "xml_env.h"

namespace maectest {

constexpr uint32_t kCreate = 1000;
constexpr uint32_t kDel = 1001;
constexpr uint32_t kProcessLen = 1002;
constexpr uint32_t kThreadProcess = 1003;
constexpr uint32_t kProcess = 1004;

template <typename Fn>
Fn Hook(const char *name)
{
    Fn fn = audtest::ApaHook<Fn>(name);
    EXPECT_NE(fn, nullptr) << name << ": the test voice library is not on the path";
    return fn;
}

inline std::vector<uint32_t> Events()
{
    std::vector<uint32_t> ev(4096);
    ev.resize(Hook<unsigned (*)(uint32_t *, unsigned)>("ApaTestEvents")(ev.data(), 4096));
    return ev;
}

inline size_t Count(const std::vector<uint32_t> &ev, uint32_t e)
{
    size_t n = 0;
    for (uint32_t x : ev) {
        n += x == e ? 1u : 0u;
    }
    return n;
}

// Waits until pred holds (false after 10 s of a busy machine).
template <typename P>
bool WaitFor(P pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void EnsureQueues()
{
    if (AudGetSysQueMgr() == nullptr) {
        ASSERT_EQ(AudsInitSysQue(), 0u);
    }
}

// Gives every node waiting in the queues the frame journey uses back to its pool.
inline void ClearQueues()
{
    AcmQueMgr *q = AudGetSysQueMgr();
    if (q == nullptr) {
        return;
    }
    for (uint32_t id : {static_cast<uint32_t>(Q_APA_OUT_F), static_cast<uint32_t>(Q_MIC_MAEC_IN_F),
                        static_cast<uint32_t>(Q_REF_DATA_3A_F), static_cast<uint32_t>(Q_XPU_DSP_IN_DATA)}) {
        (void)AcmQueClear(q, id, __FILE__, __LINE__);
    }
}

// The configuration with n echo items (MIC01, MIC02, ...), the state back to its start, the
// library's log cleared and its scripts reset.
inline void LoadConfig(const vyra::test::TempDir &dir, uint32_t n)
{
    (void)ApaComDebugLogValid(); // opens the library
    std::string xml = "<audiocfg><apa>";
    for (uint32_t i = 0; i < n; ++i) {
        xml += "<item echoID=\"MIC01\" workmode=\"0\"/>";
    }
    xml += "</apa></audiocfg>";
    ASSERT_EQ(audtest::ReadXmlText(dir, xml), 0);
    ASSERT_EQ(AudmGetApaCfg()->itemCount, n);
    EnsureQueues();
    ClearQueues();
    AudApaTaskReset();
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    chn.apaHandle = 0u;
    chn.echoCnt = 0u;
    Hook<void (*)()>("ApaTestClearCommands")();
    Hook<void (*)(uint32_t)>("ApaTestSetCreateFail")(0u);
    Hook<void (*)(uint8_t)>("ApaTestSetHowl")(0u);
    Hook<void (*)(uint32_t, uint32_t)>("ApaTestSetCost")(0u, 0u);
}

}  // namespace maectest

#endif
