/*
 * Sets up and checks the state around each encoder test, and gives tests helpers to prepare a
 * stream and its port and to read what the test tasks received. Setup records how many message
 * buffers are free; teardown waits for the SWHV and VSPC tasks and expects the same count, so a
 * test that keeps a buffer fails itself. The inbox helpers pass a barrier first, so they see
 * messages sent before the call.
 */
#include "enc_side_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffer_queue_internal.h"
#include "master_test_support.h"

#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

namespace enc_side_test {

namespace {
// The input/output logic's feedback: the encoder's size and rate arrive here.
void VioFeedback(uintptr_t, uintptr_t, uint32_t, void *) {}

uint32_t FreeType1()
{
    return JBXV_GetQueueTblPtr()[JBXV_BUFFER_QMSG].CurCount;
}
}  // namespace

void EncSideTest::SetUp()
{
    ConfTest::SetUp();
    // The message buffers come from a counted queue, as in the service, so that a buffer not
    // given back shows in the test that lost it.
    static const bool queued = [] {
        // A function-local static runs this once per process: later tests reuse the queue and the
        // stored result, so a failed creation fails each of them too.
        JbxvQueueTbl &q = QueueTable()[JBXV_BUFFER_QMSG];
        q.needInit = 1u;
        q.QLength = 256u;
        q.BufSize = 1024u;
        return JBXV_CreateQueue() == 0;
    }();
    ASSERT_TRUE(queued);
    McSeamResetIFrmWindows();
    JbxvMcSeamSetClock(nullptr);
    ASSERT_EQ(JBXV_MC_SetMsgFxnFeedbackVIO(VioFeedback), 0u);
    freeAtStart_ = FreeType1();
    ASSERT_GT(freeAtStart_, 0u) << "the type-1 pool is counted";
}

void EncSideTest::TearDown()
{
    if (getenv("ENC_DUMP") != nullptr) {
        for (const std::string &l : video_master_test::Lines().Lines()) {
            printf("LINE %s\n", l.c_str());
        }
    }
    // Messages still waiting in these tasks may hold buffers, so the count is compared only after
    // both barriers.
    conf_test::Barrier(TASKIDX_SWHV);
    conf_test::Barrier(TASKIDX_VSPC);
    EXPECT_EQ(FreeType1(), freeAtStart_) << "type-1 buffers not given back";
    JbxvMcSeamSetClock(nullptr);
    JbxvMcSeamLoopCalls() = JbxvMcLoopCalls{};
    ConfTest::TearDown();
}

std::vector<Got> EncSideTest::Received(uint32_t taskIdx)
{
    conf_test::Barrier(taskIdx);
    std::vector<Got> out;
    // The barrier has already done the waiting, so a count of 0 just takes what is there.
    for (const video_master_test::Received &r : conf_test::Inbox(taskIdx).WaitCount(0u)) {
        if (r.parsed.usMsgID != 0x7FFEu) {
            out.push_back(Got{r.parsed, r.data});
        }
    }
    return out;
}

void EncSideTest::Clear(uint32_t taskIdx)
{
    conf_test::Barrier(taskIdx);
    conf_test::Inbox(taskIdx).Clear();
}

JbxvStmEncInfo *EncSideTest::Stream(uint32_t stm, uint32_t width, uint32_t height, float fr)
{
    JBXV_StmEnc_Initial(stm);
    JBXV_Stm_SetEnableIcon(stm, 1u);
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(stm);
    e->stEncParams = conf_test::MainStreamParams(width, height, fr);
    e->EncParamsFlag = 1u;
    e->udwEncCpuId = JBXV_GetLocalCpuId();
    e->udwInEngNo = 3u;
    // Same index as udwInEngNo above; streams made here share this camera entry.
    JbxvCameraMgnt &cam = conf_test::Cameras()[3];
    cam.stCapParams.uiWidth = 1920u;
    cam.stCapParams.uiHeight = 1080u;
    cam.stCapParams.uiFrameRate = 60u;
    cam.stCapParams.uiActualFrameRate = 60u;
    return e;
}

JbxvEncPortInfo *EncSideTest::ReadyPort(uint32_t stm)
{
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(stm);
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    port->ulStreamNo = stm;
    port->EncCpuId = JBXV_GetLocalCpuId();
    JBXV_Enc_SetReady(portNo, 1u);
    return port;
}

uint32_t EncSideTest::Word(const Got &g, uint32_t k)
{
    uint32_t w = 0u;
    // Word 5 needs 24 bytes; with 23 the result is 0, the same as a real zero word.
    if (g.data.size() >= (k + 1u) * 4u) {
        std::memcpy(&w, g.data.data() + k * 4u, 4u);
    }
    return w;
}

}  // namespace enc_side_test
