// What the tests of the stream-processing debug commands share over the booted stream
// processing: the recording debug-shell client, a handler called with typed words, encoders
// created and deleted by VSPC's own messages, and a fixture that deletes what a case left.
#ifndef STMPROC_DEBUG_SUPPORT_H
#define STMPROC_DEBUG_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jbxv_stmproc_chn.h"
#include "rfc3984.h"
#include "stmproc_fixture.h"
#include "stmproc_records.h"
#include "vyra_test_paths.h"
#include "vyra_test_ssh_recorder.h"
#include "vyra_video_log.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"

namespace stmproc_debug_support {

inline vyra::test::SshRecorder &Shell()
{
    static vyra::test::SshRecorder r;
    return r;
}

// A family handler with the words typed after its command word.
inline int Call(JbxvStmProcDbgHandler h, std::vector<std::string> words, int32_t out = 7, uint32_t cookie = 8u)
{
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    return h(static_cast<int>(words.size()), argv.data(), out, cookie);
}

// Everything sent to outputs 7 and 8, joined.
inline std::string Replies()
{
    std::string all;
    for (const std::string &s : Shell().SendsTo(7u, 8u)) {
        all += s;
    }
    return all;
}

template <typename T> void SendRecord(uint16_t msgId, const T &rec)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&rec);
    void *b = stmproc_test::TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(p, p + sizeof rec));
    ASSERT_NE(b, nullptr);
    stmproc_test::Send(TASKIDX_VCTL, TASKIDX_VSPC, msgId, 0u, reinterpret_cast<uintptr_t>(b), sizeof rec,
                       JBXV_BUFFER_QMSG);
}

// An H.264 encoder of the FEC capability given (0: none) created by VSPC (not awaited).
inline void CreateEnc(uint32_t encNo, uint32_t secCap = 0u)
{
    StmProcEncConfig c{};
    c.udwEncNo = encNo;
    c.udwEncProto = STMPROC_PROTO_H264;
    c.udwViFramRate = 30u;
    c.udwEncFrmRate = 25u;
    c.udwEncBitRate = 2000000u;
    c.udwIFrameInterval = 2000u;
    c.udwMaxSliceSize = 1200u;
    c.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    c.udwSecCap = secCap;
    c.udwSecEnable = secCap != 0u ? 1u : 0u;
    c.stEncCap.udwH264EncPT = 106u;
    c.stEncCap.udwH264EncProfile = STMPROC_H264_PROFILE_HIGH;
    SendRecord(MSG_APP_STMPROC_M3_CREATE_ENC, c);
}

inline void DeleteEnc(uint32_t encNo)
{
    StmProcEncParam del{};
    del.udwEncNo = encNo;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
}

// The send channel index of an active encoder (the table's size when it has none).
inline uint32_t IndexOf(uint32_t encNo)
{
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
        if (c->stChnPublic.udwChnIsActive == 1u && c->stChnPublic.udwChnCdcNo == encNo) {
            return i;
        }
    }
    return JBXV_STMPROC_SEND_CHN_NUM;
}

// The booted stream processing with the replies going to the recording client; the encoders a
// case created are deleted by VSPC after it.
class StmProcDebugTest : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        VyraVideoLogInitSshFuns();
        StmProcTest::SetUp();
        Shell().Reset();
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
            const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            if (c->stChnPublic.udwChnIsActive == 1u) {
                DeleteEnc(c->stChnPublic.udwChnCdcNo);
            }
        }
        stmproc_test::VspcBarrier();
        stmproc_test::FlushTestTasks();
        StmProcTest::TearDown();
    }
};

}  // namespace stmproc_debug_support

#endif
