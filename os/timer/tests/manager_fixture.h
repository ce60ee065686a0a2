/* A timer manager driven tick by tick from the test; callbacks still run on the
 * consumer thread, and Settle() waits until every pushed dispatch has run. */
#ifndef VYRA_OS_TIMER_MANAGER_FIXTURE_H
#define VYRA_OS_TIMER_MANAGER_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "timer_seam.h"
#include "timer_test_util.h"
#include "vyra_os_timer.h"

namespace timer_test {

/* Every test callback counts itself here when it ends. */
inline std::atomic<uint32_t> g_callbacksDone{0};

/* What one firing saw. */
struct Firing {
    uint32_t tick;
    std::string thread;
    OsTmrInfo args;
};

struct Recorder {
    std::mutex lock;
    std::vector<Firing> firings;
    size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return firings.size();
    }
    std::vector<uint32_t> Ticks() {
        std::lock_guard<std::mutex> lk(lock);
        std::vector<uint32_t> t;
        for (auto &f : firings) {
            t.push_back(f.tick);
        }
        return t;
    }
};

/* para[0] is the Recorder. */
inline int32_t RecordingCallback(OsTmrInfo *info) {
    auto *rec = reinterpret_cast<Recorder *>(info->para[0]);
    {
        std::lock_guard<std::mutex> lk(rec->lock);
        rec->firings.push_back({vyra_timer::ManagerCurTimeForTest(), ThreadName(), *info});
    }
    g_callbacksDone++;
    return 0;
}

inline int32_t CountingCallback(OsTmrInfo *info) {
    reinterpret_cast<std::atomic<uint32_t> *>(info->para[0])->fetch_add(1);
    g_callbacksDone++;
    return 0;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyra_timer::ManagerSetManualTickForTest(true);
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        KSOP_NewTimeSetWaitTime(-1);
        IKARST_NEWTIME_Resume();
        Settle();
    }
    void TearDown() override {
        for (void *h : handles_) {
            OsTmrDelete(h);
        }
        Settle();
    }

    void *Create(uint32_t interval, uint32_t type, OsTmrCallback cb, void *arg) {
        OsTmrInfo info{};
        info.paraNum = 1;
        info.para[0] = reinterpret_cast<uintptr_t>(arg);
        info.interval10Ms = interval;
        info.tmrType = type;
        info.callback = cb;
        void *h = nullptr;
        EXPECT_EQ(0, OsTmrCreate(&info, &h));
        if (h != nullptr) {
            handles_.push_back(h);
        }
        return h;
    }

    /* Waits until every dispatch pushed so far has run. */
    static void Settle() {
        ASSERT_TRUE(WaitFor([] { return g_callbacksDone.load() == vyra_timer::ManagerPushCountForTest(); }))
            << "done " << g_callbacksDone.load() << " pushed " << vyra_timer::ManagerPushCountForTest();
    }

    static void Tick(uint32_t n = 1) {
        for (uint32_t i = 0; i < n; ++i) {
            vyra_timer::ManagerTickOnce();
            Settle();
        }
    }

    std::vector<void *> handles_;
};

}  // namespace timer_test

#endif
