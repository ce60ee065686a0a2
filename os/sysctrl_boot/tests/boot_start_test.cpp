// Booting a signed list: services start one at a time in file order, each only after the
// previous one reported; a late service ends the boot; refused lists start nothing.

#include "boot_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "boot_internal.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"

namespace {

using boottest::BootEnv;
using boottest::Checks;
using boottest::IsLoaded;
using boottest::RunInFreshProcess;

using boottest::WaitedEnough;
using boottest::WaitEndsClock;

bool TaskExists(const char *task)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, OS_SYSCTRL_NAME);
    std::strcpy(msg.recvTaskName, task);
    msg.msgId = 0x7e57; // no meaning to any task: only delivery is checked
    uint32_t payload = 0;
    msg.data = &payload;
    msg.dataLen = sizeof(payload);
    return OsMsgAsynSend(&msg) == OS_MSG_OK;
}

const std::vector<std::string> kInOrder = {"enter svc_a", "report svc_a", "enter svc_b",
                                           "report svc_b", "enter svc_c", "report svc_c"};

TEST(BootStart, ServicesStartInFileOrderEachAfterThePreviousReported)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        // svc_a and svc_b take 300 ms to report: a boot that did not wait would enter the next
        // service before their report.
        env.WriteSignedList("svc_a boot_svc_slow BootTestSlowMain 1 0\n"
                            "svc_b boot_svc_slow BootTestSlowMain 2 5\n"
                            "svc_c boot_svc_fast BootTestFastMain 3 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, env.Trace() == kInOrder);
        char proc[OS_MSG_NAME_LEN] = {0};
        CHILD_CHECK(c, OsMsgGetProcName(proc, sizeof(proc)) == 0 && std::strcmp(proc, "sysctrl") == 0);
        CHILD_CHECK(c, TaskExists("sysctrl"));
        CHILD_CHECK(c, TaskExists("svc_a") && TaskExists("svc_b") && TaskExists("svc_c"));
        CHILD_CHECK(c, env.LogHas("os_sysctrl main in."));
        CHILD_CHECK(c, env.LogHas("sysctrl create task: svc_c done"));
        return c.failures;
    });
}

TEST(BootStart, ServiceThatNeverReportsEndsTheBootAfterTheWait)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        // svc_b has done all it will do once it entered.
        WaitedEnough() = [&env] {
            const std::vector<std::string> trace = env.Trace();
            return std::find(trace.begin(), trace.end(), "enter svc_b") != trace.end();
        };
        vyra_boot::SetStartWaitClockSeam(WaitEndsClock);
        env.WriteSignedList("svc_a boot_svc_fast BootTestFastMain 1 0\n"
                            "svc_b boot_svc_silent BootTestSilentMain 1 0\n"
                            "svc_c boot_svc_fast BootTestFastMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        WaitedEnough() = nullptr;
        CHILD_CHECK(c, env.LogHas("starting svc_b overtime!"));
        CHILD_CHECK(c, env.LogHas("wait stat[1] timeout!"));
        std::vector<std::string> expected = {"enter svc_a", "report svc_a", "enter svc_b"};
        CHILD_CHECK(c, env.Trace() == expected);
        CHILD_CHECK(c, !TaskExists("svc_c"));
        CHILD_CHECK(c, !env.LogHas("sysctrl create task: svc_c", 0));
        return c.failures;
    });
}

TEST(BootStart, RepeatedNoticeOfAnEarlierServiceDoesNotReleaseTheNextWait)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        // svc_a reports on its own and 100 ms later again through OsTaskRun, while the boot
        // waits for svc_b, which takes 300 ms.
        env.WriteSignedList("svc_a boot_svc_twice BootTestTwiceMain 1 0\n"
                            "svc_b boot_svc_slow BootTestSlowMain 1 0\n"
                            "svc_c boot_svc_fast BootTestFastMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, env.Trace() == kInOrder);
        CHILD_CHECK(c, env.LogHas("created notice of \"svc_a\" from svc_a/svc_a ignored, starting \"svc_b\""));
        return c.failures;
    });
}

struct ForeignNoticeCase {
    const char *name;
    const char *noticeName; // instance name of the notice the first service sends
};

void PrintTo(const ForeignNoticeCase &c, std::ostream *os) { *os << c.name; }

class BootForeignNotice : public ::testing::TestWithParam<ForeignNoticeCase> {};

// The first service sends a created notice under another name and never its own: the boot
// waits its full time for the first service and starts nothing after it.
TEST_P(BootForeignNotice, DoesNotEndTheWaitOfTheServiceBeingStarted)
{
    ForeignNoticeCase param = GetParam();
    RunInFreshProcess([param] {
        Checks c;
        BootEnv env;
        // The wait for svc_a has had its chance to be ended wrongly once the boot has looked
        // at the foreign notice.
        WaitedEnough() = [&env] { return env.LogHas("from sysctrl/foreign ignored, starting \"svc_a\"", 0); };
        vyra_boot::SetStartWaitClockSeam(WaitEndsClock);
        setenv("BOOT_TEST_FOREIGN_NAME", param.noticeName, 1);
        env.WriteSignedList("svc_a boot_svc_foreign BootTestForeignMain 1 0\n"
                            "svc_b boot_svc_fast BootTestFastMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        WaitedEnough() = nullptr;
        std::vector<std::string> expected = {"enter svc_a", "report foreign"};
        CHILD_CHECK(c, env.Trace() == expected);
        CHILD_CHECK(c, env.LogHas("from sysctrl/foreign ignored, starting \"svc_a\""));
        CHILD_CHECK(c, env.LogHas("starting svc_a overtime!"));
        CHILD_CHECK(c, !TaskExists("svc_b"));
        return c.failures;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Notices, BootForeignNotice,
    ::testing::Values(ForeignNoticeCase{"FreshName", "ghost"}, ForeignNoticeCase{"EmptyName", ""},
                      ForeignNoticeCase{"NextServicesName", "svc_b"},
                      ForeignNoticeCase{"LongerName", "svc_a_and_more"}),
    [](const ::testing::TestParamInfo<ForeignNoticeCase> &info) { return std::string(info.param.name); });

// The timer manager's start that lost a race with another start.
int32_t TimerStartLostRace(int32_t, int32_t, int32_t)
{
    return OS_TMR_ALREADY_INIT;
}

struct RetryCase {
    const char *name;
    void (*spoil)(const BootEnv &env); // makes the first boot fail
    uint32_t firstResult;
    void (*mend)(const BootEnv &env);  // lets the second succeed
};

void PrintTo(const RetryCase &c, std::ostream *os) { *os << c.name; }

const char kGoodList[] = "svc_a boot_svc_fast BootTestFastMain 1 0\n"
                         "svc_b boot_svc_fast BootTestFastMain 1 0\n";

void WriteGoodList(const BootEnv &env) { env.WriteSignedList(kGoodList); }

class BootRetry : public ::testing::TestWithParam<RetryCase> {};

// A boot that failed reported no success: the next call tries again and starts the services.
TEST_P(BootRetry, SecondCallAfterAFailureBootsAgain)
{
    RetryCase param = GetParam();
    RunInFreshProcess([param] {
        Checks c;
        BootEnv env;
        param.spoil(env);
        CHILD_CHECK(c, env.Boot() == param.firstResult);
        CHILD_CHECK(c, env.Trace().empty());
        param.mend(env);
        vyra_boot::SetTimerInitSeam(nullptr);
        CHILD_CHECK(c, env.Boot() == 0);
        std::vector<std::string> started = {"enter svc_a", "report svc_a", "enter svc_b", "report svc_b"};
        CHILD_CHECK(c, env.Trace() == started);
        CHILD_CHECK(c, TaskExists("svc_a") && TaskExists("svc_b"));
        // Now it succeeded: a third call starts nothing.
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, env.Trace() == started);
        return c.failures;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BootRetry,
    ::testing::Values(
        RetryCase{"MissingList", [](const BootEnv &) {}, OS_SYSCTRL_BOOT_ERR_PATH, WriteGoodList},
        RetryCase{"RefusedSignature",
                  [](const BootEnv &env) {
                      signing::WriteBytes(env.ListPath(), kGoodList, sizeof kGoodList - 1);
                  },
                  OS_VERIFY_SIG_ERR_UNSIGNED, WriteGoodList},
        RetryCase{"BadLine",
                  [](const BootEnv &env) { env.WriteSignedList("svc_a boot_svc_fast BootTestFastMain 9 0\n"); },
                  OS_SYSCTRL_ERR_BOOTFILE_READ, WriteGoodList},
        RetryCase{"TimerStartLostARace",
                  [](const BootEnv &env) {
                      WriteGoodList(env);
                      vyra_boot::SetTimerInitSeam(TimerStartLostRace);
                  },
                  OS_SYSCTRL_ERR_TIMER, [](const BootEnv &) {}}),
    [](const ::testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

TEST(BootTimer, StartThatLostARaceFailsTheBootAndIsLogged)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        WriteGoodList(env);
        vyra_boot::SetTimerInitSeam(TimerStartLostRace);
        CHILD_CHECK(c, env.Boot() == OS_SYSCTRL_ERR_TIMER);
        CHILD_CHECK(c, env.LogHas("timer init fail ret = 0x3"));
        CHILD_CHECK(c, env.LogHas("SysctrlInit failed! ret = 0x80010008."));
        // Nothing was set up after the timer manager: no bus under "sysctrl".
        char proc[OS_MSG_NAME_LEN] = {0};
        CHILD_CHECK(c, OsMsgGetProcName(proc, sizeof(proc)) != 0);
        CHILD_CHECK(c, !IsLoaded("boot_svc_fast"));
        return c.failures;
    });
}

TEST(BootStart, FailedStartReportIsLoggedAndTheBootGoesOn)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        env.WriteSignedList("svc_a boot_svc_failed BootTestFailedMain 1 0\n"
                            "svc_b boot_svc_fast BootTestFastMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        std::vector<std::string> expected = {"enter svc_a", "report svc_a", "enter svc_b", "report svc_b"};
        CHILD_CHECK(c, env.Trace() == expected);
        CHILD_CHECK(c, env.LogHas("service svc_a reported a failed start"));
        return c.failures;
    });
}

TEST(BootStart, SecondCallOnlySwitchesRecordingOn)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        env.WriteSignedList("svc_a boot_svc_fast BootTestFastMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, env.LogHas("sysctrl create task: svc_a done"));
        CHILD_CHECK(c, OsSysctrlSystemUninit() == 0);
        OsLogPrintf(OS_LOG_ERROR, "BOOTTEST", "marker while off");
        // Even a call that could not boot returns 0: the boot ran already.
        CHILD_CHECK(c, OsSysctrlSystemBoot(nullptr, 0) == 0);
        CHILD_CHECK(c, env.Boot() == 0);
        OsLogPrintf(OS_LOG_ERROR, "BOOTTEST", "marker after on");
        CHILD_CHECK(c, env.LogHas("marker after on"));
        CHILD_CHECK(c, !env.LogHas("marker while off", 0));
        std::vector<std::string> once = {"enter svc_a", "report svc_a"};
        CHILD_CHECK(c, env.Trace() == once);
        return c.failures;
    });
}

struct RefusedListCase {
    const char *name;
    enum { kTampered, kUnsigned, kOtherKey } how;
    uint32_t expected;
};

void PrintTo(const RefusedListCase &c, std::ostream *os) { *os << c.name; }

class BootRefusedList : public ::testing::TestWithParam<RefusedListCase> {};

TEST_P(BootRefusedList, StartsNothingAndReturnsTheVerifierCode)
{
    RefusedListCase param = GetParam();
    RunInFreshProcess([param] {
        Checks c;
        BootEnv env;
        const std::string list = "svc_a boot_svc_fast BootTestFastMain 1 0\n"
                                 "svc_b boot_svc_slow BootTestSlowMain 1 0\n";
        if (param.how == RefusedListCase::kUnsigned) {
            signing::WriteBytes(env.ListPath(), list.data(), list.size());
        } else if (param.how == RefusedListCase::kOtherKey) {
            signing::Key other = signing::MakeKey(signing::Scheme::kEd25519);
            signing::WriteSigned(other.get(), signing::Scheme::kEd25519, env.ListPath(), list);
        } else {
            env.WriteSignedList(list);
            std::string tampered = list;
            tampered[list.find("0\n")] = '1'; // svc_a's priority
            signing::WriteBytes(env.ListPath(), tampered.data(), tampered.size());
        }
        uint32_t rc = env.Boot();
        CHILD_CHECK(c, rc == param.expected);
        CHILD_CHECK(c, env.LogHas("OsVerifySignature failed."));
        CHILD_CHECK(c, env.LogHas("ParseBootFile failed."));
        CHILD_CHECK(c, !IsLoaded("boot_svc_fast") && !IsLoaded("boot_svc_slow"));
        CHILD_CHECK(c, env.Trace().empty());
        return c.failures;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BootRefusedList,
    ::testing::Values(RefusedListCase{"Tampered", RefusedListCase::kTampered, OS_VERIFY_SIG_ERR_MISMATCH},
                      RefusedListCase{"Unsigned", RefusedListCase::kUnsigned, OS_VERIFY_SIG_ERR_UNSIGNED},
                      RefusedListCase{"OtherKey", RefusedListCase::kOtherKey, OS_VERIFY_SIG_ERR_MISMATCH}),
    [](const ::testing::TestParamInfo<RefusedListCase> &info) { return std::string(info.param.name); });

TEST(BootRefusedSetUp, KeyInTheConfigurationDirectoryGivesOne)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        env.WriteSignedList("svc_a boot_svc_fast BootTestFastMain 1 0\n");
        std::string keyPath = env.Cfg() + "/os/boot_pub.pem";
        signing::WritePublicKey(env.Key(), keyPath);
        setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);
        CHILD_CHECK(c, env.Boot() == OS_SYSCTRL_BOOT_ERR_PATH);
        CHILD_CHECK(c, env.LogHas("OsVerifySignatureInit failed. ret = 0x800a0003."));
        CHILD_CHECK(c, !IsLoaded("boot_svc_fast"));
        CHILD_CHECK(c, env.Trace().empty());
        return c.failures;
    });
}

TEST(BootDeveloperSetting, UnsignedListStartsOnlyWithTheSettingAndSaysSo)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        const std::string list = "svc_a boot_svc_fast BootTestFastMain 1 0\n";
        signing::WriteBytes(env.ListPath(), list.data(), list.size());
        setenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, "1", 1);
        CHILD_CHECK(c, env.Boot() == 0);
        std::vector<std::string> started = {"enter svc_a", "report svc_a"};
        CHILD_CHECK(c, env.Trace() == started);
        CHILD_CHECK(c, env.LogHas("accepted without signature check"));
        return c.failures;
    });
}

TEST(BootBadLine, FailsTheWholeBootButKeepsEarlierLibrariesLoaded)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        env.WriteSignedList("svc_a boot_svc_fast BootTestFastMain 1 0\n"
                            "svc_b ../sysctrl_boot/boot_svc_slow BootTestSlowMain 1 0\n"
                            "svc_c boot_svc_silent BootTestSilentMain 1 0\n");
        CHILD_CHECK(c, env.Boot() == OS_SYSCTRL_ERR_BOOTFILE_READ);
        CHILD_CHECK(c, env.LogHas("SysctrlParseFile failed"));
        CHILD_CHECK(c, IsLoaded("boot_svc_fast"));
        CHILD_CHECK(c, !IsLoaded("boot_svc_slow") && !IsLoaded("boot_svc_silent"));
        CHILD_CHECK(c, env.Trace().empty());
        return c.failures;
    });
}

} // namespace
