/*
 * Boots the video service once for the test program and lets tests push messages through its real
 * tasks, with bus tasks of its own as their neighbours. A message given to Send crosses the
 * service's queues and threads, and the neighbours copy what reaches them into inboxes. Boot sets
 * up configuration, bus, neighbours and tables before it starts the service thread; each test then
 * starts from the state SetUp resets and ends with TearDown checking that rings are empty and
 * buffers are back. Since the work happens on other threads, a barrier has to come before a test
 * reads state those threads change.
 */
#include "send_path_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "swhv_types.h"
#include "timer_seam.h"
#include "video_service_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"

namespace sendpath_test {

namespace {

using video_master_test::Lines;

constexpr size_t kSwitchBufLen = 4096u; // more than a heap-3 buffer: over-length packets reach the checks

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
// Set as the last step of Boot. A failed ASSERT there returns early and leaves it false, and then
// SetUp fails the test instead of running it on half a service.
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;
// Kept apart from g_tasks so that SetVctlPresent can take this one task off the bus.
std::unique_ptr<vyra::test::BusTask> g_vctl;
// Each barrier takes the next id (0x7E00, 0x7E01, ...), so a log line left by an earlier barrier
// cannot satisfy a later one.
std::atomic<uint32_t> g_barrier{0x7E00u};
Inbox g_switchInbox;
Inbox g_decodeInbox;
Inbox g_vctlInbox;
Inbox g_codecInbox;
std::atomic<bool> g_inConf{true};

// The test's switch: a pool of heap buffers of its own, at most `capacity` out at once.
std::mutex g_poolLock;
// Guarded by g_poolLock, as are the three below.
size_t g_capacity = 100000u;
size_t g_out = 0u;
bool g_hold = false;         // the switch keeps the buffers it is sent
// Buffers kept here still count in g_out until HoldSwitchBuffers(false) gives them back.
std::vector<void *> g_held;

// The allocation callback of the test switch's channels. Every buffer has 4096 bytes whatever was
// asked for, so a request for 2049 bytes succeeds, while 0, a negative length or 4097 gets null.
void *AllocSwitchBuffer(int32_t length)
{
    if (length <= 0 || static_cast<size_t>(length) > kSwitchBufLen) {
        return nullptr;
    }
    std::lock_guard<std::mutex> l(g_poolLock);
    // With a capacity of 10 the eleventh request gets null while ten are out. Lowering the
    // capacity takes nothing back; it refuses new requests until enough buffers have returned.
    if (g_out >= g_capacity) {
        return nullptr;
    }
    ++g_out;
    return std::malloc(kSwitchBufLen);
}

// The release callback that pairs with AllocSwitchBuffer. The length is only tested for zero, so a
// caller that no longer knows it may pass any other value.
int ReturnSwitchBuffer(void *buffer, int32_t length)
{
    if (buffer == nullptr || length == 0) {
        return 1;
    }
    std::free(buffer);
    std::lock_guard<std::mutex> l(g_poolLock);
    // Counted down after the free, so a count of zero means that the memory has been released too.
    --g_out;
    return 0;
}

// Answers in main control's place once Boot has put it in the neighbour table. The flag is atomic
// because tests change it while the service's threads run.
uint32_t IsInConf()
{
    return g_inConf.load() ? 1u : 0u;
}

#ifndef SEND_PATH_REAL_SWITCH
// The switch owns what it was sent: it keeps a copy and gives its buffer back to its queue (after
// recording, so that no buffers out means every message is in the inbox).
int SwitchHandler(TagMsgBlock *m)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return 1;
    }
    // Main control's route deletions carry plain values in the first parameter; the packets a
    // buffer of the switch's pool.
    const bool plain = g.msg.usMsgID == SWITCH_MSG_DEL_VIDEO_CHAN || g.msg.usMsgID == SWITCH_MSG_DEL_ALL_VIDEO;
    // A route deletion carries a number such as 257 (1 | 1 << 8) here; read as an address, it
    // would make the copy below touch memory that is no buffer.
    void *buf = plain ? nullptr : reinterpret_cast<void *>(g.msg.ulParam1);
    if (buf != nullptr) {
        const auto *p = static_cast<const uint8_t *>(buf);
        g.data.assign(p, p + g.msg.ulParam2);
    }
    // Read now because g is moved into the inbox on the next line.
    const int32_t len = static_cast<int32_t>(g.msg.ulParam2);
    g_switchInbox.Add(std::move(g));
    if (buf != nullptr) {
        bool keep = false;
        {
            // Reading g_hold and storing the buffer happen under one lock. Otherwise a release
            // could empty g_held in between, and the buffer would stay there with nobody to give
            // it back. The return itself waits until the lock is free, because ReturnSwitchBuffer
            // takes it again.
            std::lock_guard<std::mutex> l(g_poolLock);
            keep = g_hold;
            if (keep) {
                g_held.push_back(buf);
            }
        }
        if (!keep) {
            (void)ReturnSwitchBuffer(buf, len);
        }
    }
    return 0;
}
#endif

// Test tasks in the places of main control and the codec task: they give carried buffers back.
int KeepHandler(TagMsgBlock *m)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return 1;
    }
    // The type is read from the raw message block. A value outside the range tested below means
    // that the first parameter is not treated as a buffer.
    const uint32_t type = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && g.msg.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(g.msg.ulParam1);
        // Copied before the return, because the queue may hand the buffer to another task straight
        // afterwards.
        g.data.assign(p, p + g.msg.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(g.msg.ulParam1), g.msg.ulParam2, type, __func__,
                                         __LINE__);
    }
    // One handler serves several tasks and sorts by the receiver's name. Messages to any other
    // task still have their buffer returned but are not recorded.
    if (std::strcmp(m->recvTaskName, "VCTL") == 0) {
        g_vctlInbox.Add(std::move(g));
    } else if (std::strcmp(m->recvTaskName, "VCODEC") == 0) {
        g_codecInbox.Add(std::move(g));
    }
    return 0;
}

// Takes over each packet VSPR would decode, and with it the duty to return the buffer. The buffer
// goes back before the packet is recorded, so a test that finds the packet in the inbox knows its
// buffer has already been handed in.
uint32_t DecodeStep(JbxvStmProcMsg *msg)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    g.msg.ulSenderTaskIndex = msg->ulSenderPid;
    g.msg.usMsgID = msg->usMsgID;
    g.msg.usSubMsgID = msg->usSubMsgID;
    g.msg.ulParam1 = msg->ulParam1;
    g.msg.ulParam2 = msg->ulParam2;
    const auto *p = reinterpret_cast<const uint8_t *>(msg->ulParam1);
    g.data.assign(p, p + msg->ulParam2);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID, __func__,
                                     __LINE__);
    g_decodeInbox.Add(std::move(g));
    return 0u;
}

// Accepts and drops whatever it is sent; the task exists so that the service finds a receiver
// under that name.
int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

// Builds one queue entry of the memory configuration, with the buffer type as its heapId:
// Item("QSEE", JBXV_BUFFER_QSEE, 1800u, 2048u) asks for 1800 buffers of 2048 bytes.
std::string Item(const char *name, uint32_t type, uint32_t count, uint32_t size)
{
    return std::string("<item name=\"") + name + "\"><needInit>1</needInit><heapId>" + std::to_string(type) +
           "</heapId><count>" + std::to_string(count) + "</count><size>" + std::to_string(size) +
           "</size><isMsc>0</isMsc></item>";
}

// Works on a copy of the shipped configuration in a temporary directory, so the start list and the
// memory queues can be replaced without touching the shipped files.
void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = g_root->path() + "/video";
    std::filesystem::create_directories(cfg);
    for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
        std::filesystem::copy_file(f.path(), cfg + "/" + f.path().filename().string());
    }
    // Removed rather than overwritten: copy_file carries permissions over, so the copy of a
    // read-only file may be read-only as well.
    std::filesystem::remove(cfg + "/vyra_video_start_tasks.xml");
    video_master_test::WriteText(cfg + "/vyra_video_start_tasks.xml",
                                 "<video_start_tasks><chip isMaster=\"true\"><tasks><task>VSPC</task>"
                                 "<task>VSPS</task><task>VSPR</task><task>VLCM</task><task>VRMS</task><task>VCAP</task>"
#ifdef SEND_PATH_REAL_SWITCH
                                 "<task>SWHV</task><task>SWHV_TIMER</task>"
#endif
                                 "</tasks></chip></video_start_tasks>");
    // Preallocated buffers of 2048 bytes, enough heap-3 buffers to fill one ready ring; encoded
    // frames of a 1080p picture; stream capture copies of a picture's packets before and after FEC.
    std::filesystem::remove(cfg + "/vyra_video_memory_queue.xml");
    // A ready ring holds 1600 packets, so 1800 QSEE buffers leave 200 spare and a test can still
    // send the 1601st packet that has to be dropped.
    video_master_test::WriteText(cfg + "/vyra_video_memory_queue.xml",
                                 "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
                                     Item("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                     Item("QSDE", JBXV_BUFFER_QSDE, 256u, 2048u) +
                                     Item("QSEE", JBXV_BUFFER_QSEE, 1800u, 2048u) +
                                     Item("QIEE", JBXV_BUFFER_QIEE, 8u, 1048576u) +
                                     Item("QSCE", JBXV_BUFFER_QSCE, 256u, 2560u) +
#ifdef SEND_PATH_REAL_SWITCH
                                     // What the real switch takes besides: decoded-frame and mouse buffers.
                                     Item("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u) +
                                     Item("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u) +
#endif
                                     "</platform></video_memmory_queue>");
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

// Replaces the service's sleep during start-up so that its pauses cost no time; Boot takes it out
// again once the tasks are ready.
void QuickSleep(uint32_t) {}

// The order matters: the service thread reads the configuration, the neighbours and the hooks as
// soon as it runs, so all of them are in place before it starts.
void Boot()
{
    WriteConfig();
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    g_vctl = std::make_unique<vyra::test::BusTask>("VCTL", 10240u, KeepHandler);
    ASSERT_EQ(g_vctl->RegResult(), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>("VCODEC", 10240u, KeepHandler));
#ifdef SEND_PATH_REAL_SWITCH
    // The real switch talks to these tasks as well; they give back what they are sent.
    for (const char *name : {"VIO", "VDECSTM", "VMOUSE"}) {
        g_tasks.push_back(std::make_unique<vyra::test::BusTask>(name, 10240u, KeepHandler));
    }
#else
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>("SWHV", 10240u, SwitchHandler));
#endif
    // A failed registration ends the boot here, before there is a service thread to stop.
    for (const auto &t : g_tasks) {
        ASSERT_EQ(t->RegResult(), OS_MSG_OK);
    }
    // Capturing has to begin before the first barrier, since barriers wait for log lines.
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    // What main control's start-up does before the tasks run: the semaphores, the tables and
    // the adapter the switch waits for.
    JBXV_InitMcSemaphore();
    JbxvInitCommAdp();
    JbxvInitStm();
    JBXV_StmInit();
    JBXV_InitMsgQue();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamNeighbours().isInConf = IsInConf;
    // Timers then advance only when a test ticks them. A flush running on its own would change the
    // ring counts between a test's steps.
    vyra_timer::ManagerSetManualTickForTest(true);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
#ifdef SEND_PATH_REAL_SWITCH
    // The real switch may tell main control of its channels before every task is ready.
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            for (const Got &g : g_vctlInbox.Items()) {
                if (g.msg.usMsgID == VIDEO_ALL_TASK_READY_MSG) {
                    return true;
                }
            }
            return false;
        },
        60000));
#else
    // Main control may hear from the background loader's own thread that the background
    // pictures are loaded before it hears that every task is ready.
    const auto allReady = [](const std::vector<Got> &items) {
        for (const Got &g : items) {
            if (g.msg.usMsgID == VIDEO_ALL_TASK_READY_MSG) {
                return true;
            }
        }
        return false;
    };
    // The condition is applied again to the returned items, so the assertion rests on what
    // actually arrived.
    ASSERT_TRUE(allReady(g_vctlInbox.WaitUntil(allReady)));
#endif
    (void)VideoServiceSeamSetSleep(nullptr);
    // Both tasks work off what start-up left in their queues before the channels are registered
    // and the decode step goes in.
    VlcmBarrier();
    VrmsBarrier();
#ifndef SEND_PATH_REAL_SWITCH
    // (The real switch has registered its channels itself at its start.)
    ReRegisterSwitch();
#endif
    JbxvStmProcSetDecRtpStep(DecodeStep);
    g_booted = true;
}

// A static initialiser, so the shutdown is arranged before any test runs. It removes the decode
// step and the timers first, so that nothing new is started while the service ends.
const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    JbxvStmProcSetDecRtpStep(nullptr);
#ifdef SEND_PATH_REAL_SWITCH
    (void)Swhv_DeleteTimer();
#endif
    (void)JBXVStmProcCtrlDeleteTimer();
    (void)JBXV_KillStmSend10MSTimer();
    (void)Jbxv_DeleteWallpaperTime();
    video_master_test::EndService(g_service);
#ifdef SEND_PATH_REAL_SWITCH
    video_master_test::AwaitSwitchTaskExit();
#endif
    // The neighbours go only after the service thread has ended, so messages sent on the way down
    // still have a receiver; the bus is closed after its tasks are gone.
    g_tasks.clear();
    g_vctl.reset();
    (void)OsMsgUninit();
    JbxvStmProcFreeMsgRecord();
});

// Gives up after 30 seconds with a fatal failure that names the line. Such a failure leaves this
// function but not its caller.
void WaitLine(const std::string &line)
{
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Contains(line); }, 30000)) << line;
}

void PutU32(std::vector<uint8_t> &v, uint32_t w)
{
    uint8_t b[4];
    // Copies the word in the machine's own byte order: 4 becomes 04 00 00 00 on a little-endian
    // CPU.
    std::memcpy(b, &w, sizeof w);
    v.insert(v.end(), b, b + 4);
}

}  // namespace

Inbox &SwitchInbox()
{
    return g_switchInbox;
}

Inbox &DecodeInbox()
{
    return g_decodeInbox;
}

Inbox &VctlInbox()
{
    return g_vctlInbox;
}

Inbox &CodecInbox()
{
    return g_codecInbox;
}

// Asking for the state it is already in changes nothing, so TearDown can call it without knowing
// what the test did.
void SetVctlPresent(bool present)
{
    if (!present) {
        g_vctl.reset();
    } else if (g_vctl == nullptr) {
        g_vctl = std::make_unique<vyra::test::BusTask>("VCTL", 10240u, KeepHandler);
    }
}

void SetSwitchBuffers(size_t capacity)
{
    std::lock_guard<std::mutex> l(g_poolLock);
    g_capacity = capacity;
}

void HoldSwitchBuffers(bool hold)
{
    // The held buffers are swapped out under the lock and returned after it is released:
    // ReturnSwitchBuffer locks g_poolLock itself, and one thread must not lock a std::mutex twice.
    std::vector<void *> back;
    {
        std::lock_guard<std::mutex> l(g_poolLock);
        g_hold = hold;
        if (!hold) {
            back.swap(g_held);
        }
    }
    // The list keeps no lengths; 1 merely passes the zero check.
    for (void *b : back) {
        (void)ReturnSwitchBuffer(b, 1);
    }
}

size_t SwitchBuffersOut()
{
    std::lock_guard<std::mutex> l(g_poolLock);
    return g_out;
}

void UseRealDecodeIntake(bool real)
{
    JbxvStmProcSetDecRtpStep(real ? nullptr : DecodeStep);
}

void SetInConf(bool in)
{
    g_inConf.store(in);
}

void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType)
{
    TagJbxvSmsg req{};
    // The default type JBXV_BUFFER_BUTT lies outside the range and marks a plain message. With a
    // real type the message carries a buffer, which the receiving side returns, not the test.
    req.ulWithData = bufType < JBXV_BUFFER_BUTT ? 1u : 0u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(sender, receiver, &req), 0);
}

// Asks for 16 bytes more than the contents, room for the four trailer words a task may append: a
// 900-byte RTP packet asks for 916. Bytes past the contents are not set.
void *TakeBuffer(uint32_t type, const std::vector<uint8_t> &bytes)
{
    void *b = JBXV_GetBuffer_FuncLine(type, static_cast<uint32_t>(bytes.size() + 16u), __func__, __LINE__);
    if (b != nullptr && !bytes.empty()) {
        std::memcpy(b, bytes.data(), bytes.size());
    }
    return b;
}

std::vector<uint8_t> RtpPacket(uint16_t seq, size_t rtpLen, uint32_t ssrc)
{
    // Below 12 bytes there is no room for an RTP header and the packet stays all zeros; length 0
    // gives an empty one, which leaves just the trailer after WithTrailer.
    std::vector<uint8_t> p(rtpLen, 0u);
    if (rtpLen >= 12u) {
        // RTP version 2 without padding, extension or contributing sources; the next byte is
        // payload type 96 with the marker bit clear. The timestamp in bytes 4 to 7 stays zero.
        p[0] = 0x80u;
        p[1] = 0x60u;
        // The sequence number goes high byte first, as RTP wants it: 500 (0x01F4) becomes 0x01,
        // 0xF4. SeqOf reads it back the same way.
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        std::memcpy(&p[8], &ssrc, sizeof ssrc);
        for (size_t i = 12; i < rtpLen; ++i) {
            // Keeps the low eight bits, so packet 1 starts its payload with 13 and packet 2 with
            // 14. A mixed-up or shifted payload then shows in a byte comparison.
            p[i] = static_cast<uint8_t>(seq + i);
        }
    }
    return p;
}

// Appends the four words in order, 16 bytes in all, so a 100-byte packet becomes 116.
std::vector<uint8_t> WithTrailer(const std::vector<uint8_t> &rtp, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    std::vector<uint8_t> v = rtp;
    PutU32(v, w0);
    PutU32(v, w1);
    PutU32(v, w2);
    PutU32(v, w3);
    return v;
}

void SendEncPacket(uint32_t encPort, uint16_t seq, size_t rtpLen)
{
    // The sequence number doubles as the frame word, which makes each packet a frame of its own.
    // The length sent includes the trailer: 1216 for the default 1200.
    const std::vector<uint8_t> bytes = WithTrailer(RtpPacket(seq, rtpLen), encPort, 0u, 0xFFFFFFFFu, seq);
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VSPS, TASKIDX_VLCM, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(bytes.size()),
         JBXV_BUFFER_QSEE);
}

// Sends an id VLCM does not know and waits for its complaint. The queue is worked off in order, so
// once the line appears everything sent to VLCM earlier has been handled. This depends on VLCM
// having no handler for the barrier ids.
void VlcmBarrier()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VLCM, id, 0u, 0u, 0u);
    char line[64];
    (void)std::snprintf(line, sizeof line, "VLCM recv unknown msg 0x%x from task 1001.", static_cast<unsigned>(id));
    WaitLine(line);
}

void VrmsBarrier()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VRMS, id, 0u, 0u, 0u);
    char line[64];
    (void)std::snprintf(line, sizeof line, "VRMS recv unknown msg 0x%x from task 1001.", static_cast<unsigned>(id));
    WaitLine(line);
}

void VsprBarrier()
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    Send(TASKIDX_COMMON, TASKIDX_VSPR, id, 0u, 0u, 0u);
    // VSPR prints the id in decimal, so 0x7E00 is awaited as 32256.
    WaitLine("Recv Msg ERR! TaskID = 1001, MsgID = " + std::to_string(id) + ".");
}

// Sends the tick as a message instead of moving the timer, so exactly one flush runs, and the
// barrier makes sure it has finished when this returns.
void Flush()
{
    Send(TASKIDX_COMMON, TASKIDX_VLCM, 0x2006u, 0u, 0u, 0u);
    VlcmBarrier();
}

uint32_t Outstanding(uint32_t type)
{
    JbxvQueueTbl &t = JBXV_GetQueueTblPtr()[type];
    JBXV_sm_p(&t.sem);
    // With 1800 buffers in the queue's length and 1770 present, 30 are out.
    const uint32_t out = t.QLength - t.CurCount;
    JBXV_sm_v(&t.sem);
    return out;
}

bool VspcHasSendChn(uint32_t encPort)
{
    JBXVStmProcAdaptSmP(&g_stmProcEncStmSem);
    // Only the yes or no leaves the semaphore; the channel pointer may go stale as soon as VSPC
    // can change the table again.
    const bool found = JBXVStmProcGetOneSendChnMgnt(encPort) != nullptr;
    JBXVStmProcAdaptSmV(&g_stmProcEncStmSem);
    return found;
}

bool VspcHasRecvChn(uint32_t decNo)
{
    JBXVStmProcAdaptSmP(&g_stmProcStmSem);
    const bool found = JBXVStmProcGetOneRecvChnMgnt(decNo) != nullptr;
    JBXVStmProcAdaptSmV(&g_stmProcStmSem);
    return found;
}

std::vector<uintptr_t> SwitchRouteDeletes(uint32_t stm, size_t count)
{
    std::vector<uintptr_t> p1;
    (void)vyra::test::WaitFor(
        [&] {
            // Each poll reads the whole inbox again, so the list starts empty or earlier entries
            // would be counted twice.
            p1.clear();
            for (const Got &g : SwitchInbox().Items()) {
                if (g.msg.usMsgID == SWITCH_MSG_DEL_VIDEO_CHAN && g.msg.usSubMsgID == stm) {
                    p1.push_back(g.msg.ulParam1);
                }
            }
            return p1.size() >= count;
        },
        30000);
    return p1;
}

uint16_t SeqOf(const std::vector<uint8_t> &packet)
{
    // A packet under four bytes, such as the empty data of a plain message, gives 0.
    return packet.size() >= 4u ? static_cast<uint16_t>((packet[2] << 8) | packet[3]) : 0u;
}

void ReRegisterSwitch()
{
    ASSERT_EQ(JBXV_WaitForVIDCTRLTaskSyn(), 1u);
    static const char *const kNames[] = {"SRV0", "SRV1", "SRV2", "SRV3", "SRV4", "SRV5",
                                         "SRV6", "SRV7", "SRV8", "SRV9", "SRVA", "SRVB"};
    // Name and channel advance together, from SRV0 on channel 96 to SRVB on 107, so kNames needs
    // an entry for each of the kJbxvVid2SwhNum channels.
    for (uint32_t n = 0; n < kJbxvVid2SwhNum; ++n) {
        ASSERT_EQ(JBXV_RegistVideoToSwitchQueue(kNames[n], VIDEO_LOC_STREAM_FIRST + n, TASKIDX_SWHV,
                                                AllocSwitchBuffer, ReturnSwitchBuffer),
                  1u);
    }
}

// Later suites find the service running and reuse it.
void SendPathTest::SetUpTestSuite()
{
    if (!g_booted) {
        Boot();
    }
}

void SendPathTest::SetUp()
{
    ASSERT_TRUE(g_booted);
    video_master_test::CaptureLines();
    SetInConf(true);
    SetSwitchBuffers(100000u);
    JbxvSetExchangeStmType(0u);
    JbxvStmResetTransTables();
    JbxvInitCounters();
    JbxvCommAdpSeamResetCounters();
    for (uint32_t p = 0; p < JBXV_ENC_PORT_BUTT; ++p) {
        JBXV_Enc_Initial(p);
    }
    for (uint32_t p = 0; p < JBXV_DEC_PORT_BUTT; ++p) {
        JBXV_Dec_Initial(p);
    }
    JbxvStmSeamSetClock(nullptr);
    g_switchInbox.Clear();
    g_decodeInbox.Clear();
    g_vctlInbox.Clear();
    g_codecInbox.Clear();
    // Taken last, after the resets. The service may hold buffers at rest, so TearDown compares
    // with these numbers and not with zero.
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        outstanding_[i] = Outstanding(i);
    }
}

void SendPathTest::TearDown()
{
    // Everything a test sent has been handled, nothing waits in a ring, and every buffer it
    // moved is back where it came from.
    VlcmBarrier();
    // After VLCM's barrier, because VLCM passes loop copies to VRMS, and before VSPR's, because
    // VRMS passes packets to VSPR. In this order each marker queues behind the work of the stage
    // before.
    VrmsBarrier();
    VsprBarrier();
    // Held buffers must be released before the count below can reach zero.
    HoldSwitchBuffers(false);
    SetSwitchBuffers(100000u);
    JBXV_ClearLocalReadyStmFull();
    for (uint32_t chn = VIDEO_LOC_STREAM_FIRST; chn < VIDEO_LOC_STREAM_BUTT; ++chn) {
        EXPECT_EQ(JbxvCommAdpSeamRingCount(chn), 0u) << chn;
    }
    // The switch task has handled everything it was sent, and given back the buffers it held
    // (on a loaded machine the last of them may still be on its way back).
    EXPECT_TRUE(vyra::test::WaitFor([] { return SwitchBuffersOut() == 0u; }, 30000)) << SwitchBuffersOut();
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        EXPECT_TRUE(vyra::test::WaitFor([&] { return Outstanding(i) == outstanding_[i]; }, 30000))
            << "buffer type " << i << ": " << Outstanding(i) << " out, " << outstanding_[i] << " before the test";
    }
#ifndef SEND_PATH_REAL_SWITCH
    // ... the plain messages too (main control's route deletions): a marker sent after them has
    // reached the test switch, so none of them is left to arrive in the next test.
    static std::atomic<uint16_t> marker{0xB000u};
    // Static, so ids do not repeat from one test to the next: 0xB000, then 0xB001.
    const uint16_t id = marker.fetch_add(1u);
    Send(TASKIDX_VCTL, TASKIDX_SWHV, id, 0u, 0u, 0u);
    EXPECT_TRUE(vyra::test::WaitFor(
        [id] {
            for (const Got &g : SwitchInbox().Items()) {
                if (g.msg.usMsgID == id) {
                    return true;
                }
            }
            return false;
        },
        30000));
#endif
    JbxvStmSeamSetClock(nullptr);
    JbxvSetExchangeStmType(0u);
    // SetUp does not restore VCTL or the decode step, so a test that changed them relies on this
    // for the next one.
    SetVctlPresent(true);
    UseRealDecodeIntake(false);
}

}  // namespace sendpath_test
