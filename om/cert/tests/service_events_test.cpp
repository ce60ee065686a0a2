// The service's messages to itself and the events of key management and device management on the
// real bus and the real timer manager ticked by hand: the keystore start arming the one-time
// deletion of the initial certificates a minute later (its step recorded in the index file), the
// start-up notice sent by whichever of that deletion and key management's start comes second,
// the type-length-value walk of a device-management conversion result bounded by the notice's
// length, and device management's request for an expiry check.
#include <cstring>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_config.h"
#include "cert_frame.h"
#include "cert_index.h"
#include "cert_manager_srv.h"
#include "keym_test_util.h"
#include "timer_seam.h"
#include "vyra_os_timer.h"

#include <tinyxml2.h>

namespace service_events_test {
namespace {

// Fixture for cases that drive "task_main" by posting its messages and then reading the log, the
// timers, the index file and the sent events. The start-up notice state, the timer slots and the
// `CertXml` settings belong to the process and outlast a case, so what one case changes has to be
// put back before the next.
class ServiceEvents : public certsrv::StoreTest {
protected:
    // The notice state is reset at both ends of a case, since a deletion or key management message
    // counted earlier would make the first one here look like the second.
    void SetUp() override
    {
        certsrv::StoreTest::SetUp();
        cert::CertResetStartUpNoticeForTest();
    }
    void TearDown() override
    {
        // These are the slots a handled message may have armed. They go before the base class
        // tears down, so that none fires into the next case; the result is ignored because a case
        // may have armed none.
        for (uint32_t slot : {CERT_TIMER_DEL_INITIAL, CERT_TIMER_ZUL_SWITCH, CERT_TIMER_GLOBAL_SIGN}) {
            (void)cert::CertTimerDelete(slot);
        }
        cert::CertResetStartUpNoticeForTest();
        certsrv::StoreTest::TearDown();
    }
    // A request answered by "task_main" comes back after every message posted there before it.
    static void MainTaskDone()
    {
        // The number returned is of no interest, only the round trip: once the call is back,
        // effects of earlier messages can be checked without sleeping.
        CertFileTypeInfo kind{};
        kind.certFileType = CERT_FILE_TYPE_SERVER;
        kind.platform = 2u;
        (void)VyraOmCertGetCertNum(&kind);
    }
    size_t StartNotices() { return EventsSettled(CERT_EVENT_STARTED).size(); }
};

// Holds the timer manager in manual ticking for one scope. The destructor gives it back its own
// clock even when a failed ASSERT leaves the case early.
class ManualTicks {
public:
    ManualTicks() { vyra_timer::ManagerSetManualTickForTest(true); }
    ~ManualTicks() { vyra_timer::ManagerSetManualTickForTest(false); }
};

// Ticks one at a time, so a timer due part of the way through comes due on its own tick.
void Tick(uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        vyra_timer::ManagerTickOnce();
    }
}

TEST_F(ServiceEvents, KeystoreStartDeletesTheInitialCertificatesAMinuteLater)
{
    cert::CertXml &xml = cert::CertXml::Instance();
    // The step has to start out undone, or the wait for it further down would succeed before any
    // deletion ran.
    ASSERT_EQ(xml.SetDefaultInitStep(cert::kInitStepInitialDeleted, 0u), 0u);
    // Taken before the message arms the timer, so real time adds nothing to the ticks counted
    // below.
    ManualTicks manual;
    // Clears a timer left from before, so that finding the slot in use afterwards shows this
    // message armed it.
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_DEL_INITIAL), 0u);
    ASSERT_EQ(cert::CertPostToMainTask(CERT_MSG_ZK_SRV_STARTED), 0u);
    MainTaskDone();
    EXPECT_TRUE(certsrv::ServerLogged("rcv zk srv started msg"));
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_DEL_INITIAL));
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_ZUL_SWITCH)) << "the shipped switch file is loaded";
    // The deletion is due after 6000 ticks, which makes a tick 10 ms: 5999 ticks are 59.99 s, and
    // the single tick below completes the minute.
    Tick(5999u);
    // Without this round trip the missing log line could just mean that a message posted by the
    // timer was still queued.
    MainTaskDone();
    EXPECT_FALSE(certsrv::ServerLogged("Get serialNums")) << "not before a minute";
    Tick(1u);
    ASSERT_TRUE(keymtest::WaitFor([&] { return xml.IsDefaultInitStepDone(cert::kInitStepInitialDeleted); }, 30000));
    // The list of certificates to delete is empty here, and the step is recorded as done all the
    // same.
    EXPECT_TRUE(certsrv::ServerLogged("Get serialNums:0."));
    // The step is in the index file, read back as a fresh start reads it.
    const std::string index = certsrv::ReadText(cert::CertIndexPath());
    const size_t at = index.find("CertDefaultInitStep");
    ASSERT_NE(at, std::string::npos);
    const size_t open = index.find('>', at);
    // `stoul` stops at the first character that is not a digit, so the closing tag after the
    // number does no harm. The value is a bit mask of steps, hence the test of a single bit rather
    // than of the whole number.
    const uint32_t steps = static_cast<uint32_t>(std::stoul(index.substr(open + 1u)));
    EXPECT_NE(steps & (1u << cert::kInitStepInitialDeleted), 0u);

    // Once done, a later message only empties the list of certificates to delete.
    certsrv::ClearServerLog();
    ASSERT_EQ(cert::CertPostToMainTask(CERT_MSG_DELETE_INITIAL), 0u);
    MainTaskDone();
    EXPECT_TRUE(certsrv::ServerLogged("already delete initial cert"));
}

TEST_F(ServiceEvents, StartUpNoticeFromTheSecondOfDeletionAndKeyManagement)
{
    // `notices[i]` belongs to `messages[i]`, so both lists need the same length. 28 is the
    // deletion message and 11010 the start of key management.
    struct Row {
        const char *what;
        bool storage;
        std::vector<uint32_t> messages;
        std::vector<size_t> notices;  // start-up notices after each message
    };
    // With storage off, 11010 does not count towards the pair: 11010, 28, 11010 give no notice,
    // and it takes the second 28 to send one.
    const std::vector<Row> rows = {
        {"deletion then key management", true, {28u, 11010u, 28u}, {0u, 1u, 1u}},
        {"key management then deletion", true, {11010u, 28u, 11010u}, {0u, 1u, 1u}},
        {"storage off: key management leaves the notice alone", false, {11010u, 28u, 11010u, 28u},
         {0u, 0u, 0u, 1u}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cert::CertResetStartUpNoticeForTest();
        // The switch sits in the process-wide `CertXml`, so each row sets its own value and turns
        // storage on again at its end. The discarded read after it keeps notices of the previous
        // row out of this row's counts.
        cert::CertXml::Instance().SetEnableStorage(row.storage);
        (void)StartNotices();
        for (size_t i = 0; i < row.messages.size(); ++i) {
            certsrv::ClearServerLog();
            ASSERT_EQ(cert::CertPostToMainTask(row.messages[i]), 0u);
            MainTaskDone();
            if (row.messages[i] == 11010u) {
                EXPECT_TRUE(certsrv::ServerLogged("keym inited and register keymId successful"));
            }
            EXPECT_EQ(StartNotices(), row.notices[i]) << "after message " << i;
        }
        cert::CertXml::Instance().SetEnableStorage(true);
    }
}

// Builds entries of a 4-byte type, a 4-byte length, both in host byte order, and the value without
// a terminator. A non-zero `forcedLen` replaces the length written but not the bytes appended,
// which lets an entry claim more than it holds.
std::vector<uint8_t> Tlv(const std::vector<std::pair<uint32_t, std::string>> &entries, uint32_t forcedLen = 0u)
{
    std::vector<uint8_t> out;
    for (const auto &e : entries) {
        const uint32_t len = forcedLen != 0u ? forcedLen : static_cast<uint32_t>(e.second.size());
        const size_t at = out.size();
        out.resize(at + 8u);
        std::memcpy(out.data() + at, &e.first, 4u);
        std::memcpy(out.data() + at + 4u, &len, 4u);
        out.insert(out.end(), e.second.begin(), e.second.end());
    }
    return out;
}

TEST_F(ServiceEvents, TlvWalkIsBoundedByTheNotice)
{
    // 30 bytes: 8 + 3 for the key, then 8 + 11 for the certificate. Asking for type 0 makes the
    // walk step over the key first.
    const std::vector<uint8_t> keyThenCert = Tlv({{1u, "KEY"}, {0u, "CERTIFICATE"}});
    struct Row {
        const char *what;
        std::vector<uint8_t> data;
        uint32_t count;
        // The length told to the parser, which may be shorter than `data`. `value` is compared
        // only where `result` is 0.
        uint32_t dataLen;
        uint32_t type;
        uint32_t result;
        std::string value;
    };
    // The cut row passes 29, one byte less than the second entry needs to end at 30. The count of
    // 5 asks for type 7, which is absent, so the walk must stop at byte 30 instead of reading a
    // third header. A length of 0 fails even for type 1, the very first entry.
    const std::vector<Row> rows = {
        {"type 1 then 0: the certificate", keyThenCert, 2u, static_cast<uint32_t>(keyThenCert.size()), 0u, 0u,
         "CERTIFICATE"},
        {"type 1 then 0: the key", keyThenCert, 2u, static_cast<uint32_t>(keyThenCert.size()), 1u, 0u, "KEY"},
        {"an overlong length", Tlv({{1u, "K"}}, 0x100001u), 1u, 9u, 0u, 1u, ""},
        {"cut short against the notice's length", keyThenCert, 2u, static_cast<uint32_t>(keyThenCert.size() - 1u), 0u,
         1u, ""},
        {"a count beyond the entries", keyThenCert, 5u, static_cast<uint32_t>(keyThenCert.size()), 7u, 1u, ""},
        {"no length known", keyThenCert, 2u, 0u, 1u, 1u, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const uint8_t *out = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(cert::CertParseTlv(row.count, row.data.data(), row.dataLen, row.type, &out, &len), row.result);
        if (row.result == 0u) {
            // Built from pointer and length, because the value is followed directly by the next
            // entry or the end of the buffer.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), len), row.value);
        }
    }
    EXPECT_TRUE(certsrv::ServerLogged("Parse tlv error: overlong vlen:1048577"));
}

TEST_F(ServiceEvents, DeviceManagementAsksForAnExpiryCheck)
{
    certsrv::ClearServerLog();
    cert::CertDevmNotifyCallback(cert::kDevmEventCertCheck, 0u, 0u, nullptr);
    // The callback only posts a message for this event, so the check starts later on "task_main"
    // and has to be waited for.
    EXPECT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("timer cert check start"); }, 30000))
        << "message 23 reached task_main";
    // A conversion result without its entries is handed on as failed.
    cert::CertDevmNotifyCallback(cert::kDevmEventJks2Pem, 7u, 1u, nullptr);
    EXPECT_TRUE(certsrv::ServerLogged("jks2pem error: taskid 7, num of tlv 1"));
}

TEST_F(ServiceEvents, ZulSwitchStopsWithoutADeviceSerialNumber)
{
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_ZUL_SWITCH), 0u);
    // The first call takes the slot; the second finds it in use, logs that and leaves the running
    // timer in place.
    cert::StartZulCertSwitchTimer();
    ASSERT_TRUE(cert::CertTimerExists(CERT_TIMER_ZUL_SWITCH));
    cert::StartZulCertSwitchTimer();
    EXPECT_TRUE(certsrv::ServerLogged("timer 5 exist"));
    EXPECT_TRUE(certsrv::ServerLogged("change zul cert to vc cert timer start up fail"));
    certsrv::ClearServerLog();
    // Posted directly instead of waiting for the timer, so the slot can only have been emptied by
    // the handling of this message.
    ASSERT_EQ(cert::CertPostToMainTask(CERT_MSG_ZUL_CERT_CHANGE), 0u);
    MainTaskDone();
    EXPECT_EQ(certsrv::ServerLoggedCount("no device serial number, zul cert switch stopped"), 1u);
    EXPECT_FALSE(cert::CertTimerExists(CERT_TIMER_ZUL_SWITCH)) << "no retry every two minutes for ever";
}

// What the configuration hook below hands out. The case changes it before posting a message and
// then leaves it alone until `MainTaskDone` returns, because the service reads it while handling
// that message.
std::string g_activeServers;
// Answers for the one key the case is about; any other key, and an empty text, is reported as a
// failed read.
uint32_t ActiveServersRead(const char *key, std::string *value)
{
    if (std::string(key) != CERT_CFG_ACTIVE_SERVERS || g_activeServers.empty()) {
        return 1u;
    }
    *value = g_activeServers;
    return 0u;
}

TEST_F(ServiceEvents, GlobalSignAlarmsSwitchedOff)
{
    certsrv::TestCa nearEnd = certsrv::MakeCaOf("GlobalSign Near", 1, false, 30);
    certsrv::TestCa farEnd = certsrv::MakeCaOf("GlobalSign Far", 2, false, 900);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, certsrv::TextImport(certsrv::PemOf(nearEnd))), 0u);
    ASSERT_EQ(Ca()->ImportCert({1u, 2u}, certsrv::TextImport(certsrv::PemOf(farEnd))), 0u);
    const std::string nearKey = certsrv::CaKeyOf(nearEnd, 1);
    const std::string farKey = certsrv::CaKeyOf(farEnd, 2);
    cert::CertXml &xml = cert::CertXml::Instance();
    tinyxml2::XMLDocument doc;
    // Only the GlobalSign list has names, the two stored certificates and one that was never
    // imported. That third name can never be dealt with, which is why the list is still pending at
    // the end.
    const std::string text = "<CertSwitchConfig><ZULCertAutoSwitch><SwitchToServerCertList/><AlarmOffCACertList/>"
                             "</ZULCertAutoSwitch><GlobalSignCertAutoSwitch><AlarmOffCACertList>"
                             "<CACert name=\"" + nearKey + "\"/><CACert name=\"" + farKey + "\"/>"
                             "<CACert name=\"Not Stored01\"/></AlarmOffCACertList></GlobalSignCertAutoSwitch>"
                             "</CertSwitchConfig>";
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    // Drops the lists loaded earlier, so that only the names above are in play.
    xml.ResetConfiguration();
    ASSERT_EQ(xml.ReadAutoSwitch(doc), 0u);
    cert::CertConfigSetIoForTest(ActiveServersRead, nullptr);
    g_activeServers.clear();
    EXPECT_TRUE(xml.HasPendingGlobalSignCa());

    struct Row {
        const char *what;
        const char *activeServers;  // "": cannot be read
        bool nearAlarm;
        bool farAlarm;
    };
    // The value is a bit mask: "2" is binary 0010 and "8" is 1000, so bit 3 is what marks the
    // cloud platform. The order matters, as alarms are not switched on again between rows: the far
    // certificate must still have its alarm in the first two, so "8" comes last.
    for (const Row &row : {Row{"cloud platform off: only the one near its end", "", false, true},
                           Row{"bit 1 alone is not the cloud platform", "2", false, true},
                           Row{"cloud platform on: every listed one", "8", false, false}}) {
        SCOPED_TRACE(row.what);
        g_activeServers = row.activeServers;
        ASSERT_EQ(cert::CertPostToMainTask(CERT_MSG_CLOSE_GLOBAL_SIGN), 0u);
        MainTaskDone();
        cert::CertificateInfo rec;
        ASSERT_EQ(Ca()->GetCaCertInfo(nearKey, 0u, &rec), 0u);
        EXPECT_EQ(rec.alarm, row.nearAlarm);
        ASSERT_EQ(Ca()->GetCaCertInfo(farKey, 0u, &rec), 0u);
        EXPECT_EQ(rec.alarm, row.farAlarm);
    }
    EXPECT_TRUE(xml.HasPendingGlobalSignCa()) << "the unstored name stays pending";
    const std::string index = certsrv::ReadText(cert::CertIndexPath());
    EXPECT_NE(index.find(nearKey), std::string::npos);

    // Back to what the service read at start.
    cert::CertConfigSetIoForTest(nullptr, nullptr);
    xml.ResetConfiguration();
    (void)cert::CertCapabilityInit();
    (void)cert::AutoSwitchXmlInit();
    (void)cert::CertConfigXmlInit();
    // Set after the capability file has been read again, since that reading would otherwise decide
    // both switches.
    xml.SetEnableTEE(false);
    xml.SetEnableZk(false);
}

}  // namespace
}  // namespace service_events_test
