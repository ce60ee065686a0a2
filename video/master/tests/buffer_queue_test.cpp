// The memory queue file (written by the test) and the three kinds of buffer types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "device_info_internal.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"
#include "vyra_video_stm_capture.h"

namespace {

using video_master_test::Lines;
using video_master_test::WriteText;

std::string Item(const std::string &name, const std::string &needInit, const std::string &heap,
                 const std::string &count, const std::string &size, const std::string &msc)
{
    return "<item name=\"" + name + "\"><a>" + needInit + "</a><b>" + heap + "</b><c>" + count + "</c><d>" + size +
           "</d><e>" + msc + "</e></item>";
}

class BufferQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        VideoDeviceInfoSeamReset();
        ResetBufferQueues();
        // Terminal 201, this process on CPU 0.
        ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
        WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE, "<t terminal=\"201\"><c isMaster=\"true\">0</c></t>");
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    }
    void TearDown() override
    {
        ResetBufferQueues();
        VideoDeviceInfoSeamReset();
        video_master_test::StopCapture();
    }
    int Load(const std::string &xml)
    {
        std::string path = dir_ / JBXV_MEM_QUEUE_FILE;
        WriteText(path, xml);
        return VyraVideoInitMemQueue(path.c_str(), static_cast<uint32_t>(path.size()));
    }
    vyra::test::TempDir dir_;
};

TEST_F(BufferQueueTest, MemoryQueueFileTable)
{
    struct Case {
        const char *name;
        std::string xml;
        int result;
    };
    const std::vector<Case> cases = {
        {"other terminal", "<video_memmory_queue terminal=\"5\"><platform chip=\"0\"/></video_memmory_queue>", 1},
        {"other root", "<memory_queue terminal=\"201\"/>", 1},
        {"unparsable", "<video_memmory_queue", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.xml), c.result);
    }
    EXPECT_TRUE(Lines().Contains("terminal type is not the same, [5][201]"));
    EXPECT_TRUE(Lines().Contains("first node is not video_memmory_queue!"));
    EXPECT_TRUE(Lines().Contains("Load xml failed"));
    EXPECT_EQ(VyraVideoInitMemQueue((dir_ / "missing.xml").c_str(), 1u), 1);
    EXPECT_TRUE(Lines().Contains("Failed to open file: "));

    Lines().Clear();
    ASSERT_EQ(Load("<video_memmory_queue terminal=\"201\">"
                   "<platform chip=\"1\">" + Item("OTHER", "1", "7", "4", "64", "0") + "</platform>"
                   "<platform>" + Item("NOCHIP", "1", "8", "4", "64", "0") + "</platform>"
                   "<other chip=\"0\">" + Item("SKIPPED", "1", "9", "4", "64", "0") + "</other>"
                   "<platform chip=\"-3\">" +
                   Item("QIDE", "1", "5", "3", "100", "0") + Item("BAD", "1", "24", "1", "1", "0") +
                   Item("BADCOUNT", "1", "6", "12a", "1", "0") + Item("SHM", "0", "22", "2", "64", "1") +
                   Item("ANY", "0", "23", "0", "0", "1") + Item("QLONGNAMEOFTYPE", "0", "10", "1", "8", "0") +
                   Item("POOL", "0", "12", "0", "512", "0") +
                   "<end/>" + Item("AFTEREND", "1", "13", "1", "8", "0") + "</platform>"
                   "</video_memmory_queue>"),
              0);
    JbxvQueueTbl *tbl = QueueTable();
    EXPECT_STREQ(tbl[5].name, "QIDE");
    EXPECT_EQ(tbl[5].QLength, 3u);
    EXPECT_EQ(tbl[5].BufSize, 100u);
    EXPECT_EQ(tbl[7].QLength, 0u);   // another chip's platform
    EXPECT_EQ(tbl[8].QLength, 0u);   // a platform without chip
    EXPECT_EQ(tbl[9].QLength, 0u);   // not a platform
    EXPECT_EQ(tbl[6].QLength, 0u);   // "12a" is not a number
    EXPECT_EQ(tbl[10].QLength, 0u);  // name of 15 characters
    EXPECT_EQ(tbl[12].BufSize, 512u);
    EXPECT_EQ(tbl[13].QLength, 0u);  // items end at the first element that is not an item
    EXPECT_TRUE(Lines().Contains("chip attr is null!"));
    EXPECT_TRUE(Lines().Contains("enHeapId[24] is invalid"));
    EXPECT_TRUE(Lines().Contains("err: needInit[1] count[0] bufSize[1] isMsc[0]"));
    EXPECT_TRUE(Lines().Contains("name len exceed!"));
    EXPECT_EQ(JBXV_IsShmem(22u), 1u);
    EXPECT_EQ(JBXV_GetHeapSizeByBuffType(22u), 64u);
    EXPECT_EQ(JBXV_GetHeapSizeByBuffType(5u), 100u);
    EXPECT_EQ(JBXV_GetHeapSizeByBuffType(24u), 0u);
    EXPECT_TRUE(Lines().Contains("eBuffType:24 is not correct !"));
}

TEST_F(BufferQueueTest, PreallocatedBuffersAtTheirStrideWithOwnersAndCounts)
{
    ASSERT_EQ(Load("<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
                   Item("QIDE", "1", "5", "3", "100", "0") + "</platform></video_memmory_queue>"),
              0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    JbxvQueueTbl &q = QueueTable()[5];
    EXPECT_EQ(q.CurCount, 3u);
    const std::string longName(60, 'f');
    void *b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = JBXV_GetBuffer_FuncLine(5u, i == 0 ? 100u : 1u, longName.c_str(), 40u + i);
        ASSERT_NE(b[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b[i]) % 16u, 0u);
        std::memset(b[i], 0xEE, 100);
    }
    EXPECT_EQ(JBXV_GetBuffer_FuncLine(5u, 1u, "f", 1u), nullptr);
    EXPECT_EQ(q.GetFailed, 1u);
    EXPECT_EQ(q.MaxUseNum, 3u);
    EXPECT_EQ(JBXV_GetBuffer_FuncLine(5u, 101u, "f", 1u), nullptr);
    EXPECT_TRUE(Lines().Contains("ulLength (101) exceeds the limit (pVidQueueTblPtr[ulQID].BufferSize + 1)(101)!"));
    int idx = JBXV_GetIdxInQueByAddr(b[1], 5u);
    ASSERT_GE(idx, 0);
    EXPECT_EQ(JBXV_GetIdxInQueByAddr(static_cast<uint8_t *>(b[1]) + 1, 5u), -1);
    // Buffers of 100 bytes lie 128 bytes apart, in the order the queue holds them.
    EXPECT_EQ(static_cast<uint8_t *>(b[1]) - static_cast<uint8_t *>(b[0]), 128);
    EXPECT_EQ(std::string(q.holders[idx].funcName), std::string(37, 'f'));
    EXPECT_EQ(q.holders[idx].line, 41u);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(b[1], 100u, 5u, "f", 1u), 1);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(b[1], 100u, 5u, "f", 1u), 0);
    EXPECT_EQ(q.SendFailed, 1u);
    EXPECT_EQ(q.CurCount, 1u);
    int local = 0;
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(&local, 4u, 5u, "f", 1u), 0);
    EXPECT_TRUE(Lines().Contains("JBXV_QUEUE Err pBuffer is not exit in queue check it!"));
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(b[0], 100u, 5u, "f", 1u), 1);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(b[2], 100u, 5u, "f", 1u), 1);
    EXPECT_EQ(q.CurCount, 3u);
    EXPECT_EQ(q.SendOk, 3u);
    // A second creation tears everything down.
    EXPECT_EQ(JBXV_CreateQueue(), 1);
    EXPECT_EQ(q.IsCreated, 0u);
}

TEST_F(BufferQueueTest, SharedMemoryAndPoolKinds)
{
    ASSERT_EQ(Load("<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
                   Item("SHM", "0", "22", "2", "64", "1") + Item("ANY", "0", "23", "0", "0", "1") +
                   Item("QIDE", "0", "5", "0", "256", "0") + Item("QIEE", "0", "6", "0", "128", "0") +
                   "</platform></video_memmory_queue>"),
              0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    void *s = JBXV_GetBuffer_FuncLine(22u, 64u, "f", 1u);
    ASSERT_NE(s, nullptr);
    std::memset(s, 1, 64);
    EXPECT_EQ(JBXV_GetBuffer_FuncLine(22u, 65u, "f", 7u), nullptr);
    EXPECT_TRUE(Lines().Contains("queueId(22), Len(65) to get is out of range(64)! f(7)"));
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(s, 64u, 22u, "f", 1u), 1);
    // Type 23 takes exactly the requested length.
    const uint32_t wanted = 300000u;
    auto *any = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(23u, wanted, "f", 1u));
    ASSERT_NE(any, nullptr);
    any[wanted - 1u] = 9;
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(any, wanted, 23u, "f", 1u), 1);

    // Pool type 6: refused while 101 are out.
    std::vector<void *> out;
    for (int i = 0; i < 101; ++i) {
        out.push_back(JBXV_GetBuffer_FuncLine(6u, 100u, "f", 1u));
        ASSERT_NE(out.back(), nullptr);
    }
    EXPECT_EQ(JBXV_GetBuffer_FuncLine(6u, 100u, "f", 1u), nullptr);
    EXPECT_TRUE(Lines().Contains("eBuffType(6) get buffer failed!"));
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(out.back(), 100u, 6u, "f", 1u), 1);
    // A second return of the same buffer neither succeeds nor lowers the count.
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(out.back(), 100u, 6u, "f", 1u), 0);
    EXPECT_EQ(PoolOutstanding(6u), 100u);
    out.back() = JBXV_GetBuffer_FuncLine(6u, 100u, "f", 1u);
    ASSERT_NE(out.back(), nullptr);
    for (void *p : out) {
        EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(p, 100u, 6u, "f", 1u), 1);
    }
    EXPECT_EQ(PoolOutstanding(6u), 0u);

    // Pool type 5 reports every 150th.
    out.clear();
    for (int i = 0; i < 152; ++i) {
        out.push_back(JBXV_GetBuffer_FuncLine(5u, 10u, "f", 1u));
        ASSERT_NE(out.back(), nullptr);
    }
    EXPECT_EQ(Lines().Count("QIDE buffer number["), 2u);
    EXPECT_TRUE(Lines().Contains("QIDE buffer number[1]!"));
    EXPECT_TRUE(Lines().Contains("QIDE buffer number[151]!"));
    for (void *p : out) {
        EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(p, 10u, 5u, "f", 1u), 1);
    }
}

std::string g_sent;
void CaptureSend(uint32_t, uint32_t, const char *text, int32_t len)
{
    g_sent.append(text, static_cast<size_t>(len));
}

TEST_F(BufferQueueTest, QueueReportListsThePreallocatedTypes)
{
    ASSERT_EQ(Load("<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
                   Item("QIDE", "1", "5", "2", "32", "0") + Item("QMSG", "0", "1", "2", "32", "0") +
                   "</platform></video_memmory_queue>"),
              0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    void *b = JBXV_GetBuffer_FuncLine(5u, 8u, "f", 1u);
    ASSERT_NE(b, nullptr);
    g_sent.clear();
    __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    char *argv[1] = {nullptr};
    EXPECT_EQ(JBXV_dbgVidGetQueInfo(0u, argv, 1u, 2u), 0);
    EXPECT_EQ(JBXV_dbgVidGetQueInfo(1u, argv, 1u, 2u), 1);
    __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv queue"));
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv queue"));
    EXPECT_EQ(g_sent.find(" QName  IsCreated  QLength  BufSize  CurCount"), 0u);
    EXPECT_NE(g_sent.find(" " + std::string(102, '-') + "\n"), std::string::npos);
    char line[256];
    std::snprintf(line, sizeof line, " %-10s %-6s %-8u %-8u %-9u %-8u %-10u %-8u %-11u %-10x %-9u\n", "QIDE", "YES", 2u,
                  32u, 1u, 1u, 0u, 0u, 0u, QueueTable()[5].queueHandle, 1u);
    EXPECT_NE(g_sent.find(line), std::string::npos) << g_sent;
    EXPECT_EQ(g_sent.find("QMSG"), std::string::npos);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(b, 8u, 5u, "f", 1u), 1);
}

// The shipped capture queue holds 2560-byte buffers: a stream copy that does not fit with its head
// is refused before a buffer is taken, never cut.
TEST_F(BufferQueueTest, CaptureCopyLongerThanACaptureBufferIsRefused)
{
    ASSERT_EQ(Load("<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
                   Item("QSCE", "1", "4", "4", "2560", "0") + "</platform></video_memmory_queue>"),
              0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    JbxvQueueTbl &q = QueueTable()[JBXV_BUFFER_QSCE];
    ASSERT_EQ(q.CurCount, 4u);
    const uint32_t head = static_cast<uint32_t>(8u + sizeof(uintptr_t));
    const std::vector<uint8_t> stream(64u * 1024u, 0x5Au);
    const struct {
        uint32_t length;
        const char *line;
    } rows[] = {{2560u - head + 1u, "ulLength (2561) exceeds the limit"},
                {64u * 1024u, "ulLength (65552) exceeds the limit"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.length);
        EXPECT_EQ(JBXV_CpyStm2StmCaptureTask(13u, 9128u, stream.data(), r.length), 1u);
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_TRUE(Lines().Contains("GetFromQueue QSCE Error,pOutBuff is VOS_NULL!"));
        EXPECT_EQ(q.CurCount, 4u);
    }
}

}  // namespace
