// The stream capture copy at a test task in VCAP's place: the head (PC port, length, the address
// of the bytes behind it) and the bytes in one capture buffer, sent by the producer's task; the
// refusals take no buffer; the debug shell's point switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "conf_fixture.h"
#include "master_test_support.h"
#include "vyra_video_stm_capture.h"

namespace conf_test {
namespace {

using video_master_test::Lines;

std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 7u);
    }
    return b;
}

TEST_F(ConfTest, CaptureCopyCarriesPortLengthAndBytes)
{
    const struct {
        uint32_t sender;
        uint16_t port;
        size_t length;
    } rows[] = {{13u, 9128u, 1200u}, {13u, 9800u + 27u, 1u}, {10u, 9700u, 2048u}, {11u, 9400u, 12u},
                // Without a sized capture queue the buffer is exactly head and bytes: the sanitizer
                // sees any write beyond it.
                {10u, 9600u, 64u * 1024u}};
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QSCE);
    size_t seen = Inbox(TASKIDX_VCAP).Size();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.port);
        const std::vector<uint8_t> stream = Bytes(r.length, static_cast<uint8_t>(r.port));
        ASSERT_EQ(JBXV_CpyStm2StmCaptureTask(r.sender, r.port, stream.data(), static_cast<uint32_t>(r.length)), 0u);
        Barrier(TASKIDX_VCAP);
        const std::vector<video_master_test::Received> all = Inbox(TASKIDX_VCAP).WaitCount(0u);
        ASSERT_EQ(all.size(), seen + 2u); // the copy and the barrier
        const video_master_test::Received &got = all[seen];
        seen = all.size();
        EXPECT_EQ(got.parsed.usMsgID, JBXV_STM_CAP_MSG_SENDOUT_PACKET);
        EXPECT_EQ(got.parsed.usSubMsgID, 0u);
        EXPECT_EQ(got.parsed.ulSenderTaskIndex, r.sender);
        constexpr size_t kHead = 8u + sizeof(uintptr_t);
        ASSERT_EQ(got.parsed.ulParam2, r.length + kHead);
        ASSERT_EQ(got.data.size(), r.length + kHead);
        uint32_t port = 0u;
        uint32_t length = 0u;
        uintptr_t addr = 0u;
        std::memcpy(&port, got.data.data(), 4u);
        std::memcpy(&length, got.data.data() + 4u, 4u);
        std::memcpy(&addr, got.data.data() + 8u, sizeof addr);
        EXPECT_EQ(port, r.port);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(addr, got.parsed.ulParam1 + kHead); // the bytes follow the head
        EXPECT_EQ(std::vector<uint8_t>(got.data.begin() + kHead, got.data.end()), stream);
    }
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QSCE), out);
}

TEST_F(ConfTest, CaptureCopyRefusalsTakeNoBuffer)
{
    const std::vector<uint8_t> stream = Bytes(64u, 1u);
    const struct {
        const char *name;
        uint32_t sender;
        uint16_t port;
        const uint8_t *stream;
        uint32_t length;
        const char *line;
    } rows[] = {
        {"no stream", 13u, 9128u, nullptr, 64u, "Input Para ulStmBufferAddr is VOS_NULL"},
        {"empty", 13u, 9128u, stream.data(), 0u, "Input Para ulStmBufferLen is 0"},
        {"sender out of range", 1002u, 9128u, stream.data(), 64u, "ulJBXVSenderPID(1002) is out of range!"},
        {"port 0", 13u, 0u, stream.data(), 64u, "usPCPort(0) is illegal!"},
        {"length that wraps the request", 13u, 9128u, stream.data(), 0xFFFFFFF8u, "Input Para ulStmBufferLen is"},
    };
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QSCE);
    const size_t seen = Inbox(TASKIDX_VCAP).Size();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(JBXV_CpyStm2StmCaptureTask(r.sender, r.port, r.stream, r.length), 1u);
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QSCE), out);
    }
    Barrier(TASKIDX_VCAP);
    EXPECT_EQ(Inbox(TASKIDX_VCAP).Size(), seen + 1u); // only the barrier
}

TEST_F(ConfTest, CapturePointSwitchesOfTheDebugShell)
{
    const struct {
        uint32_t index;
        uint32_t result;
    } rows[] = {{0u, 0u}, {1u, 0u}, {2u, 1u}, {4u, 1u}, {5u, 0u}, {10u, 0u}, {11u, 0u}, {12u, 0u}, {13u, 1u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(DbgVidstmoutPort(r.index, 1u), r.result);
        EXPECT_EQ(JbxvStmCapIsOn(r.index), r.result == 0u ? 1u : 0u);
        EXPECT_EQ(DbgVidstmoutPort(r.index, 0u), r.result);
        EXPECT_EQ(JbxvStmCapIsOn(r.index), 0u);
    }
    // Switching a point on sets the master switch; switching it off leaves the master as it is.
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 1u);
}

}  // namespace
}  // namespace conf_test
