// Threads and their attributes: creation, scheduling kept to time-sharing, calls with
// fixed results, thread names the kernel shows, identities.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "vyra_os_thread.h"

namespace {

// Checks the thread library by starting real threads and comparing what they see with what was
// asked. A thread body fills a record passed through its argument, and the test reads that record
// after the join, so the join is what makes the read valid. The fixture pairs one attribute
// initialisation with one destruction around its tests. Other tests pin down calls that give a
// fixed result without acting, by looking for the effect a real call would leave.
class Attr : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OsPthreadAttrInit(&attr_), 0); }
    void TearDown() override { EXPECT_EQ(OsPthreadAttrDestroy(&attr_), 0); }
    TagOsThreadAttr attr_{};
};

// What a thread saw of itself. The -1 defaults differ from the expected policy and priority, so a
// report that was not written cannot pass.
struct SchedSeen {
    int policy = -1;
    int priority = -1;
    size_t stack = 0;
};

// Thread body: needs a non-null SchedSeen and hands the same pointer back, so a join can check or
// free it.
void *ReportScheduling(void *arg)
{
    auto *seen = static_cast<SchedSeen *>(arg);
    struct sched_param param {};
    pthread_getschedparam(pthread_self(), &seen->policy, &param);
    seen->priority = param.sched_priority;
    pthread_attr_t own;
    // Reads the attributes of the running thread rather than those it was created with. The call
    // may allocate, so a successful one is paired with a destroy.
    if (pthread_getattr_np(pthread_self(), &own) == 0) {
        pthread_attr_getstacksize(&own, &seen->stack);
        pthread_attr_destroy(&own);
    }
    return arg;
}

TEST_F(Attr, RealTimePolicyIsTurnedIntoTimeSharingButThePriorityIsKept)
{
    // Each policy is accepted with 0, yet reading it back gives SCHED_OTHER, even for the two
    // real-time ones.
    for (int asked : {SCHED_FIFO, SCHED_RR, SCHED_OTHER}) {
        EXPECT_EQ(OsPthreadAttrSetSchedpolicy(&attr_, asked), 0);
        int policy = -1;
        ASSERT_EQ(OsPthreadAttrGetSchedpolicy(&attr_, &policy), 0);
        EXPECT_EQ(policy, SCHED_OTHER) << asked;
    }
    OsSchedParam param{};
    param.sched_priority = 5;
    ASSERT_EQ(OsPthreadAttrSetSchedparam(&attr_, &param), 0);
    OsSchedParam back{};
    ASSERT_EQ(OsPthreadAttrGetSchedparam(&attr_, &back), 0);
    // The priority is stored although the policy beside it stays SCHED_OTHER, for which Linux
    // itself allows only 0.
    EXPECT_EQ(back.sched_priority, 5);
    int policy = -1;
    ASSERT_EQ(OsPthreadAttrGetSchedpolicy(&attr_, &policy), 0);
    EXPECT_EQ(policy, SCHED_OTHER);

    /* The stored priority must not make creation fail, and the thread runs time-shared. */
    EXPECT_EQ(OsPthreadAttrSetInheritsched(&attr_), 0);
    SchedSeen seen;
    pthread_t thread;
    ASSERT_EQ(OsPthreadCreate(&thread, &attr_, ReportScheduling, &seen), 0);
    void *result = nullptr;
    ASSERT_EQ(OsPthreadJoin(thread, &result), 0);
    EXPECT_EQ(result, &seen);
    EXPECT_EQ(seen.policy, SCHED_OTHER);
    // The stored 5 does not reach the thread, which runs at 0.
    EXPECT_EQ(seen.priority, 0);
}

TEST_F(Attr, PriorityZeroAndOutOfRangeGoToThePlatform)
{
    OsSchedParam param{};
    param.sched_priority = 0;
    EXPECT_EQ(OsPthreadAttrSetSchedparam(&attr_, &param), 0);
    // One above the top of the range: on Linux SCHED_RR goes from 1 to 99, so this asks for 100.
    // The platform's EINVAL comes back unchanged, unlike the library's own -1 for null.
    param.sched_priority = OsSchedGetPriorityMax(SCHED_RR) + 1;
    EXPECT_EQ(OsPthreadAttrSetSchedparam(&attr_, &param), EINVAL);
    EXPECT_EQ(OsSchedGetPriorityMax(SCHED_RR), sched_get_priority_max(SCHED_RR));
    EXPECT_EQ(OsSchedGetPriorityMin(SCHED_RR), sched_get_priority_min(SCHED_RR));
}

TEST_F(Attr, StackSizeReachesTheThread)
{
    const size_t size = 512 * 1024;
    ASSERT_EQ(OsPthreadAttrSetStackSize(&attr_, size), 0);
    size_t back = 0;
    ASSERT_EQ(OsPthreadAttrGetStacksize(&attr_, &back), 0);
    EXPECT_EQ(back, size);
    SchedSeen seen;
    pthread_t thread;
    // Creation with an id must honour the attributes too, so the size is read from inside the
    // thread and not just from the attribute.
    ASSERT_EQ(OsPthreadCreateId(&thread, 77, &attr_, ReportScheduling, &seen), 0);
    ASSERT_EQ(OsPthreadJoin(thread, nullptr), 0);
    EXPECT_EQ(seen.stack, size);
}

TEST_F(Attr, ScopeAndDetachStateArePlatformCalls)
{
    EXPECT_EQ(OsPthreadAttrSetscope(&attr_, PTHREAD_SCOPE_SYSTEM), 0);
    int scope = -1;
    ASSERT_EQ(OsPthreadAttrGetscope(&attr_, &scope), 0);
    EXPECT_EQ(scope, PTHREAD_SCOPE_SYSTEM);
    // An unknown scope yields the platform's EINVAL.
    EXPECT_EQ(OsPthreadAttrSetscope(&attr_, 12345), EINVAL);
    EXPECT_EQ(OsPthreadAttrSetdetachstate(&attr_, PTHREAD_CREATE_DETACHED), 0);
    int state = -1;
    // Read with the platform call, so the check does not depend on a library getter.
    pthread_attr_getdetachstate(&attr_, &state);
    EXPECT_EQ(state, PTHREAD_CREATE_DETACHED);
}

// The setter reports success but leaves the platform default, PTHREAD_INHERIT_SCHED. The getter
// also reports success and does not write its output, which is why 12345 survives.
TEST_F(Attr, InheritSchedulingIsNeitherSetNorRead)
{
    ASSERT_EQ(OsPthreadAttrSetInheritsched(&attr_), 0);
    int inherit = -1;
    pthread_attr_getinheritsched(&attr_, &inherit);
    EXPECT_EQ(inherit, PTHREAD_INHERIT_SCHED);
    int out = 12345;
    EXPECT_EQ(OsPthreadAttrGetInheritsched(&attr_, &out), 0);
    EXPECT_EQ(out, 12345);
    EXPECT_EQ(OsPthreadAttrSetInheritsched(nullptr), -1);
    EXPECT_EQ(OsPthreadAttrGetInheritsched(nullptr, &out), -1);
    EXPECT_EQ(OsPthreadAttrGetInheritsched(&attr_, nullptr), -1);
}

TEST_F(Attr, StackAddressesAreNotSupported)
{
    void *addr = &attr_;
    EXPECT_EQ(OsPthreadAttrGetStackAddr(&attr_, &addr), -1);
    // A refused read leaves the caller's pointer as it was.
    EXPECT_EQ(addr, &attr_);
    static char stack[65536];
    EXPECT_EQ(OsPthreadAttrSetStackAddr(&attr_, stack), -1);
    void *set = nullptr;
    size_t size = 0;
    // Asks the platform directly, to show that the refused setter left no stack address in the
    // attribute.
    pthread_attr_getstack(&attr_, &set, &size);
    EXPECT_EQ(set, nullptr);
}

// A null argument gives -1, not an errno value. Where a call takes two pointers, each is tried as
// null with the other valid, so one check cannot hide the absence of the other; that takes a live
// attribute, set up and destroyed here.
TEST(AttrNull, EveryAttributeCallRefusesNull)
{
    TagOsThreadAttr attr;
    ASSERT_EQ(OsPthreadAttrInit(&attr), 0);
    int i = 0;
    size_t s = 0;
    OsSchedParam p{};
    EXPECT_EQ(OsPthreadAttrInit(nullptr), -1);
    EXPECT_EQ(OsPthreadAttrDestroy(nullptr), -1);
    EXPECT_EQ(OsPthreadAttrSetdetachstate(nullptr, PTHREAD_CREATE_DETACHED), -1);
    EXPECT_EQ(OsPthreadAttrSetSchedpolicy(nullptr, SCHED_OTHER), -1);
    EXPECT_EQ(OsPthreadAttrGetSchedpolicy(nullptr, &i), -1);
    EXPECT_EQ(OsPthreadAttrGetSchedpolicy(&attr, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrSetSchedparam(nullptr, &p), -1);
    EXPECT_EQ(OsPthreadAttrSetSchedparam(&attr, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrGetSchedparam(nullptr, &p), -1);
    EXPECT_EQ(OsPthreadAttrGetSchedparam(&attr, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrSetscope(nullptr, PTHREAD_SCOPE_SYSTEM), -1);
    EXPECT_EQ(OsPthreadAttrGetscope(nullptr, &i), -1);
    EXPECT_EQ(OsPthreadAttrGetscope(&attr, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrGetStacksize(nullptr, &s), -1);
    EXPECT_EQ(OsPthreadAttrGetStacksize(&attr, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrSetStackSize(nullptr, 65536), -1);
    // The refusal has to come before a thread starts, as ReportScheduling would write through its
    // null argument.
    EXPECT_EQ(OsPthreadCreate(nullptr, &attr, ReportScheduling, nullptr), -1);
    EXPECT_EQ(OsPthreadCreateId(nullptr, 1, &attr, ReportScheduling, nullptr), -1);
    EXPECT_EQ(OsPthreadAttrDestroy(&attr), 0);
}

TEST(Cancel, StateAndTypeAreNotSupportedAndSaySoWhenAskedForTheOldValue)
{
    int old = 42;
    // The two captures separate the silent case (no place for the old value) from the case that
    // prints.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OsPthreadSetCancelState(PTHREAD_CANCEL_DISABLE, nullptr), -1);
    EXPECT_EQ(OsPthreadSetCancelType(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr), -1);
    std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quiet, "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(OsPthreadSetCancelState(PTHREAD_CANCEL_DISABLE, &old), -1);
    EXPECT_EQ(OsPthreadSetCancelType(PTHREAD_CANCEL_ASYNCHRONOUS, &old), -1);
    std::string said = testing::internal::GetCapturedStdout();
    // The pattern must match the whole output, so it demands exactly two lines, one from each
    // call. The number in the second brackets may be anything.
    EXPECT_THAT(said, testing::MatchesRegex("(\\[os_sys_thread_adapt\\]\\[[0-9]+\\]Waiting for "
                                            "solution\\.\\.\\.\n){2}"));
    // The old value is not filled in, even though the caller asked for it.
    EXPECT_EQ(old, 42);
}

// Thread body that ends only by cancellation. pause is a cancellation point, so a deferred cancel
// takes effect there; the loop is needed because pause returns after a handled signal.
void *Stall(void *)
{
    for (;;) {
        pause();
    }
    return nullptr;
}

TEST(Threads, CancelEndsAThreadAndDetachFreesOne)
{
    pthread_t thread;
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, Stall, nullptr), 0);
    EXPECT_EQ(OsPthreadCancel(thread), 0);
    void *result = nullptr;
    ASSERT_EQ(OsPthreadJoin(thread, &result), 0);
    // Stall has no way to return by itself, so this result proves that the cancel ended it.
    EXPECT_EQ(result, PTHREAD_CANCELED);

    // The record is on the heap and travels through the thread: ReportScheduling returns it, the
    // join yields it, and it is deleted once the thread has ended.
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, ReportScheduling, new SchedSeen), 0);
    /* Joining a thread twice is a fault; a detached one cannot be joined at all. */
    void *seen = nullptr;
    ASSERT_EQ(OsPthreadJoin(thread, &seen), 0);
    delete static_cast<SchedSeen *>(seen);
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, Stall, nullptr), 0);
    // Stall keeps running after the detach, so the handle is still valid for the cancel that
    // follows. A thread that could finish first would leave it dangling.
    EXPECT_EQ(OsPthreadDetach(thread), 0);
    EXPECT_EQ(OsPthreadCancel(thread), 0);
}

// One thread's handle obtained in three ways, with its kernel id. OsGetPthreadSelf delivers the
// handle both through its pointer and as its result, so both are kept.
struct Identity {
    pthread_t self;
    pthread_t written;
    pthread_t returned;
    int tid;
};

void *ReportIdentity(void *arg)
{
    auto *id = static_cast<Identity *>(arg);
    id->self = OsPthreadSelf();
    id->returned = OsGetPthreadSelf(&id->written);
    id->tid = OsGetTId();
    OsPthreadExit(); /* has no effect: the thread goes on */
    return arg;
}

TEST(Identities, HandlesAndIdsBelongToTheCallingThread)
{
    Identity id{};
    pthread_t thread;
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, ReportIdentity, &id), 0);
    void *result = nullptr;
    ASSERT_EQ(OsPthreadJoin(thread, &result), 0);
    // The thread returns this pointer after calling OsPthreadExit, so getting it here shows that
    // the call did not end the thread.
    EXPECT_EQ(result, &id);
    EXPECT_TRUE(pthread_equal(id.self, thread));
    EXPECT_TRUE(pthread_equal(id.written, thread));
    EXPECT_TRUE(pthread_equal(id.returned, thread));
    // The id in the record was taken on the other thread, so it must differ from the caller's.
    EXPECT_NE(id.tid, OsGetTId());
    EXPECT_EQ(OsGetTId(), static_cast<int>(gettid()));
    // The output pointer is optional; the handle is still returned.
    EXPECT_TRUE(pthread_equal(OsGetPthreadSelf(nullptr), pthread_self()));
    EXPECT_EQ(OsGetPId(), static_cast<int>(getpid()));
    /* Every sender in the process counts as user 0, whoever runs it. */
    EXPECT_EQ(OsGetUId(), 0u);
    EXPECT_EQ(OsGetEUId(), 0u);
    EXPECT_EQ(OsGetPriority(), 0);
    EXPECT_EQ(OsSetPriority(), 0);
}

// A name as passed in and as the kernel should show it; the two differ once the name is longer
// than 15 bytes.
struct NameCase {
    const char *given;
    const char *shown;
};

// gtest finds this by its name and parameter type when it prints a parameter; without it the
// output would be a dump of the struct's bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.shown;
}


// Reads a thread's name from procfs. The entry goes away with the thread, so the thread must still
// be alive; a file that cannot be opened gives an empty string. getline drops the newline the
// kernel adds.
std::string CommOf(int tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Carries the name into the thread, and the call's result and the kernel's view back out.
struct NameRun {
    const char *given;
    int result;
    std::string shown;
};

/* Names itself and reads back what the kernel shows while it is still alive. */
void *NameSelf(void *arg)
{
    auto *run = static_cast<NameRun *>(arg);
    run->result = OsPthreadSetName(run->given);
    run->shown = CommOf(OsGetTId());
    return nullptr;
}

class ThreadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ThreadName, IsWhatTheKernelShows)
{
    const NameCase &c = GetParam();
    // The result starts at -1, so the later check for 0 fails if the thread did not store one.
    NameRun run{c.given, -1, ""};
    pthread_t thread;
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, NameSelf, &run), 0);
    ASSERT_EQ(OsPthreadJoin(thread, nullptr), 0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.shown, c.shown);
}

// The kernel keeps 15 bytes and a terminator. OS_TIMER_CONSUMER has 17 bytes and loses its last
// two; the 15-byte name fits whole. The last name has 16 bytes in eight characters and is cut to
// 14, so no half character remains.
INSTANTIATE_TEST_SUITE_P(
    Names, ThreadName,
    ::testing::Values(NameCase{"osLogThread", "osLogThread"},
                      NameCase{"OS_TIMER_CONSUMER", "OS_TIMER_CONSUM"},
                      NameCase{"OS_PROCMAIN_MSGHANDLE", "OS_PROCMAIN_MSG"},
                      NameCase{"123456789012345", "123456789012345"},
                      /* two-byte characters: the 8th would straddle byte 15 */
                      NameCase{"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9",
                               "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"}));

// Sets a known name first, so that a null name which cleared or replaced it would show. Only the
// result of the null call is recorded.
void *NameTwice(void *arg)
{
    auto *run = static_cast<NameRun *>(arg);
    OsPthreadSetName("keepme");
    run->result = OsPthreadSetName(nullptr);
    run->shown = CommOf(OsGetTId());
    return nullptr;
}

TEST(ThreadNameNull, ChangesNothing)
{
    NameRun run{nullptr, -1, ""};
    pthread_t thread;
    ASSERT_EQ(OsPthreadCreate(&thread, nullptr, NameTwice, &run), 0);
    ASSERT_EQ(OsPthreadJoin(thread, nullptr), 0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.shown, "keepme");
}

TEST(NoEffectCalls, ForkWaitRebootAndKillDoNothing)
{
    /* Were OsKill real, this process would die here. */
    EXPECT_EQ(OsKill(getpid(), SIGKILL), 0);
    // A result of 0 normally means the child, but here it is still the only process; the waitpid
    // below confirms that with ECHILD.
    EXPECT_EQ(OsFork(), 0);
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1); /* no child was made */
    EXPECT_EQ(errno, ECHILD);
    // A real wait would fail here for lack of children, so 0 shows that nothing was waited for.
    EXPECT_EQ(OsWait(), 0);
    EXPECT_EQ(OsReboot(), 0);
}

// Writes to stderr because that is the stream a death test captures and matches.
void SayExitHandlerRan() { fputs("exit handler ran\n", stderr); }

// The statement runs in a child process, so the test program survives. Ending through exit would
// run the registered handler and put its text on stderr; the matcher requires that text to be
// absent and the status to be 7. gtest runs suites whose names end in DeathTest before the others,
// so the threads started by the other suites do not exist yet.
TEST(ExitDeathTest, EndsAtOnceWithoutExitHandlers)
{
    EXPECT_EXIT(
        {
            atexit(SayExitHandlerRan);
            OsExit(7);
        },
        ::testing::ExitedWithCode(7), ::testing::Not(::testing::HasSubstr("exit handler ran")));
}

}  // namespace
