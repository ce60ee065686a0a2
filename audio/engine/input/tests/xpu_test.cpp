// The offload task AUDXPU with a test-only DSP library opened by file name: the loader's failure
// cascade, the batch with and without a library, 21 requests at one message, a refused sender,
// and the requester's bounded wait while AUDXPU is not running.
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
#include "aud_engine_msg.h"
#include "auds_xpu.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"

namespace {

using CountersFn = void (*)(int *, int *, int *, unsigned *, AudDspCreateInfo *, int *);

struct Counters {
    int creates = 0, destroys = 0, processCalls = 0, hasLog = 0;
    unsigned lastCount = 0;
    AudDspCreateInfo create = {};
};

class Xpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        (void)AcmQueClear(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
        lib_ = dlopen(XPU_TEST_DSP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        counters_ = reinterpret_cast<CountersFn>(dlsym(lib_, "TestDspCounters"));
        ASSERT_NE(counters_, nullptr);
        std::memset((&AudmXmlLoaderCfg()->dsp), 0, sizeof(AudmDspItemCfg));
        AudmXmlLoaderCfg()->beamForm.micNum = 8;
        AudmXmlLoaderCfg()->beamForm.beamOut = 2;
        AudmXmlLoaderCfg()->micCheck.sdMode = 3;
        audtest::ClearLog();
    }
    void TearDown() override
    {
        StopTask();
        // Nothing of a finished case may stay behind: its nodes point into its stack.
        (void)AcmQueClear(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
        AudsDspUnInit();
        std::memset((&AudmXmlLoaderCfg()->dsp), 0, sizeof(AudmDspItemCfg));
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }
    static void SetItems(int32_t num, const char *lib, const char *entry)
    {
        AudmDspItemCfg *c = (&AudmXmlLoaderCfg()->dsp);
        c->dspItemNum = num;
        for (uint32_t i = 0; i < AUDM_DSP_ITEM_NUM; ++i) {
            std::strncpy(c->dspItems[i].libFile, lib, AUDM_DSP_TEXT_LEN - 1u);
            std::strncpy(c->dspItems[i].entry, entry, AUDM_DSP_TEXT_LEN - 1u);
        }
    }
    Counters Read() const
    {
        Counters c;
        counters_(&c.creates, &c.destroys, &c.processCalls, &c.lastCount, &c.create, &c.hasLog);
        return c;
    }
    void StartTask()
    {
        ASSERT_EQ(OsMsgRegTask("AUDXPU", 1024, AudXpuMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(0u);
        task_ = std::thread([] { (void)AudXpuTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].load() == 0u) {
            std::this_thread::yield();
        }
    }
    void StopTask()
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDXPU");
            task_.join();
        }
    }
    void *lib_ = nullptr;
    CountersFn counters_ = nullptr;
    std::thread task_;
    audtest::RecordingTask mctrl_{"AUDMCTRL", 1024};
};

TEST_F(Xpu, LoaderCascadeStopsAtTheFirstFailingStep)
{
    ASSERT_EQ(mctrl_.RegResult(), 0u);
    mctrl_.Start();
    struct Case {
        const char *what;
        int32_t num;
        const char *lib;
        const char *entry;
        uint32_t result;
        int creates, destroys;  // during this case
        uint32_t dspCount;
    };
    const Case cases[] = {
        {"no DSP configured", 0, "", "", 0u, 0, 0, 0u},
        {"three DSPs", 3, "libvyra_test_dsp.so", "TestDspEntry", 1u, 0, 0, 3u},
        {"missing library", 1, "libvyra_no_such_dsp.so", "TestDspEntry", 1u, 0, 0, 1u},
        {"missing entry", 1, "libvyra_test_dsp.so", "NoSuchEntry", 1u, 0, 0, 1u},
        {"missing function", 1, "libvyra_test_dsp.so", "TestDspEntryNoControl", 1u, 0, 0, 1u},
        {"create returns 0", 1, "libvyra_test_dsp.so", "TestDspEntryCreateFails", 1u, 1, 1, 1u},
        {"two working", 2, "libvyra_test_dsp.so", "TestDspEntry", 0u, 2, 0, 2u},
    };
    for (const Case &c : cases) {
        SetItems(c.num, c.lib, c.entry);
        const Counters before = Read();
        EXPECT_EQ(AudsDspInit(), c.result) << c.what;
        const Counters after = Read();
        EXPECT_EQ(after.creates - before.creates, c.creates) << c.what;
        EXPECT_EQ(after.destroys - before.destroys, c.destroys) << c.what;
        if (c.result == 0u || c.num >= 3) {
            EXPECT_EQ(AudXpuGetDspCount(), c.num >= 3 ? 0u : c.dspCount) << c.what;
        }
        AudsDspUnInit();
    }
    const Counters last = Read();
    // Both working items are destroyed at the end; the creation record is the configured one.
    EXPECT_EQ(last.destroys, 3);
    EXPECT_EQ(last.hasLog, 1);
    EXPECT_EQ(last.create.micNum, 8u);
    EXPECT_EQ(last.create.beamOut, 2u);
    EXPECT_EQ(last.create.micNum2, 8u);
    EXPECT_EQ(last.create.value90, 90u);
    EXPECT_EQ(last.create.value48, 48u);
    EXPECT_EQ(last.create.value224, 224u);
    EXPECT_EQ(last.create.sdMode, 3u);
    // The loader's lines go out as slave-log records to the engine manager.
    ASSERT_TRUE(mctrl_.WaitCount(7u));
    std::string all;
    for (const auto &r : mctrl_.Take()) {
        all.append(r.data.begin(), r.data.end());
    }
    for (const char *text : {"Dsp num [3] larger than max 2.", "Dsp idx [0] load dyn library failed.",
                             "Dsp idx [0] failed to find entry func.", "Dsp idx [0] failed to run Entry func.",
                             "Dsp idx [0] failed to run create func.", "Dsp idx [1] init done."}) {
        EXPECT_NE(all.find(text), std::string::npos) << text;
    }
}

// Requests from three requester threads through the real task: zeroed without a library, the
// library's pattern with one.
TEST_F(Xpu, RequestsAreAnsweredZeroedWithoutALibraryAndProcessedWithOne)
{
    for (const bool withDsp : {false, true}) {
        SetItems(withDsp ? 1 : 0, "libvyra_test_dsp.so", "TestDspEntry");
        StartTask();
        std::vector<std::thread> threads;
        std::vector<std::vector<uint8_t>> outs(3, std::vector<uint8_t>(64, 0x5A));
        std::vector<uint32_t> results(3, 9u);
        for (uint32_t t = 0; t < 3u; ++t) {
            threads.emplace_back([&, t] {
                AudXpuClient client = {};
                client.request.words[0] = 10u * (t + 1u);
                client.request.outLen = 64u;
                client.request.out = outs[t].data();
                // A generous bound here: the served path is what this case is about.
                results[t] = AudXpuRequest(&client, t == 2u ? TASKIDX_AUDSL : TASKIDX_AUDAI, 20000u);
                AudXpuClientRelease(&client);
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        for (uint32_t t = 0; t < 3u; ++t) {
            EXPECT_EQ(results[t], 0u) << withDsp << " " << t;
            for (uint32_t k = 0; k < 64u; ++k) {
                ASSERT_EQ(outs[t][k], withDsp ? static_cast<uint8_t>(10u * (t + 1u) + k) : 0u) << withDsp << t << k;
            }
        }
        StopTask();
        AudsDspUnInit();
    }
    EXPECT_EQ(AudXpuGetTimeoutCount(), 0u);
}

// Requesters waiting in threads until their requests sit in the queue.
class Requesters {
public:
    Requesters(uint32_t n, uint32_t outLen, uint32_t waitMs) : clients_(n), outs_(n, std::vector<uint8_t>(outLen, 0x5A)), results_(n, 9u)
    {
        for (uint32_t i = 0; i < n; ++i) {
            clients_[i].request.words[0] = i;
            clients_[i].request.outLen = outLen;
            clients_[i].request.out = outs_[i].data();
            threads_.emplace_back([this, i, waitMs] { results_[i] = AudXpuRequest(&clients_[i], TASKIDX_AUDAI, waitMs); });
        }
    }
    ~Requesters() { Join(); }
    // Every request queued (the requesters wait on their semaphores then).
    static bool WaitQueued(uint32_t n)
    {
        uint32_t err = 0;
        for (int spin = 0; spin < 2000000; ++spin) {
            if (AcmQueGetNodeNum(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, &err) >= n) {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }
    void Join()
    {
        for (std::thread &t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
        for (AudXpuClient &c : clients_) {
            AudXpuClientRelease(&c);
        }
    }
    uint32_t Result(uint32_t i) const { return results_[i]; }
    const std::vector<uint8_t> &Out(uint32_t i) const { return outs_[i]; }

private:
    std::vector<AudXpuClient> clients_;
    std::vector<std::vector<uint8_t>> outs_;
    std::vector<uint32_t> results_;
    std::vector<std::thread> threads_;
};

TEST_F(Xpu, TwentyOneRequestsAtOneMessageProcessTwentyAndAnswerTheLastAtOnce)
{
    ASSERT_EQ(AudsUnInitSysQue(), 0u);
    ASSERT_EQ(AudsSetQueNodeNum(Q_XPU_DSP_IN_DATA, 21u), 0);
    ASSERT_EQ(AudsInitSysQue(), 0u);
    SetItems(1, "libvyra_test_dsp.so", "TestDspEntry");
    ASSERT_EQ(AudsDspInit(), 0u);
    {
        Requesters r(21u, 16u, 60000u);
        ASSERT_TRUE(Requesters::WaitQueued(21u));
        const Counters before = Read();
        AudXpuDriveHifi3Dsp();
        const Counters after = Read();
        r.Join();
        EXPECT_EQ(after.processCalls - before.processCalls, 1);
        EXPECT_EQ(after.lastCount, 20u);
        // The queue is first in, first out; whichever request came last is answered untouched.
        uint32_t untouched = 0;
        for (uint32_t i = 0; i < 21u; ++i) {
            EXPECT_EQ(r.Result(i), 0u) << i;
            if (r.Out(i)[3] == 0x5Au) {
                ++untouched;
            } else {
                EXPECT_EQ(r.Out(i)[3], static_cast<uint8_t>(i + 3u)) << i;
            }
        }
        EXPECT_EQ(untouched, 1u);
    }
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, &err), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Too much requests for DSP!"));
    ASSERT_EQ(AudsUnInitSysQue(), 0u);
    ASSERT_EQ(AudsSetQueNodeNum(Q_XPU_DSP_IN_DATA, 20u), 0);
    ASSERT_EQ(AudsInitSysQue(), 0u);
}

TEST_F(Xpu, OtherSendersAndOtherIdsAreRefusedAndTakeNothing)
{
    StartTask();
    // A request sits in the queue while its requester waits; the message that would have
    // announced it is sent by the test below, not by the requester's own post (already handled).
    Requesters r(1u, 8u, 60000u);
    ASSERT_TRUE(Requesters::WaitQueued(1u) || r.Result(0) != 9u);
    r.Join();
    EXPECT_EQ(r.Result(0), 0u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_XPU_TIMER;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAO, TASKIDX_AUDXPU, &m, 0u), 0u);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Unsupported msg. udwTaskID[5] uwMsgID[1269]."));
    m.uwMsgID = AUD_MSG_IN_DEVICE_MUTE;
    m.sdwParam2 = 77;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDXPU, &m, 0u), 0u);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Unsupported Msg, MsgID[0x4f6]"));
    EXPECT_EQ(AudXpuGetLastParam(), 77);
}

// AUDXPU not running: the requester gives up after its bound with its output cleared, and the
// request is cancelled: when the task comes up, the late answers are dropped, neither written
// into the buffer the requester has moved on with nor posted to its semaphore, even after the
// requester was released; the next request is served on its own.
TEST_F(Xpu, RequesterWithoutARunningTaskTimesOutAndItsLateAnswerIsDropped)
{
    SetItems(1, "libvyra_test_dsp.so", "TestDspEntry");
    std::vector<uint8_t> out(32, 0x5A);
    AudXpuClient client = {};
    client.request.words[0] = 1u;
    client.request.outLen = 32u;
    client.request.out = out.data();
    const uint32_t before = AudXpuGetTimeoutCount();
    const uint32_t lateBefore = AudXpuGetLateAnswerCount();
    EXPECT_EQ(AudXpuRequest(&client, TASKIDX_AUDAI, AUDXPU_WAIT_MS), 1u);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(client.outstanding.load(), 0u);
    std::fill(out.begin(), out.end(), 0x5A);
    EXPECT_EQ(AudXpuRequest(&client, TASKIDX_AUDAI, AUDXPU_WAIT_MS), 1u);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(AudXpuGetTimeoutCount() - before, 2u);
    EXPECT_EQ(client.timeouts, 2u);
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, &err), 2u);
    EXPECT_TRUE(audtest::LogHas("Auds", "no answer in time"));
    // A third requester gives up and is released (its semaphore destroyed) before the task runs.
    {
        std::vector<uint8_t> gone(32, 0x11);
        AudXpuClient released = {};
        released.request.outLen = 32u;
        released.request.out = gone.data();
        EXPECT_EQ(AudXpuRequest(&released, TASKIDX_AUDAI, AUDXPU_WAIT_MS), 1u);
        AudXpuClientRelease(&released);
    }
    // The requester goes on with its buffer; the task comes up and meets the three old requests.
    std::fill(out.begin(), out.end(), 0x33);
    StartTask();
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_XPU_TIMER;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDXPU, &m, 0u), 0u);
    // Messages are handled in order: once the refusal is logged, the batch before it has run.
    m.uwMsgID = 1;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAO, TASKIDX_AUDXPU, &m, 0u), 0u);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Unsupported msg. udwTaskID[5] uwMsgID[1]."));
    EXPECT_EQ(AudXpuGetLateAnswerCount() - lateBefore, 3u);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0x33));
    EXPECT_EQ(OsSemTryWait(&client.sem), OS_SEM_TIMEOUT);
    EXPECT_TRUE(audtest::LogHas("Auds", "dropped: its requester gave up"));
    client.request.words[0] = 40u;
    EXPECT_EQ(AudXpuRequest(&client, TASKIDX_AUDAI, 20000u), 0u);
    EXPECT_EQ(out[5], 45u);
    EXPECT_EQ(client.outstanding.load(), 0u);
    AudXpuClientRelease(&client);
}

}  // namespace
