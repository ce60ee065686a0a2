// The service's timer slots on the process's real timer manager, ticked by hand: the slot rules,
// the one-shot system-state check three seconds after the store came up (message 39 on
// "task_main", system state 9 asked only while no certificate is stored), and the keystore poll
// that holds the stored certificates back until the keystore runs (message 25 then loads them
// and ends the poll).
#include <cstring>
#include <string>

#include "cert_frame.h"
#include "cert_request_fixture.h"
#include "cert_xml.h"
#include "keym_test_util.h"
#include "timer_seam.h"
#include "vyra_os_timer.h"

namespace srv_timers_test {
namespace {

using certsrv::TestCa;
using certsrv::TestLeaf;

// Ticks by hand for as long as the object lives.
class ManualTicks {
public:
    ManualTicks() { vyra_timer::ManagerSetManualTickForTest(true); }
    ~ManualTicks() { vyra_timer::ManagerSetManualTickForTest(false); }
};

void Tick(uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        vyra_timer::ManagerTickOnce();
    }
}

int32_t Nothing(OsTmrInfo *)
{
    return 0;
}

std::atomic<bool> g_zkDown{true};
bool ZkDown()
{
    return g_zkDown.load();
}

class SrvTimers : public certsrv::RequestTest {
protected:
    void SetUp() override
    {
        certsrv::RequestTest::SetUp();
        // The service started the manager with its 10 ms tick: a second is 100 ticks.
        ASSERT_EQ(vyra_timer::ManagerPeriodMsForTest(), 10u);
        // The expiry checks the service armed at start would count among this test's timers.
        for (uint32_t slot : {1u, 2u, 4u, 5u, 6u}) {
            ASSERT_EQ(cert::CertTimerDelete(slot), 0u);
        }
    }
    void TearDown() override
    {
        cert::CertXml::Instance().SetEnable3CameraCert(false);
        cert::CertXml::Instance().SetEnableZk(false);
        cert::CertSetZkSrvNotStartedForTest(nullptr);
        EXPECT_EQ(cert::CertTimerDelete(CERT_TIMER_SYS_STATE), 0u);
        EXPECT_EQ(cert::CertTimerDelete(CERT_TIMER_ZK_CHECK), 0u);
        certsrv::RequestTest::TearDown();
    }
};

TEST_F(SrvTimers, SlotRules)
{
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.callback = Nothing;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    EXPECT_EQ(cert::CertTimerCreate(8u, &info, true), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("Create timer fail! error:timerIdx = 8."));
    EXPECT_EQ(cert::CertTimerDelete(8u), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("Del timer fail! error:timerIdx = 8."));
    ASSERT_EQ(cert::CertTimerCreate(CERT_TIMER_ZK_CHECK, &info, true), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("OsTmrCreate timer success, timerId: 3"));
    EXPECT_EQ(cert::CertTimerCreate(CERT_TIMER_ZK_CHECK, &info, true), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("timer 3 exist"));
    EXPECT_EQ(cert::CertTimerDelete(CERT_TIMER_ZK_CHECK), 0u);
    EXPECT_FALSE(cert::CertTimerExists(CERT_TIMER_ZK_CHECK));
    EXPECT_EQ(cert::CertTimerDelete(CERT_TIMER_ZK_CHECK), 0u) << "an empty slot deletes fine";
    // A period the manager cannot count is refused rather than cut short; zero too.
    info.interval10Ms = 50000000u;
    EXPECT_EQ(cert::CertTimerCreate(CERT_TIMER_ZK_CHECK, &info, false), 1u);
    info.interval10Ms = 0u;
    EXPECT_EQ(cert::CertTimerCreate(CERT_TIMER_ZK_CHECK, &info, false), 1u);
    EXPECT_FALSE(cert::CertTimerExists(CERT_TIMER_ZK_CHECK));
}

TEST_F(SrvTimers, SystemStateIsCheckedOnceThreeSecondsAfterStart)
{
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    // Without the camera certificates the check is not armed at all.
    srv->StartSysStateTimer();
    EXPECT_FALSE(cert::CertTimerExists(CERT_TIMER_SYS_STATE));

    cert::CertXml::Instance().SetEnable3CameraCert(true);
    ManualTicks manual;
    // Other services of the process keep timers of their own on the same manager: what counts
    // is the service's callback (its log line), once every dispatched callback was taken.
    auto drained = [] {
        return keymtest::WaitFor(
            [] {
                return vyra_timer::ManagerPendingCountForTest() == 0u &&
                       vyra_timer::ManagerPopCountForTest() == vyra_timer::ManagerPushCountForTest();
            },
            30000);
    };
    const char kFired[] = "notify main thread to init zk cert start";
    srv->StartSysStateTimer();
    EXPECT_TRUE(certsrv::ServerLogged("set sys state timer start up succ"));
    Tick(299u);
    ASSERT_TRUE(drained());
    EXPECT_EQ(certsrv::ServerLoggedCount(kFired), 0u) << "not before three seconds";
    Tick(1u);
    ASSERT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("current srv cert num is zero!"); }, 30000));
    EXPECT_EQ(certsrv::ServerLoggedCount("MsgProcessSetSysState start!"), 1u);
    Tick(600u);
    ASSERT_TRUE(drained());
    EXPECT_EQ(certsrv::ServerLoggedCount(kFired), 1u) << "it fires once";

    // With a certificate stored the check finds it and asks for no state.
    TestCa ca = certsrv::MakeTestCa("rsa", "Timer CA");
    TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca, "timer-leaf", 0x51);
    ASSERT_EQ(certsrv::ClientImport(leaf, {0x105}), 0u);
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_SYS_STATE), 0u);
    srv->StartSysStateTimer();
    Tick(300u);
    ASSERT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLoggedCount("MsgProcessSetSysState start!") == 2u; },
                                  30000));
    // The count check ran on "task_main" behind the log line; one more round trip there (a
    // count request) orders this test after it.
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_SERVER;
    kind.platform = 2u;
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), 1u);
    EXPECT_EQ(certsrv::ServerLoggedCount("current srv cert num is zero!"), 1u);
}

TEST_F(SrvTimers, KeystorePollHoldsTheCertificatesBackUntilTheKeystoreRuns)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Poll CA");
    TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca, "poll-leaf", 0x61);
    ASSERT_EQ(certsrv::ClientImport(leaf, {0x105}), 0u);
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    srv->ClearForTest();

    cert::CertXml::Instance().SetEnableZk(true);
    g_zkDown = true;
    cert::CertSetZkSrvNotStartedForTest(ZkDown);
    ManualTicks manual;
    ASSERT_EQ(srv->Init(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("QVKeystoreService not started, non-block waiting"));
    EXPECT_TRUE(certsrv::ServerLogged("zk srv status check timer start up succ"));
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_ZK_CHECK));
    EXPECT_FALSE(srv->ZkStarted());
    EXPECT_EQ(srv->HolderOf(0x105), "") << "nothing loaded while the keystore is down";

    Tick(100u);
    ASSERT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("QVKeystoreService not started, waiting"); },
                                  30000));
    g_zkDown = false;
    Tick(100u);
    // The keystore default certificate cannot be made here: its step, late in the load, fails and
    // stays pending.
    ASSERT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("init default srv cert fail"); }, 30000));
    EXPECT_EQ(srv->HolderOf(0x105), leaf.mapKey);
    EXPECT_TRUE(certsrv::ServerLogged("notify main thread to init zk cert start"));
    EXPECT_TRUE(certsrv::ServerLogged("rcv zk srv started msg"));
    EXPECT_TRUE(srv->ZkStarted());
    EXPECT_FALSE(cert::CertTimerExists(CERT_TIMER_ZK_CHECK)) << "the poll ends with the load";
}

}  // namespace
}  // namespace srv_timers_test
