// Data pool, buffer calls, the formatted output, the waiting-message report, the adapter
// table and the local service table.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "msg_seams.h"
#include "msg_test_util.h"
#include "vyra_test_temp_dir.h"

using namespace msgtest;

namespace {

class PoolTest : public BusTest {};

int32_t VideoServerName(char *name, uint32_t size)
{
    std::strncpy(name, "vyra_video_server", size - 1);
    return 0;
}

const char *g_seamName = "";
int32_t SeamName(char *name, uint32_t size)
{
    std::strncpy(name, g_seamName, size - 1);
    return 0;
}

// Runs the test under another kernel command name (the name the allocator's look-up reports).
class ProgramName {
public:
    explicit ProgramName(const char *name)
    {
        prctl(PR_GET_NAME, saved_);
        prctl(PR_SET_NAME, name);
    }
    ~ProgramName() { prctl(PR_SET_NAME, saved_); }

private:
    char saved_[17] = {0};
};

std::mutex g_outMu;
std::vector<std::pair<uint32_t, std::string>> g_out;
void CaptureOutput(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> l(g_outMu);
    g_out.emplace_back(level, text);
}

}  // namespace

// The video service's pool stays off on this port, whatever the program is called: names
// that occur within an allowed name, and the kernel's 15-character cut of one, are refused.
TEST_F(PoolTest, PoolIsRefusedWhateverTheProgramIsNamed)
{
    const char *names[] = {"vyra", "audio", "server", "vyra_video_serv", "vyra_audio_serv", "vyra_video_server"};
    for (const char *n : names) {
        ProgramName as(n);
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(409600, 128)) << "program " << n;
        MsgSeamSetProcNameFunc(SeamName);
        g_seamName = n;
        uint32_t byName = OsMsgMemPoolInit(409600, 128);
        if (std::strcmp(n, "vyra_video_server") == 0) {
            EXPECT_EQ(OS_MSG_OK, byName) << "the whole name of an allowed process";
        } else {
            EXPECT_EQ(OS_MSG_ERR_PARAM, byName) << "process name " << n;
        }
        EXPECT_EQ(OS_MSG_OK, OsMsgMemPoolUnInit());
        MsgSeamSetProcNameFunc(nullptr);
    }
    // Messages still flow through the allocator.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("plain", 4000, nullptr));
    std::vector<uint8_t> d(64, 3);
    for (int i = 0; i < 4000; ++i) {
        TagMsgBlock m = MakeMsg("", "", "unitproc", "plain", i, d.data(), 64);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m)) << i;
    }
}

// Switching the pool on while the bus already carries messages is refused: sends read the
// pool's state without its lock.
TEST_F(PoolTest, PoolIsRefusedOnceAMessageWasQueued)
{
    MsgSeamSetProcNameFunc(VideoServerName);
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("early", 2, nullptr));
    std::vector<uint8_t> d(64, 5);
    TagMsgBlock m = MakeMsg("", "", "unitproc", "early", 1, d.data(), 64);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgMemPoolInit(10240, 128));
    TagMsgBlock m2 = MakeMsg("", "", "unitproc", "early", 2, d.data(), 64);
    EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&m2));
    EXPECT_EQ(2, WaitingCount("early"));
}

// Each block goes back to where it came from, whatever size its release names: allocator
// blocks taken before the pool was on, chunks of a pool destroyed meanwhile (also one of
// another chunk size), a chunk released twice. The pool keeps exactly its own chunks.
TEST_F(PoolTest, BlocksGoBackWhereTheyCameFrom)
{
    MsgSeamSetProcNameFunc(VideoServerName);
    void *heapSmall = SimpleMsgAllocBuffer(100);
    TagMsgBlock h = MakeMsg("a", "b", "c", "d", 1);
    h.dataLen = 50;
    void *heapByHead = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(OS_MSG_OK, MsgGetBuffByHead(&h, OS_MSG_HEAD_LEN, &heapByHead, &len));
    ASSERT_NE(nullptr, heapSmall);
    // A pool of 16-byte chunks; one chunk stays out while the pool is destroyed.
    ASSERT_EQ(OS_MSG_OK, OsMsgMemPoolInit(10240, 16));
    void *oldChunk = SimpleMsgAllocBuffer(16);
    ASSERT_NE(nullptr, oldChunk);
    std::memset(oldChunk, 0x11, 16);
    ASSERT_EQ(OS_MSG_OK, OsMsgMemPoolUnInit());
    ASSERT_EQ(OS_MSG_OK, OsMsgMemPoolInit(10240, 3072));  // three chunks
    SimpleMsgReleaseBuffer(heapSmall, 100);
    MsgReleaseBuffByHead(&h, OS_MSG_HEAD_LEN, heapByHead, len);
    SimpleMsgReleaseBuffer(oldChunk, 16);
    std::vector<void *> taken;
    for (void *p = SimpleMsgAllocBuffer(3072); p != nullptr; p = SimpleMsgAllocBuffer(3072)) {
        std::memset(p, 0x22, 3072);  // every chunk the pool hands out holds its chunk size
        taken.push_back(p);
        ASSERT_LE(taken.size(), 3u);
    }
    EXPECT_EQ(3u, taken.size());
    SimpleMsgReleaseBuffer(taken[0], 3072);
    SimpleMsgReleaseBuffer(taken[0], 3072);  // twice: ignored
    void *again = SimpleMsgAllocBuffer(100);
    EXPECT_EQ(taken[0], again);
    EXPECT_EQ(nullptr, SimpleMsgAllocBuffer(100));
    SimpleMsgReleaseBuffer(again, 100);
    SimpleMsgReleaseBuffer(taken[1], 3072);
    SimpleMsgReleaseBuffer(taken[2], 3072);
    EXPECT_EQ(OS_MSG_OK, OsMsgMemPoolUnInit());
}

TEST_F(PoolTest, PoolIsRefusedOutsideTheMediaProcessesAndOutOfRange)
{
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(409600, 128));  // this test program is no media process
    MsgSeamSetProcNameFunc(VideoServerName);
    struct Case {
        uint32_t pool, chunk;
    } bad[] = {{10239, 128}, {1048577, 128}, {10240, 15}, {10240, 3073}};
    for (const auto &c : bad) {
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(c.pool, c.chunk)) << c.pool << "/" << c.chunk;
    }
    EXPECT_EQ(OS_MSG_OK, OsMsgMemPoolUnInit());  // no pool: nothing to do
}

// A pool of 10240 bytes in 3072-byte chunks has three chunks: a fourth small message fails,
// a larger one comes from the allocator, and released chunks serve again.
TEST_F(PoolTest, PoolServesSmallBlocksOnly)
{
    MsgSeamSetProcNameFunc(VideoServerName);
    ASSERT_EQ(OS_MSG_OK, OsMsgMemPoolInit(10240, 3072));
    EXPECT_EQ(OS_MSG_ERR_EXIST, OsMsgMemPoolInit(10240, 3072));
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("hoard", 8, nullptr));
    std::vector<uint8_t> small(100, 1), large(4000, 2);
    for (int i = 0; i < 3; ++i) {
        TagMsgBlock m = MakeMsg("", "", "unitproc", "hoard", i, small.data(), 100);
        EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    }
    TagMsgBlock fourth = MakeMsg("", "", "unitproc", "hoard", 3, small.data(), 100);
    EXPECT_EQ(OS_MSG_ERR_NOMEM, OsMsgAsynSend(&fourth));
    TagMsgBlock big = MakeMsg("", "", "unitproc", "hoard", 4, large.data(), 4000);
    EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&big));
    // Deleting the task gives the chunks back.
    ASSERT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "hoard"));
    void *a = SimpleMsgAllocBuffer(3072);
    void *b = SimpleMsgAllocBuffer(16);
    void *c = SimpleMsgAllocBuffer(1);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    EXPECT_NE(nullptr, c);
    EXPECT_EQ(nullptr, SimpleMsgAllocBuffer(1));
    SimpleMsgReleaseBuffer(a, 3072);
    SimpleMsgReleaseBuffer(b, 16);
    SimpleMsgReleaseBuffer(c, 1);
    SimpleMsgReleaseBuffer(nullptr, 5);
    EXPECT_EQ(OS_MSG_OK, OsMsgMemPoolUnInit());
    // The bus has carried messages: the pool comes on again only on a restarted bus.
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgMemPoolInit(10240, 3072));
    ASSERT_EQ(OS_MSG_OK, OsMsgUninit());
    ASSERT_EQ(OS_MSG_OK, OsMsgInit(procName_));
    EXPECT_EQ(OS_MSG_OK, OsMsgMemPoolInit(10240, 3072)) << "the pool can be switched on again";
}

TEST_F(PoolTest, BufferForAReceivedHeader)
{
    TagMsgBlock h = MakeMsg("a", "b", "c", "d", 1);
    void *buf = reinterpret_cast<void *>(0x1);
    uint32_t len = 99;
    EXPECT_EQ(OS_MSG_OK, MsgGetBuffByHead(&h, OS_MSG_HEAD_LEN, &buf, &len));
    EXPECT_EQ(nullptr, buf);
    EXPECT_EQ(0u, len);
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgGetBuffByHead(&h, OS_MSG_HEAD_LEN - 1, &buf, &len));
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgGetBuffByHead(nullptr, OS_MSG_HEAD_LEN, &buf, &len));
    h.dataLen = 10;
    ASSERT_EQ(OS_MSG_OK, MsgGetBuffByHead(&h, OS_MSG_HEAD_LEN, &buf, &len));
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(10u, len);
    std::memset(buf, 0xAB, len);
    MsgReleaseBuffByHead(&h, OS_MSG_HEAD_LEN, buf, len);
}

// The formatted output: threshold, level names and the real offset from UTC.
TEST(MsgOutputTest, FormatThresholdAndUtcOffset)
{
    const char *oldTz = getenv("TZ");
    std::string saved = oldTz != nullptr ? oldTz : "";
    setenv("TZ", "XYZ-5:45", 1);  // 5 h 45 min east of UTC
    tzset();
    g_out.clear();
    MsgOutput(4, "f.c", 1, "nobody listens");
    OsMsgRegLogFunc(CaptureOutput);
    EXPECT_EQ(5u, OsMsgSetLogLevel(5));  // out of range: threshold stays 3
    MsgOutput(2, "f.c", 2, "below");
    MsgOutput(5, "f.c", 3, "beyond");
    MsgOutput(3, "dir/file.c", 42, "value=%d", 7);
    EXPECT_EQ(2u, OsMsgSetLogLevel(2));
    MsgOutput(2, "f.c", 4, "now");
    MsgOutput(0, "f.c", 5, "still below");
    OsMsgRegLogFunc(nullptr);
    MsgOutput(4, "f.c", 6, "off again");
    EXPECT_EQ(3u, OsMsgSetLogLevel(3));
    if (oldTz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_EQ(2u, g_out.size());
    EXPECT_EQ(3u, g_out[0].first);
    const std::string &out = g_out[0].second;
    int y, mo, d, h, mi, sec, pid, tid, used = 0;
    char frac[8] = {0};
    ASSERT_EQ(9, sscanf(out.c_str(), "[%4d-%2d-%2d %2d:%2d:%2d.%7[0-9]+05:45][ERROR][P:%d/T:%d][dir/file.c:42]value=7%n", &y,
                        &mo, &d, &h, &mi, &sec, frac, &pid, &tid, &used))
        << out;
    EXPECT_EQ(out.size() - 1, static_cast<size_t>(used)) << out;
    EXPECT_EQ('\r', out.back());
    EXPECT_GE(std::strlen(frac), 3u);
    EXPECT_EQ(getpid(), pid);
    EXPECT_NE(std::string::npos, g_out[1].second.find("][WARN ]["));
}

// The report of one task lists its waiting messages from the oldest, across the ring's end.
TEST_F(PoolTest, WaitingMessageReportIsOldestFirstAcrossTheRingEnd)
{
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> inHandler{false};
    TaskThread w("wrap", [&](TagMsgBlock *) {
        inHandler = true;
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return open; });
    }, 4);
    TagMsgBlock first = MakeMsg("", "", "unitproc", "wrap", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&first));
    ASSERT_TRUE(WaitFor([&] { return inHandler.load(); }));
    for (uint32_t id = 2; id <= 5; ++id) {
        std::vector<uint8_t> d(id * 10, 1);
        TagMsgBlock m = MakeMsg("", "", "elsewhere", "wrap", id, d.data(), id * 10);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    }
    char buf[4096];
    uint32_t size = sizeof(buf);
    ASSERT_EQ(OS_MSG_OK, SimpleMsgGetAllMsgInfo("wrap", buf, &size));
    std::string text(buf, size);
    std::string expect;
    for (uint32_t id = 2; id <= 5; ++id) {
        char line[128];
        snprintf(line, sizeof(line), "id:%02u sCpuId:01 sPName:unitproc rCpuId:01 rPName:unitproc dataLen:%u\r\n", id,
                 id * 10);
        expect += line;
    }
    expect += "Total:task[wrap] has 4 msg in list.\r\n";
    EXPECT_EQ(expect, text);
    // The report of every task stops with 1 when the space runs out.
    char tiny[40];
    uint32_t tinySize = sizeof(tiny);
    EXPECT_EQ(1u, SimpleMsgGetAllMsgInfo(nullptr, tiny, &tinySize));
    EXPECT_LE(tinySize, sizeof(tiny));
    {
        std::lock_guard<std::mutex> l(mu);
        open = true;
    }
    cv.notify_all();
}

TEST_F(PoolTest, AdapterSlotsRefuseBadIds)
{
    MsgAdpFuncEntry bad[] = {{10, nullptr}, {0xFFFFFFFFu, nullptr}};
    for (const auto &e : bad) {
        EXPECT_EQ(OS_MSG_ERR_PARAM, MsgAdpRegFunc(&e));
    }
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgAdpRegFunc(nullptr));
    // The loop-back slots are untouched: a looped-back message still arrives.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("after", 2, nullptr));
    TagMsgBlock m = MakeMsg("", "", "x", "after", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    EXPECT_EQ(1, WaitingCount("after"));
    TagMsgBlock h = MakeMsg("a", "b", "c", "after", 1);
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgAdpTransact(1, &h, OS_MSG_HEAD_LEN - 4, nullptr, 0, 0, 0));
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgAdpTransact(9, &h, OS_MSG_HEAD_LEN, nullptr, 0, 0, 0));
    EXPECT_EQ(OS_MSG_ERR_PARAM, MsgAdpSetClientHandle(""));
    EXPECT_EQ(OS_MSG_OK, MsgAdpSetClientHandle("me"));
}

TEST(ProcessorMap, FixedAnswers)
{
    uint32_t out = 7;
    EXPECT_EQ(0u, MsgGetLocalCpuID());
    EXPECT_EQ(OS_MSG_OK, MsgCpuGetRealCpuID(5, &out));
    EXPECT_EQ(0u, out);
    EXPECT_EQ(OS_MSG_OK, MsgCpuGetVirtualCpuID(0, &out));
    EXPECT_EQ(1u, out);
    EXPECT_EQ(2u, MsgMscGetDefaultChanType());
    EXPECT_STREQ("", MsgGetBspProcName());
    EXPECT_STREQ("", MsgGetBspTaskName());
    uint8_t tail[24] = {1};
    EXPECT_EQ(1u, MsgAdpCheckIsSlice(tail, 24));
    EXPECT_EQ(0u, MsgAdpCheckIsSlice(tail, 23));
    TagMsgBlock h = MakeMsg("a", "b", "c", "d", 1);
    h.sendCpuId = 1;
    EXPECT_EQ(1u, MsgAdpCheckMscSend(&h));
    h.recvCpuId = 1;
    EXPECT_EQ(0u, MsgAdpCheckMscSend(&h));
}

int Allow() { return 1; }

TEST_F(PoolTest, LocalServiceTable)
{
    for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
        ASSERT_EQ(OS_MSG_OK, MsgAddLocalService(("svc" + std::to_string(i)).c_str(), i + 1)) << i;
    }
    EXPECT_EQ(OS_MSG_ERR_FULL, MsgAddLocalService("onemore", 500));
    EXPECT_EQ(OS_MSG_ERR_EXIST, MsgAddLocalService("svc5", 6));
    MsgDelLocalService("svc5", 0);
    EXPECT_EQ(0u, MsgGetLocalService("svc5"));
    EXPECT_EQ(OS_MSG_OK, MsgAddLocalService("onemore", 500));
    EXPECT_EQ(500u, MsgGetLocalService("onemore"));
    char name[16];
    EXPECT_EQ(OS_MSG_OK, MsgGetLocalBinderName(500, name, sizeof(name)));
    EXPECT_STREQ("onemore", name);
    EXPECT_EQ(0u, MsgCheckBinderPermission(7, 8));
    EXPECT_EQ(OS_MSG_OK, MsgUpdateUidPidForLocalService("onemore", 7, 8));
    EXPECT_EQ(1u, MsgCheckBinderPermission(7, 8));
    MsgDelLocalService(nullptr, 500);
    EXPECT_EQ(0u, MsgGetLocalService("onemore"));
    const vyra::test::TempDir scratch("msgsvc");
    ASSERT_FALSE(scratch.path().empty());
    const std::string dumpPath = scratch / "dump";
    const char *path = dumpPath.c_str();
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    MsgDumpLocalRefNames(fd);
    close(fd);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(path);
    std::string dump = ss.str();
    EXPECT_EQ(0u, dump.find(" --------------   localRefBinder   ---------------- \nsvc0\nsvc1\n"));
    EXPECT_NE(std::string::npos, dump.find(" ----------- local RefBinder end ------------- \n"));
    EXPECT_EQ(0, MsgCheckPackagePermission());
    MsgSetChckPackagePermissionHandle(Allow);
    EXPECT_EQ(1, MsgCheckPackagePermission());
    MsgSetChckPackagePermissionHandle(nullptr);
}
