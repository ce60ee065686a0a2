// The output task on the real bus over the test output HAL: the fixture the output task's tests
// share. A stand-in AUDCTRL, AUDMCTRL and AUDDEC record what the task sends.
#ifndef AO_TASK_FIXTURE_H
#define AO_TASK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include <thread>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "ao_test_hal.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "vyra_test_paths.h"

namespace audtest {

using Hal = TestOutputHal;

// One decoded frame of a site as the codec stream module posts it: planar channels.
inline void PostDecodeFrame(uint32_t site, const std::vector<int16_t> &left, const std::vector<int16_t> &right)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
    std::memcpy(pcm, left.data(), kTestHaoFrame * 2u);
    std::memcpy(pcm + kTestHaoFrame, right.data(), kTestHaoFrame * 2u);
    node->channels = 2u;
    node->samples = kTestHaoFrame;
    ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_DEC_OUT01_AO_MATRIX_F + site - 1u), ACM_QUE_OK);
}

// The value of input `in` in output `out`'s map row, -1 when the row does not list it.
inline int32_t PairValue(uint32_t out, uint32_t in)
{
    AudAoMapRow row = {};
    EXPECT_EQ(AudAoGetMapRow(out, &row), 0u);
    for (const AudAoMapPair &p : row.pairs) {
        if (p.inPort == static_cast<int32_t>(in)) {
            return p.value;
        }
    }
    return -1;
}

class AoTaskFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAoResetForTest();
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        for (RecordingTask *t : {&ctrl_, &mctrl_, &dec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        for (uint32_t q = Q_AO_OUT_RCA1_L_F; q <= Q_AO_OUT_SOFT_SPK_R_F; ++q) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
        }
    }
    void TearDown() override
    {
        if (hal_) {
            hal_->StopPlay();
            hal_->Hook(nullptr);
        }
        Stop();
        AudAoSetClockForTest(nullptr);
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        AudAoResetForTest();
    }
    // The terminal type opens the receive gain (received, loop and decode-site audio are silent
    // until then); the tests of the binding and of the gain itself start without it.
    Hal &Start(bool terminal = true)
    {
        hal_.reset(new Hal(AO_TEST_HAL_LIBRARY));
        EXPECT_NE(hal_->lib, nullptr) << dlerror();
        void *pair[2] = {nullptr, hal_->lib};
        EXPECT_EQ(AudSetHalLibHandle(pair), 0);
        EXPECT_EQ(OsMsgRegTask("AUDAO", 2048, AudAOMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
        task_ = std::thread([] { (void)AudAOTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() == 0u) {
            std::this_thread::yield();
        }
        hal_->Play();
        if (terminal) {
            EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1004u, 3), 0u);
            Sync();
        }
        return *hal_;
    }
    void Stop()
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
            task_.join();
        }
    }
    static uint32_t ToAo(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDAO, &m, 0u);
    }
    // Every message sent before has been handled once one more period ran.
    void Sync() { hal_->Run(1u); }

    RecordingTask ctrl_{"AUDCTRL", 1024};
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask dec_{"AUDDEC", 4096};
    std::unique_ptr<Hal> hal_;
    std::thread task_;
};

}  // namespace audtest

#endif
