// Clocks, system queries with and without their test overrides, the machine's identity, the
// libraries opened by name, the looper, stream statistics and the default-parameter provider.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapt_internal.h"
#include "intel_msdk_session.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_test_x11.h"
#include "vyra_om_cust_util.h"
#include "vyra_video_vpl.h"

namespace {

// Four threads take 8000 readings in total and compare each with the one before it, whichever
// thread took that.
TEST(Clocks, MonotonicAcrossThreadsAndConsistentInUnits)
{
    std::mutex mutex;
    uint64_t last = 0;
    std::atomic<bool> backwards{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard<std::mutex> lock(mutex);
                // The clock is read while the lock is held. Read outside it, a thread could be
                // overtaken between reading and comparing, and report a step back that did not
                // happen.
                uint64_t now = OsVLinkGetTimestampNs();
                if (now < last) {
                    backwards = true;
                }
                last = now;
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_FALSE(backwards.load());

    // The coarsest unit is read first. Each later reading is then at least as late, so rounding it
    // down cannot give less; in the reverse order a millisecond passing between two calls would
    // fail the test.
    uint64_t ms = OsVLinkGetTimestampMs();
    uint64_t us = OsVLinkGetTimestampUs();
    uint64_t ns = OsVLinkGetTimestampNs();
    EXPECT_LE(ms, us / 1000);
    EXPECT_LE(us, ns / 1000);
}

// The overrides live in the environment and the answers are remembered by the process, so both are
// cleared after each test.
class Queries : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("VYRA_VIDEO_SYSTEM_OS");
        unsetenv("VYRA_VIDEO_TERM_TYPE");
        AdaptSeamResetQueries();
    }
};

// The stage marks of the send road: each stage keeps its latest marks in order, the latest 1,024
// of them; a stage out of range is neither marked nor read.
TEST(StageMarks, LatestMarksOfEachStageInOrder)
{
    // A lower bound for the marks: it is taken before the first one and in the same microsecond
    // clock.
    const uint64_t t0 = OsVLinkGetTimestampUs();
    // 1500 marks against 1024 kept places push out the oldest 476.
    for (int i = 0; i < 1500; ++i) {
        OsvFrameStageMark(OSV_FRAME_ENC_OUT);
    }
    // This value used as a stage number is out of range, so the call must leave the other stage's
    // marks alone.
    OsvFrameStageMark(OSV_FRAME_STAGES);
    std::vector<uint64_t> marks(2000);
    EXPECT_EQ(OsvFrameStageMarks(OSV_FRAME_ENC_OUT, marks.data(), 2000), 1024u);
    // Drops the 976 entries that were not filled; their zeros would break the order check.
    marks.resize(1024);
    EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end()));
    EXPECT_GE(marks.front(), t0);
    std::vector<uint64_t> two(2);
    // With room for two, the newest two are returned and not the two oldest held, still with the
    // older one first.
    EXPECT_EQ(OsvFrameStageMarks(OSV_FRAME_ENC_OUT, two.data(), 2), 2u);
    EXPECT_EQ(two[1], marks.back()); // the latest ones
    EXPECT_EQ(OsvFrameStageMarks(OSV_FRAME_STAGES, marks.data(), 2000), 0u);
    EXPECT_EQ(OsvFrameStageMarks(OSV_FRAME_ENC_OUT, nullptr, 2000), 0u);
}

// Without usable overrides the answers are 2 and 201. The rows also show texts that are not
// accepted: -3 falls back to system 2, and both x and the empty text fall back to terminal 201.
TEST_F(Queries, PlatformAnswersAndTheirTestOverrides)
{
    const struct {
        const char *os;   // null: unset
        const char *term; // null: unset
        int expectOs;
        int expectTerm;
    } cases[] = {
        {nullptr, nullptr, 2, 201}, {"8", nullptr, 8, 201}, {"9", "200", 9, 200},
        {nullptr, "200", 2, 200},   {"4", "x", 4, 201},     {"-3", "", 2, 201},
    };
    for (const auto &c : cases) {
        if (c.os != nullptr) {
            setenv("VYRA_VIDEO_SYSTEM_OS", c.os, 1);
        } else {
            unsetenv("VYRA_VIDEO_SYSTEM_OS");
        }
        if (c.term != nullptr) {
            setenv("VYRA_VIDEO_TERM_TYPE", c.term, 1);
        } else {
            unsetenv("VYRA_VIDEO_TERM_TYPE");
        }
        // The reset has to follow the environment changes and precede the queries, because the
        // first query fixes the answer.
        AdaptSeamResetQueries();
        EXPECT_EQ(CommGetSystemOs(), c.expectOs) << (c.os ? c.os : "-");
        EXPECT_EQ(CommGetTermType(), c.expectTerm) << (c.term ? c.term : "-");
        // Read once: a later change of the environment is not seen.
        setenv("VYRA_VIDEO_SYSTEM_OS", "6", 1);
        EXPECT_EQ(CommGetSystemOs(), c.expectOs);
    }
    AdaptSeamResetQueries();
    unsetenv("VYRA_VIDEO_SYSTEM_OS");
    // The terminal type can also be set by a call. The last row left an unusable terminal text
    // that answers 201, so the 200 comes from this call.
    CommSetTermType(200);
    EXPECT_EQ(CommGetTermType(), 200);
    EXPECT_EQ(CommGetSystemOs(), 2);

    // Both answers rest on the test machine having no hardware encoder at work.
    EXPECT_FALSE(SupportMsdkEncoder());
    EXPECT_FALSE(IsSupportHardCodec());
}

// Replaces the file's content. Write errors are not reported here; they show up as a wrong answer
// in the check that follows. The stream closes on return, so the text is complete for the next
// reader.
void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
}

// The damage-driven desktop capture is offered exactly while the desktop's server has both
// shared-memory copies and damage reports.
// The software decoder's use-delay setting as the video folder's terminal file gives it, read
// anew at each call: only the text 1 switches it on.
TEST(SwDecUseDelay, OnlyTheElementWithOneSwitchesItOn)
{
    struct Row {
        const char *file; // the file's text; null: no file
        bool on;
    };
    const char *const head = "<?xml version=\"1.0\"?>\n<terminal_info terminal=\"201\">\n";
    const std::string on = std::string(head) + "<sw_dec_use_delay>1</sw_dec_use_delay></terminal_info>\n";
    const std::string off = std::string(head) + "<sw_dec_use_delay>0</sw_dec_use_delay></terminal_info>\n";
    const std::string other = std::string(head) + "<sw_dec_use_delay>yes</sw_dec_use_delay></terminal_info>\n";
    const std::string empty = std::string(head) + "<sw_dec_use_delay/></terminal_info>\n";
    const std::string without = std::string(head) + "<chip isMaster=\"true\">0</chip></terminal_info>\n";
    // The value 1 is there in full, but the document ends inside the closing tag. The setting must
    // stay off for a file that does not parse.
    const std::string broken = std::string(head) + "<sw_dec_use_delay>1</sw_dec_use";
    // The first text comes back as the last row, after the row without a file, so a remembered
    // "off" would be noticed just like a remembered "on".
    const Row rows[] = {{on.c_str(), true},     {off.c_str(), false},     {other.c_str(), false},
                        {empty.c_str(), false}, {without.c_str(), false}, {broken.c_str(), false},
                        {nullptr, false},       {on.c_str(), true}};
    vyra::test::TempDir dir;
    ASSERT_EQ(0, ::mkdir((dir / "video").c_str(), 0755));
    const std::string root = dir.path() + "/"; // a trailing separator makes no difference
    ASSERT_EQ(VYRA_OM_CUST_OK, VyraOmCustUtilSetCfgPath(root.c_str(), static_cast<uint32_t>(root.size())));
    const std::string file = dir / "video/vyra_video_terminal_info.xml";
    for (const Row &row : rows) {
        if (row.file == nullptr) {
            std::remove(file.c_str());
        } else {
            // The temporary stream is closed at the end of this statement, so the whole text is in
            // the file before the setting is read.
            std::ofstream(file) << row.file;
        }
        EXPECT_EQ(row.on, XmlAdaptIsSwDecUseDelay()) << (row.file != nullptr ? row.file : "(no file)");
    }
    std::remove(file.c_str());
}

// Each row starts a server of its own, since the extensions are chosen on the server's command
// line. The capture needs both of them, so taking away either one must turn the answer to false.
TEST(HardwareProbes, DamageCaptureFollowsTheServersExtensions)
{
    struct Row {
        const char *disabled;  // an extension the server starts without, or null
        bool supported;
    };
    const Row rows[] = {{nullptr, true}, {"MIT-SHM", false}, {"DAMAGE", false}};
    const char *saved = getenv("DISPLAY");
    // The text is copied because the pointer from getenv may no longer hold the old value once
    // DISPLAY is set.
    const std::string savedDisplay = saved != nullptr ? saved : "";
    for (const Row &row : rows) {
        vyra::test::X11Server server;
        std::vector<std::string> argv = {"Xvfb", "-screen", "0", "320x240x24", "-nolisten", "tcp"};
        if (row.disabled != nullptr) {
            // Xvfb starts without the extension named after this switch.
            argv.insert(argv.end(), {"-extension", row.disabled});
        }
        ASSERT_TRUE(server.Start(argv, ""));
        setenv("DISPLAY", server.Display().c_str(), 1);
        EXPECT_EQ(IsSupportD3D11(), row.supported) << (row.disabled != nullptr ? row.disabled : "all extensions");
        server.Stop(); // leaves DISPLAY on a number no server holds
        // The same query was true a moment ago in the first row, so the answer has to come from
        // asking the server again.
        EXPECT_FALSE(IsSupportD3D11()) << "without a server";
    }
    if (saved != nullptr) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// The seam puts a folder in front of the system paths, so the strings come from files the test
// controls.
TEST(SystemString, FromTheDmiStringsUnderTheRoot)
{
    vyra::test::TempDir root;
    std::string dmi = root.path() + "/sys/class/dmi/id";
    ASSERT_EQ(system(("mkdir -p '" + dmi + "'").c_str()), 0);
    AdaptSeamSetSystemRoot(root.path());
    // With no part found the result is empty, not a row of separators.
    EXPECT_EQ(SysInfoManager::GetSystemString(), "") << "an empty tree";

    WriteText(dmi + "/sys_vendor", "Dell Inc.\n");
    WriteText(dmi + "/product_name", "Vostro 3420\n");
    WriteText(dmi + "/product_sku", "0B6A\n");
    // The parts are joined by underscores, and blanks inside the product name become underscores
    // too. The vendor keeps its blank: "Dell Inc." stays as it is while "Vostro 3420" becomes
    // "Vostro_3420".
    EXPECT_EQ(SysInfoManager::GetSystemString(), "Dell Inc._Vostro_3420_0B6A");

    std::remove((dmi + "/product_sku").c_str());
    WriteText(dmi + "/product_name", "ThinkPad X1  \r\n");
    // The two trailing blanks and the line end do not each turn into an underscore. With the SKU
    // file gone, the result ends in a single one.
    EXPECT_EQ(SysInfoManager::GetSystemString(), "Dell Inc._ThinkPad_X1_");
    // The root is shared by the whole process, so it is set back for the tests that follow.
    AdaptSeamSetSystemRoot("");
}

TEST(SystemString, ProcessorAndSystemNamesUnderTheRoot)
{
    vyra::test::TempDir root;
    ASSERT_EQ(system(("mkdir -p '" + root.path() + "/proc' '" + root.path() + "/etc'").c_str()), 0);
    AdaptSeamSetSystemRoot(root.path());
    EXPECT_FALSE(IsTargetCpu("Taviro-A")) << "no cpuinfo";
    EXPECT_FALSE(IsTargetOs("Uos")) << "no os-release";
    // The wanted model stands at the first processor only; the second one's different name must
    // not undo the match.
    WriteText(root.path() + "/proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: X\nmodel name\t: Taviro-A 8-core @ 2.2GHz\n\nprocessor\t: 1\n"
              "model name\t: other\n");
    WriteText(root.path() + "/etc/os-release", "PRETTY_NAME=\"UOS Desktop 20\"\nNAME=\"UOS Desktop\"\nID=uos\n");
    // The processor name is matched as a part of the model line with case respected, so taviro-a
    // fails. The system name ignores case: Uos matches although the file has just UOS and uos. An
    // empty name is contained in every text, so it needs its own refusal, as does null.
    const struct {
        const char *cpu;
        bool isCpu;
        const char *os;
        bool isOs;
    } rows[] = {
        {"Taviro-A", true, "Uos", true},   {"Taviro-B", false, "Kylin", false},
        {"taviro-a", false, "UOS", true},  {"", false, "", false},
        {nullptr, false, nullptr, false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(IsTargetCpu(row.cpu), row.isCpu) << (row.cpu ? row.cpu : "null");
        EXPECT_EQ(IsTargetOs(row.os), row.isOs) << (row.os ? row.os : "null");
    }
    EXPECT_TRUE(CommPublicUseSingleThreadRender());
    // The first argument decides at a border: 99 gives 0 and 100 gives 1.
    EXPECT_EQ(CommPublicEnableVi(99u, 1u), 0);
    EXPECT_EQ(CommPublicEnableVi(100u, 1u), 1);
    AdaptSeamSetSystemRoot("");
}

// A lookup is remembered whether it succeeded or failed, and setting the folder forgets both. The
// test goes through absent, placed but still remembered as absent, and found after the folder is
// set again.
TEST(LibraryHandles, OpenedByTheirNamesOnceOrNullWhenAbsent)
{
    vyra::test::TempDir folder;
    AdaptSeamSetLibraryFolder(folder.path());
    const struct {
        const char *file;
        void *(*get)(void);
    } libs[] = {
        {"libJbx_Video_H264E.so", GetH264SwEncHandle},
        {"libJbx_Video_H264D.so", GetH264SwDecHandle},
        {"libJbx_Video_H265D.so", GetH265SwDecHandle},
        {"libvyra_cvwrap.so", GetOpencvHandle},
    };
    for (const auto &lib : libs) {
        EXPECT_EQ(lib.get(), nullptr) << lib.file << " absent";
    }
    // Placed later, a library is not looked for again until the folder is set anew.
    for (const auto &lib : libs) {
        // The four names are links to one stub library, so a handle is obtained through the name
        // while the code behind it is the same.
        ASSERT_EQ(symlink(ADAPT_STUB_LIBRARY, (folder / lib.file).c_str()), 0) << lib.file;
    }
    EXPECT_EQ(libs[0].get(), nullptr);
    // The path is unchanged; it is the call itself that drops the remembered failures.
    AdaptSeamSetLibraryFolder(folder.path());
    for (const auto &lib : libs) {
        void *handle = lib.get();
        ASSERT_NE(handle, nullptr) << lib.file;
        EXPECT_EQ(lib.get(), handle) << lib.file;
        // Calling a function known to be in the stub shows that the handle is usable and belongs
        // to the linked file.
        auto mark = reinterpret_cast<int (*)(void)>(dlsym(handle, "AdaptStubLibraryMark"));
        ASSERT_NE(mark, nullptr) << lib.file;
        EXPECT_EQ(mark(), 42);
    }
    AdaptSeamSetLibraryFolder("");
}

// The buffer starts zeroed, so a failed query gives an empty name. Linux needs room for at least
// 16 bytes here.
std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// The tasks write plain variables without a lock. That works because they run on one thread and
// the test reads the results after the stop has returned.
TEST(Looper, RunsTasksInOrderOnItsNamedThread)
{
    Handler handler("GraphicHandle_12345");
    std::vector<int> order;
    std::string name;
    std::thread::id worker;
    ASSERT_TRUE(handler.Post([&] {
        name = ThreadName();
        worker = std::this_thread::get_id();
    }));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(handler.Post([&order, i] { order.push_back(i); }));
    }
    // Passing true runs what is still queued before the call returns, so the count of 1000 below
    // needs no other wait.
    handler.StopSafty(true);
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_EQ(name, "GraphicHandle_1"); // the system keeps 15 characters
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_FALSE(handler.Post([] {})) << "stopped";
    // This looper is running, so the refusal is due to the empty task and not to a stop.
    EXPECT_FALSE(Handler("x").Post(nullptr)) << "empty task";
}

// A looper whose thread the system refuses: made without an exception leaving it, every post
// refused as after a stop, and gone again without a join. A fresh process: the refusal lasts.
TEST(Looper, AThreadTheSystemRefusesLeavesALooperThatTakesNothing)
{
    // In this style the child starts the test program anew instead of continuing from a fork of a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            {
                Handler handler("refused");
                EXPECT_FALSE(handler.Post([] {}));
                EXPECT_FALSE(handler.SendMessage(Message(1, 0, 0, 0)));
                EXPECT_EQ(handler.GetQueueSize(), 0u);
                handler.StopSafty(true);
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// Posts a task that holds the looper until released, and count tasks behind it.
struct HeldLooper {
    explicit HeldLooper(const char *name) : handler(new Handler(name))
    {
        // A task must be copyable to be stored as a function object, and a plain future is not.
        // Copies of a shared future wait for the same release.
        std::shared_future<void> gate = release.get_future().share();
        handler->Post([this, gate] {
            started.set_value();
            gate.wait();
            // Set after the gate opens, so a true value shows that the held task ran to its end
            // and was not just started.
            holderDone = true;
        });
        for (int i = 0; i < 100; ++i) {
            handler->Post([this] { ran.fetch_add(1); });
        }
        // Waits until the holder has left the queue, so exactly the 100 tasks behind it are
        // counted as queued.
        started.get_future().wait();
    }
    // Waits until the looper refuses posts, i.e. it is stopping; then lets the held task go.
    void ReleaseOnceStopping()
    {
        // Polls with empty tasks. Those accepted before the stop join the queue, but they do not
        // touch ran and so leave the count of 100 intact.
        EXPECT_TRUE(vyra::test::WaitFor([this] { return !handler->Post([] {}); }));
        release.set_value();
    }
    // Held by pointer so that a test can delete the looper while the counters and promises it used
    // are still there to read.
    std::unique_ptr<Handler> handler;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> ran{0};
    std::atomic<bool> holderDone{false};
};

// Stops a looper that is busy with one task and has 100 waiting. The running task has to finish in
// both modes; the argument decides only about the waiting ones.
TEST(Looper, StopRunsOrDropsTheQueuedTasks)
{
    for (bool runQueued : {true, false}) {
        HeldLooper held(runQueued ? "StopRun" : "StopDrop");
        EXPECT_EQ(held.handler->GetQueueSize(), 100u);
        // The release needs another thread because StopSafty blocks this one until the held task
        // ends. The gate opens only after posts are refused, so no waiting task can have run
        // before the stop began.
        std::thread releaser([&] { held.ReleaseOnceStopping(); });
        held.handler->StopSafty(runQueued);
        releaser.join();
        // StopSafty returned: nothing runs any more.
        EXPECT_TRUE(held.holderDone.load());
        EXPECT_EQ(held.ran.load(), runQueued ? 100 : 0) << runQueued;
        EXPECT_EQ(held.handler->GetQueueSize(), 0u);
    }
}

TEST(Looper, DestructionJoinsTheRunningTask)
{
    HeldLooper held("Destroy");
    // The running task is let go when the destructor drops the queued ones: the deletion is
    // then surely under way.
    struct ReleaseWhenDropped {
        explicit ReleaseWhenDropped(std::promise<void> *p) : release(p) {}
        ~ReleaseWhenDropped() { release->set_value(); }
        std::promise<void> *release;
    };
    // Shared ownership keeps the lambda copyable, and the signal fires when the last copy of the
    // task is destroyed.
    auto guard = std::make_shared<ReleaseWhenDropped>(&held.release);
    // The guard is moved into the task so that the test keeps no reference. If one stayed here,
    // dropping the queue would not open the gate and the deletion would wait forever.
    ASSERT_TRUE(held.handler->Post([guard = std::move(guard)] {}));
    std::atomic<bool> doneWhenDeleted{false};
    std::thread deleter([&] {
        held.handler.reset();
        // Read right after the deletion returns: true means that the destructor waited for the
        // running task.
        doneWhenDeleted = held.holderDone.load();
    });
    deleter.join();
    EXPECT_TRUE(doneWhenDeleted.load());
    EXPECT_EQ(held.ran.load(), 0) << "the tasks queued behind are dropped";
}

// What a task saw when it ran: its id and the monotonic time.
struct Ran {
    int id;
    uint64_t atUs;
};

// The ids double as delays in milliseconds, so one number serves for both the expected order and
// the earliest permitted time.
TEST(Looper, DelayedTasksRunInDueOrderAndNeverEarly)
{
    Handler handler("Delayed");
    std::mutex mutex;
    std::vector<Ran> ran;
    std::promise<void> allRan;
    // Makes a task that notes its id and time. The lock is needed because the looper thread writes
    // the list and the test thread reads it.
    auto record = [&](int id) {
        return [&, id] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back({id, Message::NowUs()});
            // Three tasks are posted directly and one from inside a task. The equality is met
            // once, so the promise is not set a second time.
            if (ran.size() == 4) {
                allRan.set_value();
            }
        };
    };
    // {delay in ms, id}: posted latest first; a task posted from a task joins them (30 ms after
    // that task ran). The due times lie far enough apart that a busy machine delaying a post or
    // the first task does not swap two of them.
    const int kDelays[][2] = {{1000, 1000}, {200, 200}, {0, 0}};
    // Taken before the first post, so it is a lower bound for the moment each delay was counted
    // from.
    const uint64_t postedUs = Message::NowUs();
    for (const auto &d : kDelays) {
        ASSERT_TRUE(handler.PostDelayed(record(d[1]), d[0]));
    }
    // Posting from the looper's own thread must not block. Its task becomes due 30 ms after this
    // one runs, which puts it between the tasks of 0 and 200 ms.
    ASSERT_TRUE(handler.Post([&] { EXPECT_TRUE(handler.PostDelayed(record(30), 30)); }));
    EXPECT_FALSE(handler.PostDelayed(record(-1), -1)) << "negative delay";
    EXPECT_FALSE(handler.PostDelayed(nullptr, 5)) << "empty task";
    // The limit turns a lost task into a failure instead of a test that hangs.
    ASSERT_EQ(allRan.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(ran.size(), 4u);
    const int kOrder[] = {0, 30, 200, 1000};
    for (size_t i = 0; i < ran.size(); ++i) {
        EXPECT_EQ(ran[i].id, kOrder[i]);
        // Task 200 may not run before postedUs + 200000. There is no upper limit, since a loaded
        // machine may run it late.
        EXPECT_GE(ran[i].atUs, postedUs + uint64_t(ran[i].id) * 1000u) << "task " << ran[i].id << " ran early";
    }
}

TEST(Looper, MessageDueTimesAreOnTheMonotonicClock)
{
    // A wall-clock step must not move a queued task: due times are steady-clock microseconds.
    uint64_t before = Message::NowUs();
    // The last argument is a delay in milliseconds, turned at once into a due time: 40 means
    // between before + 40000 and after + 40000 microseconds.
    Message m(7, 8, 9, 40);
    uint64_t after = Message::NowUs();
    const uint64_t steadyUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    EXPECT_GE(steadyUs, after);
    // The two clocks must agree within 30 seconds, which a clock counting from another starting
    // point would hardly do.
    EXPECT_LE(steadyUs - after, 30u * 1000000u);
    EXPECT_EQ(m.what, 7);
    EXPECT_EQ(m.firstArg, 8);
    EXPECT_EQ(m.secondArg, 9);
    EXPECT_FALSE(m.task);
    EXPECT_GE(m.when, before + 40000u);
    EXPECT_LE(m.when, after + 40000u);

    int calls = 0;
    m.SetTask([&calls] { ++calls; });
    before = Message::NowUs();
    // The delay counts from this call and replaces the earlier due time; the 40 ms from
    // construction are not added to it.
    m.SetDelay(1000);
    after = Message::NowUs();
    EXPECT_GE(m.when, before + 1000000u);
    EXPECT_LE(m.when, after + 1000000u);
    // A copy and an assigned message must both carry the task and the due time. Each runs its own
    // task once, which makes the two calls counted at the end.
    Message copy(m);
    Message assigned;
    EXPECT_EQ(assigned.what, 0);
    assigned = m;
    for (Message *c : {&copy, &assigned}) {
        EXPECT_EQ(c->what, 7);
        EXPECT_EQ(c->when, m.when);
        ASSERT_TRUE(c->task);
        c->task();
    }
    EXPECT_EQ(calls, 2);
}

// Stopping with a drain must not honour the due times, or shutting down could take an hour.
TEST(Looper, DrainRunsTasksDueLaterAtOnce)
{
    // Three tasks due in an hour, seconds apart (so that the posts' own times cannot reorder
    // them): a drain must wake the waiting thread and run them now, in due order.
    auto handler = std::make_shared<Handler>("DrainLater");
    auto order = std::make_shared<std::vector<int>>();
    for (int i : {3, 1, 2}) {
        // The delays are 3630000, 3610000 and 3620000 ms, so the posting order 3, 1, 2 differs
        // from the due order 1, 2, 3.
        ASSERT_TRUE(handler->PostDelayed([order, i] { order->push_back(i); }, 3600000 + i * 10000));
    }
    auto stopped = std::make_shared<std::promise<void>>();
    // The stop runs on a thread of its own so that a drain that waits can be noticed here after 30
    // seconds.
    std::thread stopper([handler, stopped] {
        handler->StopSafty(true);
        stopped->set_value();
    });
    if (stopped->get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        stopper.detach(); // everything it touches is shared with it
        FAIL() << "the drain waited for the due time";
    }
    stopper.join();
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(handler->GetQueueSize(), 0u);
    EXPECT_FALSE(handler->PostDelayed([] {}, 0)) << "stopped";
}

// A looper that records the messages it is handed.
class RecordingLooper : public Handler {
public:
    RecordingLooper() : Handler("Recording") {}
    // The base destructor runs after handled and tasks are destroyed and the override is out of
    // reach. Stopping here lets the last messages still arrive at a whole object.
    ~RecordingLooper() override { StopSafty(true); } // before this part of the object goes

    std::vector<std::array<int, 3>> handled; // read after the stop
    std::atomic<int> tasks{0};

protected:
    // Runs on the looper's thread, which is the sole writer of handled, so the list needs no lock
    // as long as it is read after the stop.
    void HandleMessage(Message &message) override
    {
        EXPECT_FALSE(message.task);
        handled.push_back({message.what, message.firstArg, message.secondArg});
    }
};

// A message that carries a task runs it; one without goes to the virtual handler, in order of due
// time and not of sending. A negative kind is accepted by SendMessage yet does not reach the
// handler.
TEST(Looper, MessagesWithoutTaskGoToHandleMessage)
{
    RecordingLooper looper;
    // {what, first, second, delay}: negative kinds are not handed on.
    const int kMessages[][4] = {{3, 1, 2, 20}, {-1, 5, 5, 0}, {0, 0, 0, 0}, {9, -4, 7, 5}};
    for (const auto &m : kMessages) {
        ASSERT_TRUE(looper.SendMessage(Message(m[0], m[1], m[2], static_cast<unsigned>(m[3]))));
    }
    Message never(2, 0, 0, 0);
    never.when = UINT64_MAX; // due past the clock's range: it waits for the drain
    ASSERT_TRUE(looper.SendMessage(never));
    Message withTask(4, 0, 0, 0);
    withTask.SetTask([&looper] { looper.tasks.fetch_add(1); });
    ASSERT_TRUE(looper.SendMessage(withTask));
    // The delays go up to 20 ms, so soon the message with the endless due time is the only one
    // left. Waiting for that keeps the drain from changing the order of the others.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return looper.GetQueueSize() == 1; }, 30000));
    looper.StopSafty(true);
    EXPECT_EQ(looper.tasks.load(), 1);
    // The drain hands over the last one at once.
    const std::vector<std::array<int, 3>> expected = {{0, 0, 0}, {9, -4, 7}, {3, 1, 2}, {2, 0, 0}};
    EXPECT_EQ(looper.handled, expected);
    EXPECT_FALSE(looper.SendMessage(Message(1, 0, 0, 0))) << "stopped";
}

// Mixes delayed and immediate posts from four threads and checks three things: none of the 2000
// tasks is lost or run twice in the total, no two overlap, and immediate tasks keep their order
// per thread.
TEST(Looper, PostsFromManyThreadsRunOnceEachWithoutOverlap)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    Handler handler("ManyPosters");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> total{0};
    // Tasks of one thread without delay keep that thread's posting order.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each third task gets a delay of 0 to 3 ms: i = 3 gets 3, i = 6 gets 2, i = 9
                // gets 1 and i = 12 gets 0.
                const int delay = (i % 3 == 0) ? i % 4 : 0;
                EXPECT_TRUE(handler.PostDelayed(
                    [&, t, i, delay] {
                        // The counter is above zero only while a task is running, so another value
                        // on entry means two tasks at the same time.
                        if (inside.fetch_add(1) != 0) {
                            overlapped = true;
                        }
                        if (delay == 0) {
                            // Delayed tasks may be overtaken and are left out. The write needs no
                            // lock since the looper runs one task at a time.
                            seen[t].push_back(i);
                        }
                        total.fetch_add(1);
                        inside.fetch_sub(1);
                    },
                    delay));
            }
        });
    }
    for (std::thread &p : posters) {
        p.join();
    }
    handler.StopSafty(true);
    EXPECT_EQ(total.load(), kThreads * kPerThread);
    EXPECT_FALSE(overlapped.load());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << t;
    }
}

// On its own thread a looper cannot wait for itself to finish, so both the stop and the deletion
// have to return without a join.
TEST(Looper, StoppedOrDeletedFromItsOwnTask)
{
    auto *handler = new Handler("SelfStop");
    std::promise<void> stopped;
    // The task behind may still run after this test: what it touches outlives the test.
    auto after = std::make_shared<std::atomic<int>>(0);
    handler->Post([&] {
        handler->StopSafty(true); // returns at once on its own thread
        stopped.set_value();
    });
    handler->Post([after] { after->fetch_add(1); });
    stopped.get_future().wait();
    delete handler;
    // Whether the task behind ran before the deletion is open, so 0 and 1 are both right; more
    // would mean that it ran twice.
    EXPECT_LE(after->load(), 1);

    std::promise<void> deleted;
    auto *self = new Handler("SelfDelete");
    self->Post([&] {
        // After the deletion the lambda still uses its capture to set the promise. The running
        // task must therefore live outside the deleted object, and the thread may not touch that
        // object afterwards.
        delete self;
        deleted.set_value();
    });
    deleted.get_future().wait();
}

// The print callback is a plain function without a context argument, so the recorded lines have to
// be kept in globals.
std::mutex g_qiLinesMutex;
std::vector<std::string> g_qiLines;

// Formats like printf into a fixed buffer, so a line longer than 511 characters is cut. The lock
// covers only the append.
void RecordQiLine(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_qiLinesMutex);
    g_qiLines.emplace_back(text);
}

// A handle stands for one stream's counters. The test feeds one from several threads, checks that
// deleting it prints its totals, and then uses dead and invented handles, which must be answered
// with 1.
TEST(StreamStatistics, CountsPerStreamAndPrintsAtTheEnd)
{
    StreamQiCreateParam param{};
    param.print = RecordQiLine;
    param.ownerId = 7;
    std::snprintf(param.name, sizeof(param.name), "%s", "Enc_Hard");
    param.kind = 2;
    uintptr_t handle = StreamQiCreate(&param);
    ASSERT_NE(handle, 0u);
    StreamQiCreateParam other = param;
    std::snprintf(other.name, sizeof(other.name), "%s", "ThirdPartyCapture");
    uintptr_t second = StreamQiCreate(&other);
    // The two streams differ just in their names, and still get handles of their own.
    ASSERT_NE(second, handle);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([handle] {
            for (int i = 0; i < 500; ++i) {
                // 4 threads of 500 calls must add up to 2000; an update that is not atomic would
                // lose some.
                StreamQiIn(handle, 0, 0);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(StreamQiOut(handle, 10, 0), 0);
    EXPECT_EQ(StreamQiOut(handle, 10, 0), 0);
    EXPECT_EQ(StreamQiIn(second, 0, 0), 0);
    uint64_t in = 0;
    uint64_t out = 0;
    // The input on the second stream must not show up here.
    ASSERT_TRUE(AdaptSeamStreamQiCounters(handle, &in, &out));
    EXPECT_EQ(in, 2000u);
    EXPECT_EQ(out, 2u);

    // Empties the list before the deletion, so the single line expected afterwards is the one it
    // prints.
    g_qiLines.clear();
    EXPECT_EQ(StreamQiDelete(handle), 0);
    ASSERT_EQ(g_qiLines.size(), 1u);
    EXPECT_NE(g_qiLines[0].find("Enc_Hard"), std::string::npos) << g_qiLines[0];
    EXPECT_NE(g_qiLines[0].find("in[2000] out[2]"), std::string::npos) << g_qiLines[0];
    EXPECT_EQ(StreamQiDelete(handle), 1) << "twice";
    EXPECT_EQ(StreamQiIn(handle, 0, 0), 1) << "after delete";
    EXPECT_EQ(StreamQiIn(0x12345678, 0, 0), 1) << "never made";
    EXPECT_EQ(StreamQiCreate(nullptr), 0u);

    // A name filling its field has no terminator of its own.
    std::memset(other.name, 'n', sizeof(other.name));
    uintptr_t full = StreamQiCreate(&other);
    ASSERT_NE(full, 0u);
    g_qiLines.clear();
    EXPECT_EQ(StreamQiDelete(full), 0);
    ASSERT_EQ(g_qiLines.size(), 1u);
    EXPECT_NE(g_qiLines[0].find(std::string(256, 'n') + "]"), std::string::npos);
    EXPECT_EQ(StreamQiDelete(second), 0);
    StreamQiPrint("%s", "a line to the video log");
}

// A controller factory that counts what it made and ended.
struct CountingControllers {
    static inline std::atomic<int> made{0}, ended{0};
    static inline std::atomic<bool> refuse{false};
    // Acts as the plug-in's create call: it fills the caller's buffer and returns the controller,
    // or returns null and leaves the buffer untouched.
    static void *Create(mfxExtBRC *buffer)
    {
        if (refuse.load()) {
            return nullptr;
        }
        // The whole structure is cleared first, so the callbacks it holds are null; the id and
        // size in the header are what mark it as a rate control buffer.
        std::memset(buffer, 0, sizeof(*buffer));
        buffer->Header.BufferId = MFX_EXTBUFF_BRC;
        buffer->Header.BufferSz = sizeof(*buffer);
        // The number comes from its own allocation, so two live controllers have different
        // addresses, which the test compares.
        int *controller = new int(++made);
        buffer->pthis = controller;
        return controller;
    }
    static void Destroy(void *controller)
    {
        ++ended;
        delete static_cast<int *>(controller);
    }
};

// Checks the ready-made encoder and video processing blocks: their memory patterns, the lists of
// extra buffers that point back into the block, and the life of the optional rate controller.
TEST(ParamsProvider, FreshBlocksPerCallWithTheirOwnListsAndControllers)
{
    uint32_t before = g_paramsProviderFactory.InitRequests();
    g_paramsProviderFactory.AsyncInitDefaultParams();
    EXPECT_EQ(g_paramsProviderFactory.InitRequests(), before + 1);
    struct Row {
        TagMemType type;
        mfxU16 encPattern, vppPattern;
    };
    // For system memory the encoder pattern is 0x02, system input, and the processing pattern adds
    // system output, 0x20. Video memory uses 0x01 and 0x11, and shared video memory is treated the
    // same.
    const Row rows[] = {{MEM_TYPE_SYSTEM, 0x02, 0x22}, {MEM_TYPE_VIDEO, 0x01, 0x11}, {MEM_TYPE_VIDEO_SHARED, 0x01, 0x11}};
    for (const Row &r : rows) {
        auto enc = g_paramsProviderFactory.GetDefaultEncParams(r.type);
        auto vpp = g_paramsProviderFactory.GetDefaultVppParams(r.type);
        ASSERT_NE(enc, nullptr);
        ASSERT_NE(vpp, nullptr);
        EXPECT_EQ(enc->param.IOPattern, r.encPattern);
        EXPECT_EQ(vpp->param.IOPattern, r.vppPattern);
        EXPECT_EQ(enc->param.mfx.CodecId, static_cast<mfxU32>(MFX_CODEC_AVC));
        EXPECT_EQ(enc->param.mfx.FrameInfo.FourCC, static_cast<mfxU32>(MFX_FOURCC_NV12));
        // Without a factory: the coding options only, the list inside the block.
        ASSERT_EQ(enc->param.NumExtParam, 3);
        // The list pointer leads into the same block, so copying the bytes of a block would leave
        // the copy pointing at the original.
        EXPECT_EQ(enc->param.ExtParam, enc->extList);
        EXPECT_EQ(enc->param.ExtParam[0]->BufferId, static_cast<mfxU32>(MFX_EXTBUFF_CODING_OPTION));
        EXPECT_EQ(enc->codingOption.RateDistortionOpt, MFX_CODINGOPTION_ON);
        EXPECT_EQ(enc->codingOption.AUDelimiter, MFX_CODINGOPTION_OFF);
        EXPECT_EQ(enc->codingOption2.RepeatPPS, MFX_CODINGOPTION_OFF);
        EXPECT_EQ(enc->controller, nullptr);
        ASSERT_EQ(vpp->param.NumExtParam, 1);
        EXPECT_EQ(vpp->param.ExtParam[0], &vpp->doNotUse.Header);
        ASSERT_EQ(vpp->doNotUse.NumAlg, 4);
        EXPECT_EQ(vpp->doNotUse.AlgList[0], static_cast<mfxU32>(MFX_EXTBUFF_VPP_DENOISE));
        EXPECT_EQ(vpp->doNotUse.AlgList[3], static_cast<mfxU32>(MFX_EXTBUFF_VPP_PROCAMP));
        // enc is still held here, so a different address really means a new block and not reused
        // memory.
        EXPECT_NE(g_paramsProviderFactory.GetDefaultEncParams(r.type), enc);
    }

    // With the plug-in's factory: one controller per block, ended with its block.
    g_paramsProviderFactory.SetBrcControllerFactory(CountingControllers::Create, CountingControllers::Destroy);
    // The counters are static and do not restart, so the checks compare differences against these
    // values.
    const int made = CountingControllers::made.load(), ended = CountingControllers::ended.load();
    {
        auto a = g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM);
        auto b = g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM);
        // The three coding option buffers stay in place and the rate control buffer is added as
        // the fourth, at index 3.
        ASSERT_EQ(a->param.NumExtParam, 4);
        EXPECT_EQ(a->param.ExtParam[3], &a->extBrc.Header);
        EXPECT_EQ(a->extBrc.pthis, a->controller);
        EXPECT_NE(a->controller, b->controller);
        EXPECT_EQ(CountingControllers::made.load() - made, 2);
        EXPECT_EQ(CountingControllers::ended.load(), ended);
        // A factory that refuses must not spoil the block: it comes back without a controller and
        // with the plain list of three.
        CountingControllers::refuse = true;
        auto none = g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM);
        CountingControllers::refuse = false;
        EXPECT_EQ(none->controller, nullptr);
        EXPECT_EQ(none->param.NumExtParam, 3);
    }
    // Leaving the scope released three blocks, but the refused one had no controller, so two are
    // ended and not three.
    EXPECT_EQ(CountingControllers::ended.load() - ended, 2);
    // The provider is global, so the factory is taken out again before other tests ask for blocks.
    g_paramsProviderFactory.SetBrcControllerFactory(nullptr, nullptr);
    EXPECT_EQ(g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM)->controller, nullptr);
}

} // namespace

namespace {

// A dispatcher stand-in: records the filters the probe sets and answers the session as told.
struct FakeVpl {
    static inline mfxStatus sessionAnswer = MFX_ERR_NOT_FOUND;
    static inline std::vector<std::pair<std::string, mfxU32>> filters;
    static inline int loads = 0, unloads = 0, closes = 0;
    static mfxLoader Load() { ++loads; return reinterpret_cast<mfxLoader>(0x10); }
    static void Unload(mfxLoader) { ++unloads; }
    static mfxConfig CreateConfig(mfxLoader) { return reinterpret_cast<mfxConfig>(0x20); }
    static mfxStatus SetFilter(mfxConfig, const mfxU8 *name, mfxVariant v)
    {
        // Reads the value as a 32 bit number, which fits the two filters the test expects: the
        // implementation type and the codec id.
        filters.emplace_back(reinterpret_cast<const char *>(name), v.Data.U32);
        return MFX_ERR_NONE;
    }
    static mfxStatus CreateSession(mfxLoader, mfxU32, mfxSession *s)
    {
        *s = sessionAnswer == MFX_ERR_NONE ? reinterpret_cast<mfxSession>(0x30) : nullptr;
        return sessionAnswer;
    }
    static mfxStatus Close(mfxSession) { ++closes; return MFX_ERR_NONE; }
};

} // namespace

// The probe's answer comes from trying to open a session with hardware and AVC filters set. The
// fake shows that the loader is released in each case and a session closed just when one was
// opened.
TEST(HardwareProbe, AnswersFromAHardwareAvcSessionOfTheDispatcher)
{
    // This machine has the dispatcher but no runtime or device: no hardware encoding.
    EXPECT_FALSE(SupportMsdkEncoder());
    EXPECT_FALSE(IsSupportHardCodec());

    // Static, so the table outlives the calls that reach it through the pointer given below.
    // Entries not assigned here stay null.
    static const VyraVplTable fake = [] {
        VyraVplTable t{};
        t.Load = FakeVpl::Load;
        t.Unload = FakeVpl::Unload;
        t.CreateConfig = FakeVpl::CreateConfig;
        t.SetConfigFilterProperty = FakeVpl::SetFilter;
        t.CreateSession = FakeVpl::CreateSession;
        t.Close = FakeVpl::Close;
        return t;
    }();
    AdaptSeamSetVplTable(&fake);
    struct Case {
        mfxStatus session;
        bool expect;
    } cases[] = {{MFX_ERR_NONE, true}, {MFX_ERR_NOT_FOUND, false}, {MFX_ERR_UNSUPPORTED, false}};
    for (const Case &c : cases) {
        FakeVpl::sessionAnswer = c.session;
        FakeVpl::filters.clear();
        // The counters are static, so they start from zero for each case. A single load per probe
        // also shows that the answer is worked out anew.
        FakeVpl::loads = FakeVpl::unloads = FakeVpl::closes = 0;
        EXPECT_EQ(IsSupportHardCodec(), c.expect) << c.session;
        EXPECT_EQ(FakeVpl::loads, 1);
        EXPECT_EQ(FakeVpl::unloads, 1);
        EXPECT_EQ(FakeVpl::closes, c.expect ? 1 : 0);
        // Stops before the indexing below if a filter is missing.
        ASSERT_EQ(FakeVpl::filters.size(), 2u);
        EXPECT_EQ(FakeVpl::filters[0].first, "mfxImplDescription.Impl");
        EXPECT_EQ(FakeVpl::filters[0].second, static_cast<mfxU32>(MFX_IMPL_TYPE_HARDWARE));
        EXPECT_EQ(FakeVpl::filters[1].first, "mfxImplDescription.mfxEncoderDescription.encoder.CodecID");
        EXPECT_EQ(FakeVpl::filters[1].second, static_cast<mfxU32>(MFX_CODEC_AVC));
    }
    // Takes the fake out before the real table is asked for.
    AdaptSeamSetVplTable(nullptr);
    // The dispatcher itself is found on this machine (libvpl2 is a dependency).
    EXPECT_NE(VyraVplGetTable(), nullptr);
}

namespace {

// The table is filled once per process: each case runs in a child of its own. 0: table null,
// 1: table with every call, 2: table with a call missing.
int TableInChild(const char *library)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (library != nullptr) {
            setenv("VYRA_VPL_LIBRARY", library, 1);
        } else {
            unsetenv("VYRA_VPL_LIBRARY");
        }
        // The child inherits the parent's memory, including a table that may already be filled, so
        // it is forgotten after the environment has been set and before the lookup.
        AdaptSeamForgetVpl();
        const VyraVplTable *t = VyraVplGetTable();
        if (t == nullptr) {
            // Leaves without running exit handlers or flushing buffers copied from the parent,
            // which would otherwise take effect twice.
            _exit(0);
        }
        const bool all = t->Load && t->Unload && t->CreateConfig && t->SetConfigFilterProperty && t->CreateSession &&
                         t->Close && t->SetFrameAllocator && t->SyncOperation && t->EncodeQuery &&
                         t->EncodeQueryIOSurf && t->EncodeInit && t->EncodeReset && t->EncodeClose &&
                         t->EncodeGetVideoParam && t->EncodeFrameAsync && t->VppQuery && t->VppQueryIOSurf &&
                         t->VppInit && t->VppReset && t->VppClose && t->RunFrameVPPAsync;
        _exit(all ? 1 : 2);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(HardwareProbe, TableHoldsTheEncoderCallsAndTakesOnlyABareLibraryName)
{
    EXPECT_EQ(TableInChild(nullptr), 1);                  // the dispatcher, every call
    EXPECT_EQ(TableInChild("libvpl.so.2"), 1);            // named as itself
    EXPECT_EQ(TableInChild("libvyra_no_such_vpl.so"), 0); // absent: no table, no hardware
    EXPECT_EQ(TableInChild("/tmp/libvpl.so.2"), 1);       // a path is refused: the dispatcher
    EXPECT_EQ(TableInChild("libc.so.6"), 0);              // a library without the calls
}

namespace {

// A dispatcher stand-in that hands out distinct sessions and counts what is closed.
struct SessionVpl {
    static inline std::atomic<int> creates{0}, closes{0}, loads{0}, unloads{0};
    static inline std::atomic<bool> refuse{false};
    static inline std::atomic<int> allocators{0};
    static inline std::atomic<mfxStatus> allocatorAnswer{MFX_ERR_NONE};
    static inline std::mutex mutex;
    // The sessions open at the moment, guarded by the mutex. A handle missing from this set was
    // closed or was not handed out.
    static inline std::set<uintptr_t> open;
    static mfxLoader Load()
    {
        ++loads;
        // Each loader is an allocation of its own that Unload frees.
        return reinterpret_cast<mfxLoader>(new int(0));
    }
    static void Unload(mfxLoader l)
    {
        ++unloads;
        delete reinterpret_cast<int *>(l);
    }
    static mfxConfig CreateConfig(mfxLoader) { return reinterpret_cast<mfxConfig>(0x20); }
    static mfxStatus SetFilter(mfxConfig, const mfxU8 *, mfxVariant) { return MFX_ERR_NONE; }
    static mfxStatus CreateSession(mfxLoader, mfxU32, mfxSession *s)
    {
        if (refuse.load()) {
            *s = nullptr;
            return MFX_ERR_NOT_FOUND;
        }
        // Numbers are not used twice: 0x1001, 0x1002 and so on. A closed session's handle
        // therefore cannot become valid again by chance and hide a late use.
        auto id = static_cast<uintptr_t>(0x1000 + ++creates);
        std::lock_guard<std::mutex> lock(mutex);
        open.insert(id);
        *s = reinterpret_cast<mfxSession>(id);
        return MFX_ERR_NONE;
    }
    static mfxStatus Close(mfxSession s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(open.erase(reinterpret_cast<uintptr_t>(s)), 1u) << "session closed twice";
        ++closes;
        return MFX_ERR_NONE;
    }
    static mfxStatus SetAllocator(mfxSession s, mfxFrameAllocator *a)
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(open.count(reinterpret_cast<uintptr_t>(s)), 1u) << "allocator set on a closed session";
        EXPECT_NE(a, nullptr);
        EXPECT_NE(a != nullptr ? a->Alloc : nullptr, nullptr);
        ++allocators;
        // The answer can be set by a test, to play a runtime that refuses the allocator.
        return allocatorAnswer.load();
    }
    static mfxStatus Sync(mfxSession s, mfxSyncPoint, mfxU32 wait)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A closed session must never be used.
        EXPECT_EQ(open.count(reinterpret_cast<uintptr_t>(s)), 1u) << "closed session used";
        // A wait of zero answers that the work is still running; any other wait counts as
        // finished.
        return wait == 0 ? MFX_WRN_IN_EXECUTION : MFX_ERR_NONE;
    }
    static const VyraVplTable &Table()
    {
        static const VyraVplTable t = [] {
            VyraVplTable v{};
            v.Load = Load;
            v.Unload = Unload;
            v.CreateConfig = CreateConfig;
            v.SetConfigFilterProperty = SetFilter;
            v.CreateSession = CreateSession;
            v.Close = Close;
            v.SyncOperation = Sync;
            v.SetFrameAllocator = SetAllocator;
            return v;
        }();
        return t;
    }
};

class SessionFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { AdaptSeamSetVplTable(&SessionVpl::Table()); }
    void TearDown() override
    {
        // Covers the channels and memory types the tests below use, including those a given test
        // did not open. A new key in a test has to be added here, or the totals will not match.
        for (uint32_t ch : {0u, 1u, 16u}) {
            for (TagMemType m : {MEM_TYPE_SYSTEM, MEM_TYPE_VIDEO}) {
                IntelMsdkSessionFactory::CloseInstance(m, ch);
            }
        }
        EXPECT_EQ(SessionVpl::creates.load(), SessionVpl::closes.load());
        EXPECT_EQ(SessionVpl::loads.load(), SessionVpl::unloads.load());
        AdaptSeamSetVplTable(nullptr);
    }
};

// A session belongs to a pair of memory type and channel and is shared by its holders. The factory
// is one of them, so closing a key removes the factory's hold and not necessarily the session.
TEST_F(SessionFactoryTest, OneSessionPerKeyEndingWithItsLastHolder)
{
    const int before = SessionVpl::creates.load();
    const int allocatorsBefore = SessionVpl::allocators.load();
    auto a = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 0), a);
    auto b = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 16);
    auto c = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_VIDEO, 0);
    EXPECT_NE(b, a);
    EXPECT_NE(c, a);
    // Four requests for three different keys: the repeated one opened nothing.
    EXPECT_EQ(SessionVpl::creates.load() - before, 3);
    EXPECT_EQ(IntelMsdkSessionFactory::HeldCount(), 3u);
    // Only the video-memory session takes the allocator; each session has its own.
    EXPECT_EQ(SessionVpl::allocators.load() - allocatorsBefore, 1);
    EXPECT_EQ(c->GetAllocator()->GetMemType(), MEM_TYPE_VIDEO);
    EXPECT_NE(a->GetAllocator(), b->GetAllocator());
    EXPECT_EQ(a->GetChannel(), 0u);
    EXPECT_EQ(b->GetChannel(), 16u);

    // Closing a key another encoder still works on: its session stays usable.
    const int closes = SessionVpl::closes.load();
    IntelMsdkSessionFactory::CloseInstance(MEM_TYPE_SYSTEM, 0);
    EXPECT_EQ(SessionVpl::closes.load(), closes);
    EXPECT_EQ(a->SyncOperation(nullptr, 10), MFX_ERR_NONE);
    // The key was given up, so it gets a new session although the old one is still in use through
    // a.
    auto fresh = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 0);
    EXPECT_NE(fresh, a);
    // The last holder lets go here, and exactly one session is closed: the new one stays with the
    // factory.
    a.reset();
    EXPECT_EQ(SessionVpl::closes.load(), closes + 1);
}

TEST_F(SessionFactoryTest, RefusedSessionIsNotKept)
{
    SessionVpl::refuse = true;
    // A failure must leave no entry behind, or the next request for this key would find an empty
    // one instead of trying again.
    EXPECT_EQ(IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 1), nullptr);
    EXPECT_EQ(IntelMsdkSessionFactory::HeldCount(), 0u);
    SessionVpl::refuse = false;
    EXPECT_NE(IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 1), nullptr);
    // A video-memory session whose allocator the runtime refuses is closed, not handed out (the
    // tear-down counts every session closed).
    SessionVpl::allocatorAnswer = MFX_ERR_UNSUPPORTED;
    EXPECT_EQ(IntelMsdkSessionFactory::GetInstance(MEM_TYPE_VIDEO, 1), nullptr);
    SessionVpl::allocatorAnswer = MFX_ERR_NONE;
    // Just the system-memory session of channel 1 is held; the refused video-memory one left no
    // entry.
    EXPECT_EQ(IntelMsdkSessionFactory::HeldCount(), 1u);
}

// Two encoders alternating their channels while a standby refresh closes and reopens a key: no
// closed session is ever used.
TEST_F(SessionFactoryTest, EncodersNeverUseAClosedSession)
{
    std::atomic<bool> stop{false};
    auto encoder = [&](uint32_t first) {
        uint32_t ch = first;
        for (int i = 0; i < 300; ++i) {
            // Holding this pointer through the five calls keeps the session open even if the key
            // is closed meanwhile.
            auto s = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, ch);
            ASSERT_NE(s, nullptr);
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(s->SyncOperation(nullptr, 1), MFX_ERR_NONE);
            }
            // Alternates between channels 0 and 16. The encoders start on different ones, and the
            // refresh thread closes channel 0 alone.
            ch = ch == 0 ? 16 : 0;
        }
    };
    std::thread refresh([&] {
        while (!stop.load()) {
            IntelMsdkSessionFactory::CloseInstance(MEM_TYPE_SYSTEM, 0);
            (void)IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 0);
        }
    });
    std::thread e1(encoder, 0u), e2(encoder, 16u);
    e1.join();
    e2.join();
    // The refresh is stopped after both encoders have finished, so keys are closed and reopened
    // for as long as they run.
    stop = true;
    refresh.join();
}

} // namespace
