/*
 * Starts the video service once per test program and surrounds it with bus tasks that record what
 * it sends, so that a test can feed VSPC, VSPS and VSPR and read the results. A message posted
 * with Send is handled on a service thread; what that thread sends on reaches Handler, which files
 * it in the inbox of its task. As nothing here is synchronous, a test reads an inbox, a log line
 * or a buffer count only after a barrier or flush has pushed a marker through the queue concerned.
 * SetUp notes the outstanding buffers per type, and TearDown drains the queues before it compares
 * them.
 */
#include "stmproc_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984_internal.h"
#include "service_program_support.h"
#include "timer_seam.h"
#include "video_service_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace stmproc_test {

namespace {

using video_master_test::Lines;

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;
// Keyed by task index so that one task can be taken down and rebuilt during a run; the system
// control task in g_tasks stays for the whole run.
std::map<uint32_t, std::unique_ptr<vyra::test::BusTask>> g_testTasks;
// Filled by RemoveTestTask and emptied by TearDown, which registers these tasks again.
std::vector<uint32_t> g_removedTasks;
// Atomic because the service's own threads call the sleep seam while the test thread reads the
// count.
std::atomic<uint32_t> g_queueWaitSleeps{0u};
std::vector<std::string> g_bootLines;
// Each barrier takes a fresh number, so a log line or packet left by an earlier barrier cannot end
// a later wait. The first one is 0x7E00, which the log shows as 32256.
std::atomic<uint32_t> g_barrier{0x7E00u};

// The queue wait runs out at once: no queue is ever reported ready, no time passes.
void CountingSleep(uint32_t)
{
    g_queueWaitSleeps.fetch_add(1u);
}

// A test task: records each message and gives a carried buffer back to the type its header names.
template <uint32_t Idx>
int Handler(TagMsgBlock *m)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    // A message that does not parse is reported with 1 and leaves no trace in the inbox, so a test
    // waiting for it runs into its timeout.
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return 1;
    }
    g.bufType = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    // Without a buffer type below JBXV_BUFFER_BUTT the first parameter is a plain value, not an
    // address, and must not be followed.
    if (g.bufType < JBXV_BUFFER_BUTT && g.msg.ulParam1 != 0u) {
        g.data = video_master_test::TakeMessageBuffer(g.msg.ulParam1, g.msg.ulParam2, g.bufType);
    }
    // Filed last on purpose: once a test sees the message, its buffer has already been copied and
    // given back, so the counts can be compared.
    InboxOf(Idx).Add(std::move(g));
    return 0;
}

// Accepts and drops what is sent to the system control name; the task exists so that such sends
// find a receiver.
int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};
// The index in a row and the one in its Handler must agree: the first keys g_testTasks, the second
// picks the inbox the messages land in.
const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>},
    {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>},
    {TASKIDX_VLCM, "VLCM", Handler<TASKIDX_VLCM>},
    {TASKIDX_VDECSTM, "VDECSTM", Handler<TASKIDX_VDECSTM>},
};

// Used at boot and again by TearDown. A failed registration ends the function before the map is
// touched.
void AddTestTask(const TestTask &t)
{
    auto task = std::make_unique<vyra::test::BusTask>(t.name, 10240u, t.handler);
    ASSERT_EQ(task->RegResult(), OS_MSG_OK) << t.name;
    g_testTasks[t.idx] = std::move(task);
}

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg =
        video_master_test::WriteServiceConfig(g_root->path(), SHIPPED_VIDEO_CONFIG_DIR, {"VSPC", "VSPS", "VSPR"});
    // Preallocated buffers of the five types the stream processing moves, so that every test
    // can read each type's outstanding count. A 1080p picture's packets, with the fragments and
    // check packets its FEC group holds, may all be on their way to a VLCM that a busy machine
    // has not run yet.
    using video_master_test::QueueItem;
    // Each item gives a type's name, its number, how many buffers it has and their size in bytes:
    // QIEE, for instance, has 16 of 1048576 bytes. Tests that hold more at once than listed here
    // run the pool dry.
    video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                              QueueItem("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
                                              QueueItem("QSEE", JBXV_BUFFER_QSEE, 256u, 2048u) +
                                              QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 1048576u) +
                                              QueueItem("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u));
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

// The order matters: configuration, bus, receiving tasks, then the service thread, so that its
// first messages already have somewhere to go. g_booted is set at the very end, so a fatal failure
// in this function leaves it false and SetUp then stops the tests.
void Boot()
{
    WriteConfig();
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    for (const TestTask &t : kTestTasks) {
        AddTestTask(t);
    }
    // The buffer queues exist (the main control makes them in a full service), but the flag
    // that tells the tasks so is never set: their wait runs out.
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    JBXV_InitMsgQue();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(CountingSleep);
    __atomic_store_n(&g_udwSpTraceLevel, JBXV_TRACE_DEBUG, __ATOMIC_RELAXED);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    // The last ready report tells VCTL that all tasks are up.
    std::vector<Got> got = InboxOf(TASKIDX_VCTL).WaitCount(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].msg.usMsgID, VIDEO_ALL_TASK_READY_MSG);
    // Every task has entered its loop once it answers a message.
    VspcBarrier();
    VsprBarrier();
    VspsBarrier();
    (void)VideoServiceSeamSetSleep(nullptr);
    // Copied after the barriers, so the start-up lines of the three tasks are in it, and before
    // SetUp starts capturing for the first test.
    g_bootLines = Lines().Lines();
    g_booted = true;
}

// Teardown runs in dependency order: the timer goes first, then the service thread ends, and only
// then do the tasks it sends to and the bus disappear. The thread has to be finished here because
// destroying a std::thread that is still joinable terminates the program.
const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    (void)JBXVStmProcCtrlDeleteTimer();
    video_master_test::EndService(g_service);
    g_testTasks.clear();
    g_tasks.clear();
    (void)OsMsgUninit();
    JbxvStmProcFreeMsgRecord();
});

// A timeout is a fatal failure, but that only leaves this function; the caller carries on unless
// it checks.
void WaitLine(const std::string &line)
{
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Contains(line); }, 30000)) << line;
}

}  // namespace

// The lock covers the lookup, which creates an inbox on first use and may come from several task
// threads at once. The reference stays usable after the lock is released because a std::map does
// not move its elements when others are added.
Inbox &InboxOf(uint32_t taskIdx)
{
    static std::map<uint32_t, Inbox> boxes;
    static std::mutex lock;
    std::lock_guard<std::mutex> l(lock);
    return boxes[taskIdx];
}

uint32_t BootQueueWaitSleeps()
{
    return g_queueWaitSleeps.load();
}

const std::vector<std::string> &BootLines()
{
    return g_bootLines;
}

void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType)
{
    TagJbxvSmsg req{};
    // The default type JBXV_BUFFER_BUTT means no buffer, so the flag is 0 and the parameters
    // travel as plain values.
    req.ulWithData = bufType < JBXV_BUFFER_BUTT ? 1u : 0u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(sender, receiver, &req), 0);
}

void *TakeBuffer(uint32_t type, const std::vector<uint8_t> &bytes)
{
    void *b = JBXV_GetBuffer_FuncLine(type, static_cast<uint32_t>(bytes.size()), __func__, __LINE__);
    // The copy is skipped for empty input, where data() may be null; the caller has to check for a
    // null result.
    if (b != nullptr && !bytes.empty()) {
        std::memcpy(b, bytes.data(), bytes.size());
    }
    return b;
}

void VspcBarrier()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VSPC, id, 0u, 0u, 0u);
    WaitLine("Recv Msg ERR! TaskID = 1001,MsgID = " + std::to_string(id) + ".");
}

// The expected text differs from VSPC's by the space after the comma and has to match the
// service's line exactly.
void VsprBarrier()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VSPR, id, 0u, 0u, 0u);
    WaitLine("Recv Msg ERR! TaskID = 1001, MsgID = " + std::to_string(id) + ".");
}

// A marker through a test task's queue: once it is in the inbox, every message sent before it
// has been handled and its buffer given back.
void FlushTestTask(uint32_t task)
{
    constexpr uint16_t kMarker = 0x7FF0u;
    Send(TASKIDX_COMMON, task, kMarker, 0u, 0u, 0u);
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const Got &g : InboxOf(task).Items()) {
                if (g.msg.usMsgID == kMarker) {
                    return true;
                }
            }
            return false;
        },
        30000))
        << task;
}

void FlushTestTasks()
{
    // VDECSTM is not in this list; TearDown reaches it by walking kTestTasks instead.
    for (uint32_t task : {static_cast<uint32_t>(TASKIDX_VCTL), static_cast<uint32_t>(TASKIDX_VCODEC),
                          static_cast<uint32_t>(TASKIDX_VLCM)}) {
        FlushTestTask(task);
    }
}

// The marker number itself is the four-byte payload, so the packet is recognised at VLCM by its
// content, whatever else arrived there before it.
void VspsBarrier()
{
    const uint32_t marker = g_barrier.fetch_add(1u);
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &marker, sizeof marker);
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b), 4u, JBXV_BUFFER_QSEE);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
                if (g.data == bytes) {
                    return true;
                }
            }
            return false;
        },
        30000));
    // This also discards packets a test has not looked at yet, so the inbox has to be read before
    // the barrier is called.
    InboxOf(TASKIDX_VLCM).Clear();
}

void VspsSettled()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VSPS, id, 0u, 0u, 0u);
    WaitLine(", MsgID = " + std::to_string(id) + ".");
}

// Destroying the task takes it off the bus; the index is noted so that TearDown can bring it back
// for the next test.
void RemoveTestTask(uint32_t idx)
{
    g_testTasks.erase(idx);
    g_removedTasks.push_back(idx);
}

uint32_t Outstanding(uint32_t type)
{
    // CurCount is what the queue still holds: with a length of 16 and 13 left, 3 are outstanding.
    // The two fields are read without a lock here, so the result is steady only once the tasks are
    // idle.
    const JbxvQueueTbl &t = JBXV_GetQueueTblPtr()[type];
    return t.QLength - t.CurCount;
}

uint32_t TakenCount(uint32_t type)
{
    return JBXV_GetQueueTblPtr()[type].GetOk;
}

// Runs once for each suite built on this fixture, hence the flag: later suites share the service
// that the first one started.
void StmProcTest::SetUpTestSuite()
{
    if (!g_booted) {
        Boot();
    }
}

void StmProcTest::SetUp()
{
    ASSERT_TRUE(g_booted);
    video_master_test::CaptureLines();
    for (const TestTask &t : kTestTasks) {
        InboxOf(t.idx).Clear();
    }
    // The baseline is what is outstanding now, not zero, so buffers the service keeps for itself
    // do not fail a test.
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        outstanding_[i] = Outstanding(i);
    }
}

void StmProcTest::TearDown()
{
    // The hooks a test may have installed come off before the barriers run, so the drain goes
    // through the service's normal steps.
    JbxvStmProcSeamSetClock(nullptr);
    JbxvStmProcSeamSetCaptureSink(nullptr);
    JbxvStmProcSetEncRawStep(nullptr);
    JbxvStmProcSetDecRtpStep(nullptr);
    // Has to precede the barriers: VspsBarrier waits for a packet at VLCM, and the flush below
    // sends to each task in the table.
    for (uint32_t idx : g_removedTasks) {
        for (const TestTask &t : kTestTasks) {
            if (t.idx == idx) {
                AddTestTask(t);
            }
        }
    }
    g_removedTasks.clear();
    // Everything a test sent has been handled, and every buffer it moved is back.
    VspcBarrier();
    VsprBarrier();
    VspsBarrier();
    // A frame the service handed a test task is given back on that task's thread: wait for it.
    for (const TestTask &t : kTestTasks) {
        FlushTestTask(t.idx);
    }
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        EXPECT_EQ(Outstanding(i), outstanding_[i]) << "buffer type " << i;
    }
}

size_t TakeVlcmRtpCount()
{
    FlushTestTasks();
    size_t sent = 0;
    for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
        // The flush marker is in the inbox too, but its id is 0x7FF0, so three packets and one
        // marker count as 3.
        sent += g.msg.usMsgID == 0x6021u ? 1u : 0u;
    }
    InboxOf(TASKIDX_VLCM).Clear();
    return sent;
}

ChnLock::ChnLock(OsSem *sem) : sem_(sem)
{
    JBXVStmProcAdaptSmP(sem_);
}

ChnLock::~ChnLock()
{
    JBXVStmProcAdaptSmV(sem_);
}

void ReleaseSendChn(uint32_t encNo)
{
    ChnLock lock(&g_stmProcEncStmSem);
    JBXVStmProcReleaseOneSendChnMgnt(encNo, 0u, 0u);
}

void ReleaseRecvChn(uint32_t decNo)
{
    ChnLock lock(&g_stmProcStmSem);
    JBXVStmProcReleaseOneRecvChnMgnt(decNo);
}

StmProcSendChn *OpenSendChn(uint32_t encNo, uint32_t proto, int32_t *idx)
{
    ChnLock lock(&g_stmProcEncStmSem);
    // Stays -1 unless the lookup fills it in, and is handed to the caller even when no channel was
    // idle.
    int32_t at = -1;
    StmProcSendChn *c = JBXVStmProcGetOneIdleSendChnMgnt(&at);
    if (idx != nullptr) {
        *idx = at;
    }
    if (c != nullptr) {
        // The encoder number is kept in two places of the record, and both are set while the lock
        // is held.
        c->stChnPublic.udwChnCdcNo = encNo;
        c->stEncConfig.udwEncNo = encNo;
        c->stEncConfig.udwEncProto = proto;
    }
    return c;
}

void *MakeSendPacker(int32_t idx, uint32_t encNo, bool h265, uint32_t cc, uint32_t mode)
{
    Rfc3984ChnParam p{};
    // The index must come from a successful OpenSendChn; -1 would turn into a huge channel number
    // in this cast.
    p.udwChn = static_cast<uint32_t>(idx);
    p.udwDecNo = encNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_PACK;
    p.eInType = RFC3984_IN_NALU;
    p.udwProtocol = h265 ? 3u : 2u;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = 1200u + 12u;
    p.udwPayload = 96u;
    p.udwRtpCC = cc;
    p.udwRfcMode = mode;
    p.bEnableFuANum = 1u;
    void *handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    EXPECT_NE(handle, nullptr);
    if (handle != nullptr) {
        // Connects the packer to stream processing's buffers: one callback supplies an empty
        // packet buffer, one takes an unused one back, one sends a filled one. The handle passes
        // to the caller.
        EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                          RFC3984SendFullRTPBuf),
                  0);
    }
    return handle;
}

std::vector<Got> SendFramesThroughVsps(const std::vector<std::vector<uint8_t>> &records)
{
    InboxOf(TASKIDX_VLCM).Clear();
    std::vector<Got> got;
    for (const std::vector<uint8_t> &r : records) {
        EXPECT_LE(r.size(), JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QIEE));
        void *b = TakeBuffer(JBXV_BUFFER_QIEE, r);
        EXPECT_NE(b, nullptr);
        if (b == nullptr) {
            return {};
        }
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(r.size()),
             JBXV_BUFFER_QIEE);
        // Queued behind the frame, so its arrival at VLCM shows that the packets made from the
        // frame were sent before it.
        void *mark = TakeBuffer(JBXV_BUFFER_QSEE, std::vector<uint8_t>{1, 2, 3, 4});
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(mark), 4u, JBXV_BUFFER_QSEE);
        const bool passed = vyra::test::WaitFor(
            [] {
                const auto items = InboxOf(TASKIDX_VLCM).Items();
                return !items.empty() && items.back().msg.ulParam2 == 4u;
            },
            60000);
        EXPECT_TRUE(passed) << "VSPS passed on frame " << got.size();
        if (!passed) {
            return {};
        }
        std::vector<Got> frame = InboxOf(TASKIDX_VLCM).Items();
        InboxOf(TASKIDX_VLCM).Clear();
        // The last item is the four-byte marker and is left out; the wait above guarantees that
        // the list is not empty.
        got.insert(got.end(), frame.begin(), frame.end() - 1);
    }
    return got;
}

StmProcRecvChn *OpenRecvChn(uint32_t decNo, uint32_t proto)
{
    ChnLock lock(&g_stmProcStmSem);
    int32_t idx = -1;
    StmProcRecvChn *c = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
    EXPECT_NE(c, nullptr);
    // Receive channels are numbered from a base of their own, so index 0 gets the base value
    // itself.
    c->stChnPublic.udwChnID = static_cast<uint32_t>(idx) + JBXV_STMPROC_RECV_CHN_BASE;
    c->stChnPublic.udwChnIsActive = 1u;
    c->stChnPublic.udwChnIsOk = 1u;
    c->stChnPublic.udwChnCdcNo = decNo;
    // The decoder configuration is plain storage in the record and is viewed through its real type
    // here.
    auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(c->stDecConfig);
    cfg->udwDecNo = decNo;
    cfg->udwDecProto = proto;
    return c;
}

std::vector<std::vector<uint8_t>> FfmpegH263Pictures(const std::string &file, int frames, const std::string &encoder)
{
    (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=10 "
                                  "-frames:v " + std::to_string(frames) + " " + encoder + " -ps 1 -f h263 " + file +
                                  " 2>&1");
    std::ifstream f(file, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < d.size(); ++i) {
        // An H.263 picture start code is 22 bits long, so only the top six bits of the third byte
        // belong to it. The mask drops the other two: 0x82 becomes 0x80 and matches, 0x84 stays
        // 0x84 and does not.
        if (d[i] == 0u && d[i + 1] == 0u && (d[i + 2] & 0xFCu) == 0x80u) {
            starts.push_back(i);
        }
    }
    // The end of the data closes the last picture: starts at 0 and 900 in 2000 bytes give pictures
    // of 900 and 1100 bytes. An empty or missing file leaves this entry alone and yields no
    // pictures.
    starts.push_back(d.size());
    std::vector<std::vector<uint8_t>> pics;
    for (size_t n = 0; n + 1 < starts.size(); ++n) {
        pics.emplace_back(d.begin() + static_cast<long>(starts[n]), d.begin() + static_cast<long>(starts[n + 1]));
    }
    return pics;
}

}  // namespace stmproc_test
