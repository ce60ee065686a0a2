/*
 * Runs the real video service once per test program and lets the codec tests talk to its live
 * tasks over the message bus. Boot writes a private configuration with copies of the recording
 * plug-in, registers test tasks in place of the codec's neighbours and starts the service thread.
 * A test sends with SendAndWait; the answers reach Handler, which takes over any buffer and files
 * the message in the inbox of that task index. Plug-in calls are counted inside the copies and
 * read through their exports. Because service, loader and queues outlive a test, SetUp takes a
 * baseline and TearDown restores the loader and the removed tasks before comparing buffer counts.
 */
#include "codec_task_fixture.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "video_codec_open_dynamic.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace codec_task_test {

namespace {

std::unique_ptr<vyra::test::TempDir> g_root;
std::string g_cfgDir;
std::string g_pluginDir;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;
std::map<uint32_t, std::unique_ptr<vyra::test::BusTask>> g_testTasks;
Got g_bootCap;
// Goes up by one with each SendAndWait, so the wait looks for a line with a new number. A repeated
// id could match a line captured earlier and end the wait too soon.
std::atomic<uint32_t> g_barrier{0x7F00u};
std::string g_bootList;
bool g_loaderSwapped = false;
std::vector<uint32_t> g_removedTasks;

// The buffer types of the messages the codec tasks send with a buffer.
uint32_t BufferTypeOf(uint16_t id)
{
    // The answer 0 means that the parameters are not a buffer, and Handler then leaves them alone.
    // A message that carries a buffer needs a case here; without one the buffer is not given back
    // and the count check in TearDown fails.
    switch (id) {
    case VIDEO_CODEC_MAIN_CAPABILITY:
    case VID_SUB_REPORT_DEC_FORMAT:
    case 0x2016u: // decoder state report
    case 0x204Bu: // wireless auxiliary plug record
    case 0x204Eu: // wireless auxiliary input-port record
        return JBXV_BUFFER_QMSG;
    case SWITCH_MSG_MJPEG_STREAM:
        return JBXV_BUFFER_QWP;
    case 0x2015u: // encoder rate report
    case 0x201Au: // air-auxiliary report
        return JBXV_BUFFER_QMSG;
    case 0x6020u: // encoded frame
        return JBXV_BUFFER_QIEE;
    case 0x8012u: // MJPEG frame to the switch task
        return JBXV_BUFFER_QWEB;
    default:
        return 0u;
    }
}

// A test task: records each message and gives a buffer back as its owner does.
template <uint32_t Idx>
int Handler(TagMsgBlock *m)
{
    // The index is a template argument because the bus takes a plain function without context.
    // Each instance thereby knows its own inbox.
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return 1;
    }
    uint32_t type = BufferTypeOf(g.msg.usMsgID);
    // The type alone is not enough: a message may come with a zero first parameter, and then there
    // is nothing to take.
    if (type != 0u && g.msg.ulParam1 != 0u) {
        g.data = video_master_test::TakeMessageBuffer(g.msg.ulParam1, g.msg.ulParam2, type);
    }
    InboxOf(Idx).Add(std::move(g));
    return 0;
}

// Accepts and drops whatever arrives, so that the service finds a receiver under this name.
int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};
const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>}, {TASKIDX_VSPC, "VSPC", Handler<TASKIDX_VSPC>},
    {TASKIDX_VSPR, "VSPR", Handler<TASKIDX_VSPR>}, {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
    {TASKIDX_VLKSCFG, "VLKSCFG", Handler<TASKIDX_VLKSCFG>},
    {TASKIDX_VSPS, "VSPS", Handler<TASKIDX_VSPS>}, {TASKIDX_SWHV, "SWHV", Handler<TASKIDX_SWHV>},
};

// Used at boot and again in TearDown for tasks a test removed. The task is stored only once its
// registration succeeded; otherwise it is destroyed on return.
void AddTestTask(const TestTask &t)
{
    auto task = std::make_unique<vyra::test::BusTask>(t.name, 1024u, t.handler);
    ASSERT_EQ(task->RegResult(), OS_MSG_OK) << t.name;
    g_testTasks[t.idx] = std::move(task);
}

std::string Lib(int type, const std::string &name)
{
    return "<lib codecType=\"" + std::to_string(type) + "\">" + name + "</lib>";
}

// Copies of the recording plug-in, one per slot, so each keeps its own calls.
void WritePlugins()
{
    g_pluginDir = g_root->path() + "/plugins";
    std::filesystem::create_directories(g_pluginDir);
    std::string full = std::string(CODEC_TEST_PLUGIN_DIR) + "/vcodec_test_full.so";
    std::string enc;
    std::string dec;
    // The loader tells libraries apart by file, so one shared file would have one set of counters
    // for all slots. The list text is kept in g_bootList because RestoreBootLoader needs it later.
    for (uint32_t t : {1u, 2u, 6u, 7u}) {
        std::string to = g_pluginDir + "/enc_" + std::to_string(t) + ".so";
        std::filesystem::copy_file(full, to);
        enc += Lib(static_cast<int>(t), to);
    }
    for (uint32_t t : {1u, 3u}) {
        std::string to = g_pluginDir + "/dec_" + std::to_string(t) + ".so";
        std::filesystem::copy_file(full, to);
        dec += Lib(static_cast<int>(t), to);
    }
    g_bootList = "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc>" + enc + "</enc><dec>" + dec +
                 "</dec></cpu></codecLibs>\n";
    video_master_test::WriteText(g_cfgDir + "/" VYRA_VIDEO_CODEC_LIB_XML, g_bootList);
}

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    g_cfgDir = video_master_test::WriteServiceConfig(g_root->path(), SHIPPED_VIDEO_CONFIG_DIR,
                                                     {"VCODEC", "VENCIMG", "VDECSTM"});
    // Type-1 buffers large enough for the 1216-byte capability report; wallpaper-type buffers
    // (the web-capture pictures) taken from the heap at the size asked for.
    video_master_test::WriteText(
        g_cfgDir + "/vyra_video_memory_queue.xml",
        "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">"
        "<item name=\"QMSG\"><needInit>1</needInit><heapId>1</heapId><count>256</count><size>2048</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QIDE\"><needInit>0</needInit><heapId>5</heapId><count>0</count><size>0</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QWP\"><needInit>0</needInit><heapId>12</heapId><count>0</count><size>0</size>"
        "<isMsc>0</isMsc></item>"
        // Encoded frames, MJPEG frames and image message records of the encoder pipeline.
        "<item name=\"QIEE\"><needInit>1</needInit><heapId>6</heapId><count>64</count><size>262144</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QWEB\"><needInit>1</needInit><heapId>8</heapId><count>4</count><size>345856</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QIHEE\"><needInit>1</needInit><heapId>9</heapId><count>64</count><size>256</size>"
        "<isMsc>0</isMsc></item></platform></video_memmory_queue>");
    WritePlugins();
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

// The order matters: the configuration exists before anything reads it, the test tasks are
// registered before the service can send to them, and the queues are ready before the codec tasks
// wait for them. The service thread comes last, and everything after it waits for signs of life.
void Boot()
{
    WriteConfig();
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    for (const TestTask &t : kTestTasks) {
        AddTestTask(t);
    }
    // The main control creates the buffer queues in a full service; here the test does, before
    // the codec tasks wait for them.
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    // The queue file names its terminal type: the terminal is read first, as the service does.
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    JBXV_InitMsgQue();
    JbxvSetMsgQueInitOk();
    // Must come before the service thread starts, as SendAndWait recognises a finished message by
    // a captured line.
    video_master_test::CaptureLines();
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    // The capability report is the sign that the codec came up. It is kept because it is sent at
    // boot, while inboxes are cleared before each test.
    std::vector<Got> got = InboxOf(TASKIDX_VCTL).WaitCount(1);
    for (const Got &g : got) {
        if (g.msg.usMsgID == VIDEO_CODEC_MAIN_CAPABILITY) {
            g_bootCap = g;
        }
    }
    ASSERT_EQ(g_bootCap.msg.usMsgID, VIDEO_CODEC_MAIN_CAPABILITY);
    ASSERT_EQ(JBXV_GetCodecTaskInitFlag(), 1u);
    // The copies stay mapped while tests install other loaders, their counts with them.
    for (const auto &f : std::filesystem::directory_iterator(g_pluginDir)) {
        // With RTLD_NOLOAD, dlopen succeeds only for a library that is already mapped, so this
        // also proves that the service opened each copy. The reference it adds is deliberately not
        // released.
        ASSERT_NE(dlopen(f.path().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << f.path();
    }
    // Every codec task has entered its loop once it answers a message.
    for (uint32_t idx : {static_cast<uint32_t>(TASKIDX_VCODEC), static_cast<uint32_t>(TASKIDX_VENCIMG),
                         static_cast<uint32_t>(TASKIDX_VDECSTM)}) {
        // The id lies just below the first barrier value, 0x7F00, so the two messages sent by this
        // call have different numbers.
        SendAndWait(idx, 0x7EFFu);
    }
    // Set last, after the checks above. A boot that stopped halfway leaves it false, and SetUp
    // then fails the test at once.
    g_booted = true;
}

// Registers the shutdown while the program's globals are initialised, so it must stay below the
// ones it uses. The timer and the service go first, as they can still send; the test tasks follow,
// and the bus is closed last.
const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    (void)JBXV_CodecDeleteTimer();
    video_master_test::EndService(g_service, false);
    g_testTasks.clear();
    g_tasks.clear();
    (void)OsMsgUninit();
});

}  // namespace

// Called from the task handlers and from the test thread. The lock covers the map alone; the
// returned reference stays valid afterwards because a std::map does not move its elements when
// others are added.
Inbox &InboxOf(uint32_t taskIdx)
{
    static std::map<uint32_t, Inbox> boxes;
    static std::mutex lock;
    std::lock_guard<std::mutex> l(lock);
    return boxes[taskIdx];
}

const Got &BootCapability()
{
    return g_bootCap;
}

const std::string &ConfigDir()
{
    return g_cfgDir;
}

const std::string &PluginDir()
{
    return g_pluginDir;
}

// Finds a copy that is already mapped and returns null otherwise; it does not load one. The
// reference is given back at once, so the handle is borrowed and holds only while someone else
// keeps the library open.
void *PluginHandle(bool encoder, uint32_t slot)
{
    std::string path = g_pluginDir + (encoder ? "/enc_" : "/dec_") + std::to_string(slot) + ".so";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        (void)dlclose(h);  // the loader keeps it open
    }
    return h;
}

// Null stands for two cases, a library that is not mapped and a name it does not export.
void *PluginExport(bool encoder, uint32_t slot, const char *name)
{
    void *h = PluginHandle(encoder, slot);
    return h != nullptr ? dlsym(h, name) : nullptr;
}

// The -1 means that the counter could not be reached, which keeps it distinct from a count of 0.
int PluginCalls(bool encoder, uint32_t slot, int kind)
{
    auto fn = PluginFn<int (*)(int)>(encoder, slot, "VcodecTestCalls");
    return fn != nullptr ? fn(kind) : -1;
}

// For plug-ins outside the boot set, named by path. It keeps its own reference until the count is
// read, since closing first could unmap the code being called.
int PluginCallsAt(const std::string &path, int kind)
{
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return -1;
    }
    auto fn = reinterpret_cast<int (*)(int)>(dlsym(h, "VcodecTestCalls"));
    int n = fn != nullptr ? fn(kind) : -1;
    (void)dlclose(h);
    return n;
}

void PluginSetResult(bool encoder, uint32_t slot, int kind, int value)
{
    auto fn = PluginFn<void (*)(int, int)>(encoder, slot, "VcodecTestSetResult");
    if (fn != nullptr) {
        fn(kind, value);
    }
}

// Returns once the task has finished with the message. Since the task takes its queue in order,
// the barrier sent second is reached only after the first message has been handled.
void SendAndWait(uint32_t taskIdx, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2)
{
    TagJbxvSmsg req{};
    // Marks the message as carrying no buffer. The record is used again for the barrier with only
    // the id changed.
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &req), 0);
    // An id no table holds comes back as the task's error line once the task reached it.
    uint16_t barrier = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    req.usMsgID = barrier;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &req), 0);
    std::string line = std::string(VyraVideoGetTaskNameByIdx(taskIdx)) + " Recv Msg ERR!,MsgID = " +
                       std::to_string(barrier) + ".";
    // Polls once a millisecond for at least 30 seconds before giving up; the assertion below then
    // reports the line that did not come.
    for (int i = 0; i < 30000 && !video_master_test::Lines().Contains(line); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(video_master_test::Lines().Contains(line)) << line;
}

// Collects what a test task received up to now. The marker goes in behind the pending messages, so
// once it arrives they have too. With two messages waiting, the marker is the third entry and is
// removed from the result. The inbox is emptied, so a second call starts afresh.
std::vector<Got> UpToMarker(uint32_t taskIdx)
{
    constexpr uint16_t kMarker = 0x7E02u;
    TagJbxvSmsg req{};
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = kMarker;
    EXPECT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &req), 0);
    for (size_t n = 1; n < 100000; ++n) {
        std::vector<Got> got = InboxOf(taskIdx).WaitCount(n);
        // Fewer messages than asked for means that the wait ran out, so the marker is not coming.
        if (got.size() < n) {
            break;
        }
        if (got.back().msg.usMsgID == kMarker) {
            got.pop_back();
            InboxOf(taskIdx).Clear();
            return got;
        }
    }
    ADD_FAILURE() << "marker not received by task " << taskIdx;
    return {};
}

// Destroys the receiver, for tests in which a neighbour is absent. The index is noted so that
// TearDown can register the task again for the next test.
void RemoveTestTask(uint32_t idx)
{
    g_testTasks.erase(idx);
    g_removedTasks.push_back(idx);
}

// The loader is bound completely before it is installed, as the codec tasks are running and may
// read it at any moment.
void ListPathAndInstall(const std::string &listText, const char *file)
{
    std::string path = g_root->path() + "/" + file;
    video_master_test::WriteText(path, listText);
    auto loader = std::make_unique<VyraVideoDlopen>(path.c_str());
    ASSERT_EQ(loader->InitDynamicFunction(), 0);
    SetDlHandle(loader);
}

void InstallLoader(const std::string &listText)
{
    // Set before the install, so TearDown restores the boot loader even if an assertion in the
    // install fails.
    g_loaderSwapped = true;
    ListPathAndInstall(listText, "swapped_codec_lib.xml");
}

// Builds a new loader from the saved list. The copies were kept mapped, so their counters carry on
// instead of starting again at zero.
void RestoreBootLoader()
{
    ListPathAndInstall(g_bootList, "boot_codec_lib.xml");
    g_loaderSwapped = false;
}

std::string CopyPlugin(const char *variant, const std::string &as)
{
    std::string to = g_root->path() + "/" + as;
    // A file that exists is reused, so repeated calls are cheap. The name alone decides: a
    // different variant needs a different one.
    if (!std::filesystem::exists(to)) {
        std::filesystem::copy_file(std::string(CODEC_TEST_PLUGIN_DIR) + "/vcodec_test_" + variant + ".so", to);
    }
    return to;
}

void CodecTaskTest::SetUpTestSuite()
{
    // Later suites in the same program find the service running and skip this.
    if (!g_booted) {
        Boot();
    }
}

void CodecTaskTest::SetUp()
{
    ASSERT_TRUE(g_booted);
    video_master_test::CaptureLines();
    JbxvCodecSeamSetClock(nullptr);
    // The decoder work of the 100 ms timer runs only where a test drives it.
    JbxvCodecSeamHoldDecTimer(true);
    // Messages that arrived after the previous test looked must not be taken for answers in this
    // one.
    for (uint32_t idx : {1u, 3u, 5u, 10u, 11u, 17u, 144u}) {
        InboxOf(idx).Clear();
    }
    // The running service may hold buffers of its own, so the current counts serve as the baseline
    // and not zero.
    const JbxvQueueTbl *t = JBXV_GetQueueTblPtr();
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        outstanding_[i] = t[i].CurCount;
    }
}

void CodecTaskTest::TearDown()
{
    JbxvCodecSeamSetClock(nullptr);
    // Covers both a swapped loader and a test that left none installed.
    if (g_loaderSwapped || GetDlHandle() == nullptr) {
        RestoreBootLoader();
    }
    // Happens before the buffer check and before the next test, which expects the full set of
    // receivers.
    for (uint32_t idx : g_removedTasks) {
        for (const TestTask &t : kTestTasks) {
            if (t.idx == idx) {
                AddTestTask(t);
            }
        }
    }
    g_removedTasks.clear();
    // Every buffer a test's messages took is back.
    const JbxvQueueTbl *t = JBXV_GetQueueTblPtr();
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        EXPECT_EQ(t[i].CurCount, outstanding_[i]) << "buffer type " << i;
    }
    video_master_test::StopCapture();
}

}  // namespace codec_task_test
