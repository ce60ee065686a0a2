// The tables shared without a common lock: main control (the test task in VCTL's place) counts
// and marks what the API callers post, the local-stream task (VLCM's place) reads the tables on
// every real 10 ms tick, and API callers on their own threads store, read and request key
// frames, all at once. Run under ThreadSanitizer, this shows the shared words are atomic and the
// multi-word records are written under the main-control semaphore.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "conf_fixture.h"
#include "vyra_video_timer.h"

namespace {

using conf_test::Barrier;
using conf_test::ConfTest;
using conf_test::MainStreamParams;
using conf_test::MakeEncoder;
using conf_test::SetTaskAction;

TEST_F(ConfTest, MainControlTheSendTaskAndApiCallersShareTheTables)
{
    ASSERT_EQ(VyraVideoInitTimer(), 0);
    std::vector<uint32_t> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), true));
    }
    std::atomic<uint32_t> vctlSeen{0u};
    std::atomic<uint32_t> vlcmSeen{0u};
    SetTaskAction(TASKIDX_VCTL, [&](const JBXV_S_MESSAGE &m) {
        const uint32_t stm = m.usSubMsgID;
        if (m.usMsgID == 0x2022u) {
            JBXV_StmEnc_IncIFrmUpdateNum(stm);
            JBXV_Enc_RecordIFrmReq(JBXV_StmEnc_GetPortNo(stm), 1u);
            JBXV_Enc_SetReady(JBXV_StmEnc_GetPortNo(stm), 1u);
        }
        (void)JBXV_StmEnc_IsConnectd(stm);
        vctlSeen++;
    });
    SetTaskAction(TASKIDX_VLCM, [&](const JBXV_S_MESSAGE &m) {
        if (m.usMsgID != 0x2006u) {
            return;
        }
        for (uint32_t port = 0; port < JBXV_ENC_PORT_BUTT; ++port) {
            (void)JBXV_Enc_IsReady(port);
            (void)JBXV_Enc_GetStmNoByPortNo(port);
        }
        for (uint32_t stm = 96u; stm <= 107u; ++stm) {
            (void)JBXV_Stm_IsEnabled(stm);
            (void)JBXV_StmEnc_IsLocLoopInConf(stm);
        }
        vlcmSeen++;
    });
    ASSERT_EQ(JBXV_Conf_Initial(), 0u);

    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (size_t t = 0; t < streams.size(); ++t) {
        callers.emplace_back([&, stm = streams[t]] {
            const JBX_V_IMG_ENCORRENDER_INUT_PARAM region{0u, 0u, 640u, 360u};
            JBX_V_ENC_PARAMS p = MainStreamParams(1280u, 720u, 30.0f);
            JBX_V_ENC_STATISTICS stats{};
            for (uint32_t i = 0; i < 200u; ++i) {
                (void)JBX_V_Encoder_ForceKeyFrame(&stm);
                (void)JBX_V_Encoder_SetCpuId(stm, i % 7u);
                (void)JBX_V_Encoder_SetEncRegion(stm, &region, i);
                p.BitRate = 1000000u + i;
                (void)JBX_V_Encoder_SetParams(stm, &p);
                (void)JBX_V_Encoder_GetStatistics(&stm, &stats);
                (void)JBX_V_Is_EncStart(stm);
                (void)JBXV_StmEnc_IsConnectd(stm);
            }
        });
    }
    std::thread decoderSide([&] {
        while (!stop.load()) {
            JBXV_Dec_SetReady(3u, 1u);
            (void)JBXV_Dec_IsReady(3u);
            JBXV_StmDec_SetRemLoop(3u, 96u, 1u);
            (void)JBXV_StmDec_IsRemLoop(3u);
            JBXV_StmDec_IncRemIFrameReqNum(3u, 0u);
        }
    });
    for (std::thread &t : callers) {
        t.join();
    }
    stop = true;
    decoderSide.join();
    Barrier(TASKIDX_VCTL);
    EXPECT_GT(vctlSeen.load(), 0u);
    for (uint32_t stm : streams) {
        EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(stm - 96u)->IFrmReqTerminal, 200u);
    }
    EXPECT_EQ(JBXV_KillStmSend10MSTimer(), 0u);
    // The actions use this test's counters: they end before the counters do.
    for (uint32_t idx : {static_cast<uint32_t>(TASKIDX_VCTL), static_cast<uint32_t>(TASKIDX_VLCM)}) {
        SetTaskAction(idx, nullptr);
        Barrier(idx);
    }
}

}  // namespace
