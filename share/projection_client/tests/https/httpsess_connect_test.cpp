// The connect request through the exported API against the simulated device: the events of a
// connect that comes up, the device's refusals, a connect while another is under way, a wrong
// password, a refused certificate, and the choice among several addresses.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ctrl_channel.h"
#include "https_session.h"
#include "projection_env.h"
#include "room_peer.h"

namespace {

using projtest::Event;
using projtest::EventsWithId;
using projtest::WaitFor;
using projtest::WaitForEvents;
using roompeer::HttpAnswer;
using roompeer::RoomPeer;
using roompeer::RoomPeerOptions;

// Runs CorvalinkConnect end to end against a RoomPeer owned by the fixture. StartPeer must come
// before Connect, because it hands the client the CA folder of the started peer. Connect returning
// 0 only means the request was taken: the outcome arrives later as events, so the tests wait for
// an event before they read results, statuses or the requests the peer recorded. TearDown
// disconnects and drains the notifications while the peer is still up, and stops the peer last.
class ConnectRequest : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        // Writing to a socket the other end has closed raises SIGPIPE, which by default ends the
        // process; ignored, the write just fails.
        std::signal(SIGPIPE, SIG_IGN);
        EngineTest::SetUp();
        ProjectionHttpsSeamHoldTimers(true);
        ProjectionClientCtrlSeamHoldTimers(true);
        projtest::ExpectDataLen(CORVALINK_ON_CONNECTED, sizeof(DeviceInfo));
        projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, PROJECTION_CERT_ISSUER_LEN);
    }
    void TearDown() override
    {
        // The log is printed before the disconnect, so its last lines belong to the failure and
        // not to the teardown.
        if (HasFailure()) {
            for (const projtest::Line &l : projtest::Lines()) {
                std::fprintf(stderr, "  log[%u] %s\n", l.level, l.text.c_str());
            }
        }
        (void)CorvalinkDisconnect();
        projtest::NotifyBarrier();
        EngineTest::TearDown();
        ProjectionHttpsSeamHoldTimers(false);
        // A refused certificate is remembered as the one shown to the user; forgetting it keeps a
        // later test from starting with that pin.
        ProjectionHttpsSeamForgetShownCert();
        peer_.Stop();
    }
    void StartPeer(const RoomPeerOptions &options = RoomPeerOptions())
    {
        ASSERT_TRUE(peer_.Start(options));
        CorvalinkTlsSettings tls;
        // The zeroed struct supplies the final NUL, since strncpy stops one byte short of the
        // field and does not terminate a path that fills it.
        std::memset(&tls, 0, sizeof(tls));
        std::strncpy(tls.caDir, peer_.CaDir().c_str(), sizeof(tls.caDir) - 1);
        tls.verifyMode = 1u;
        ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
    }
    // The address table has CORVALINK_MAX_DEV_ADDR rows and the loop does not check the count, so
    // callers must pass no more than that. Rows and password are zeroed first, and copying one
    // byte less than their size keeps them terminated.
    uint32_t Connect(const std::vector<std::string> &addrs, const std::string &password)
    {
        char list[CORVALINK_MAX_DEV_ADDR][CORVALINK_ADDR_TEXT_LEN] = {};
        for (size_t i = 0; i < addrs.size(); ++i) {
            std::strncpy(list[i], addrs[i].c_str(), CORVALINK_ADDR_TEXT_LEN - 1);
        }
        char pw[CORVALINK_PASSWORD_LEN] = {};
        std::strncpy(pw, password.c_str(), sizeof(pw) - 1);
        return CorvalinkConnect(0u, static_cast<uint32_t>(addrs.size()), list, pw);
    }
    // The error events (event 0) that arrived, as their first parameter.
    std::vector<uint32_t> Errors()
    {
        std::vector<uint32_t> out;
        for (const Event &e : EventsWithId(CORVALINK_ON_ERROR_NOTIFY)) {
            out.push_back(e.p1);
        }
        return out;
    }
    RoomPeer peer_;
};

TEST_F(ConnectRequest, ConnectComesUpWithItsEvents)
{
    StartPeer();
    ASSERT_EQ(Connect({peer_.Address()}, peer_.Password()), 0u);
    // Event 306 carries the session result in its first parameter: 0 here, the refusal's code in
    // the next test.
    ASSERT_TRUE(WaitForEvents(306, 1, 15000));
    EXPECT_EQ(EventsWithId(306)[0].p1, 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, 15000));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, 1));
    const Event connected = EventsWithId(CORVALINK_ON_CONNECTED)[0];
    // The size is asserted before the memcpy, which reads a whole DeviceInfo from the event's
    // bytes.
    ASSERT_EQ(connected.data.size(), sizeof(DeviceInfo));
    DeviceInfo info;
    std::memcpy(&info, connected.data.data(), sizeof(info));
    EXPECT_EQ(std::string(info.address), peer_.Address());
    EXPECT_STREQ(info.siteName, "Room 7");
    EXPECT_EQ(info.supportRemote, 1u);
    EXPECT_EQ(info.terminalType, 0u);
    auto hello = peer_.NextClientMsg(20000, 5000);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->transmitIdOk);
    EXPECT_TRUE(peer_.WaitClientMsgs(20003, 1, 5000));  // the first heartbeat at once
    EXPECT_TRUE(WaitFor([] { return ProjectionClientGetAirStatus() == PROJECTION_C_STATUS_CONNECT; }));
    EXPECT_EQ(ProjectionClientGetHttpsStatus(), HTTPS_STATUS_VERIFY);
    // An empty list proves something only once pending notifications are delivered, hence the
    // barrier before the check.
    projtest::NotifyBarrier();
    EXPECT_TRUE(Errors().empty());
}

// One refusal in its three forms: the id the device sends, the result in event 306 and the code in
// the error event. The row {0, 13, 21} means that device id 0 arrives as 306 with 13 and as error
// 21.
struct RefusalCase {
    uint32_t exceptionId;
    uint32_t sessionResult;
    uint32_t appError;
};

TEST_F(ConnectRequest, DeviceRefusalsReachTheApplication)
{
    StartPeer();
    const RefusalCase cases[] = {{4, 4, 19}, {1, 6, 20}, {0, 13, 21}, {14, 14, 18}};
    for (const RefusalCase &rc : cases) {
        SCOPED_TRACE(rc.exceptionId);
        // All cases share one peer and one event list; without clearing, the previous case's error
        // would satisfy the next wait at once.
        projtest::ClearEvents();
        peer_.SetHttpAnswer(roompeer::kActionSession, HttpAnswer::Ok(RoomPeer::SessionRefusal(rc.exceptionId)));
        ASSERT_EQ(Connect({peer_.Address()}, peer_.Password()), 0u);
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1, 15000));
        EXPECT_EQ(Errors(), std::vector<uint32_t>{rc.appError});
        // There is no wait for 306, so it has to arrive before the error event.
        ASSERT_EQ(EventsWithId(306).size(), 1u);
        EXPECT_EQ(EventsWithId(306)[0].p1, rc.sessionResult);
        // The failed connect closes the session: the next one may start.
        EXPECT_TRUE(WaitFor([] { return ProjectionClientGetHttpsStatus() == HTTPS_STATUS_FREE; }));
    }
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
}

TEST_F(ConnectRequest, ConnectWhileBusyIsRefusedAndLeavesTheSession)
{
    StartPeer();
    const uint32_t states[][2] = {{HTTPS_STATUS_CONNECTING, 13u}, {HTTPS_STATUS_VERIFYING, 14u},
                                  {HTTPS_STATUS_VERIFY, 14u}};
    for (const auto &st : states) {
        SCOPED_TRACE(st[0]);
        projtest::ClearEvents();
        // The status is forced and no session exists behind it. Connect still returns 0 and the
        // refusal comes as an error event: 13 while connecting, 14 while verifying or verified.
        ProjectionClientSetHttpsStatus(st[0]);
        ASSERT_EQ(Connect({peer_.Address()}, peer_.Password()), 0u);
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1, 15000));
        EXPECT_EQ(Errors(), std::vector<uint32_t>{st[1]});
        projtest::NotifyBarrier();
        EXPECT_EQ(ProjectionClientGetHttpsStatus(), st[0]);  // the running session is untouched
        EXPECT_TRUE(EventsWithId(306).empty());
    }
    // The forced status is taken back so that the teardown does not start from a session that was
    // never opened.
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_FREE);
    EXPECT_TRUE(peer_.HttpRequests().empty());
}

TEST_F(ConnectRequest, WrongPasswordGivesSixteenAndCloses)
{
    StartPeer();
    ASSERT_EQ(Connect({peer_.Address()}, "not-the-password"), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1, 15000));
    EXPECT_EQ(Errors(), std::vector<uint32_t>{16u});
    EXPECT_TRUE(WaitFor([] { return ProjectionClientGetHttpsStatus() == HTTPS_STATUS_FREE; }));
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
    // The device heard the password once, as JSON.
    const auto certs = peer_.HttpRequests(roompeer::kActionCertificate);
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(certs[0].body, "{\"password\":\"not-the-password\"}");
}

TEST_F(ConnectRequest, RefusedCertificateIsReportedOnce)
{
    RoomPeerOptions options;
    options.httpsCert = roompeer::CertKind::kOtherCa;
    StartPeer(options);
    ASSERT_EQ(Connect({peer_.Address()}, peer_.Password()), 0u);
    ASSERT_TRUE(WaitForEvents(306, 1, 15000));
    // The barrier gives a second error the chance to arrive before the list is compared as a
    // whole.
    projtest::NotifyBarrier();
    // Event 0 with 17 and the record; no second error for the failed session request.
    EXPECT_EQ(Errors(), std::vector<uint32_t>{17u});
    EXPECT_EQ(EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0].data.size(), PROJECTION_CERT_ISSUER_LEN);
    // The refusal falls before the session request is sent, so the peer has no request on record.
    EXPECT_TRUE(peer_.HttpRequests().empty());
}

TEST_F(ConnectRequest, FourthOfEightAddressesIsChosen)
{
    StartPeer();
    // Loopback addresses outside the peers' 127.0.0.N range: nobody listens there.
    std::vector<std::string> addrs = {"127.77.0.1", "127.77.0.2", "127.77.0.3", peer_.Address(),
                                      "127.77.0.5", "127.77.0.6", "127.77.0.7", "127.77.0.8"};
    ASSERT_EQ(Connect(addrs, peer_.Password()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, 20000));
    DeviceInfo info;
    std::memcpy(&info, EventsWithId(CORVALINK_ON_CONNECTED)[0].data.data(), sizeof(info));
    // The reported address is that of the entry that answered, index 3 of the table, and not the
    // first one given.
    EXPECT_EQ(std::string(info.address), peer_.Address());
}

}  // namespace
