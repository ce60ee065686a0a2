// Keeping the channel alive: heartbeats that go unanswered, a device that drops the channel, the
// tries on the same address with the device's 22000 ending them, the give-up when the tries are
// used up, and the RTCP watch of the heartbeat tick. The 10 s tick and the 2 s reconnect wait
// are run through the timer seams.
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <cerrno>
#include <string>
#include <vector>

#include "ctrlconn_fixture.h"

namespace ctrlconntest {
namespace {

using projtest::EventsWithId;
using projtest::SawLine;
using projtest::WaitFor;
using projtest::WaitForEvents;

class Reconnect : public CtrlConnTest {
protected:
    // Ends the device's side of the channel (a TLS close, or a TCP reset). The tries that follow
    // are counted from here: a second loss in one case starts its tries at 1 again, on top of the
    // connections and logins the device has already seen.
    void DropChannel(bool reset = false)
    {
        triesFromConnections_ = device_->connections() - 1;
        triesFromLogins_ = device_->MessagesWithId(20000).size() - 1u;
        if (reset) {
            device_->Reset();
        } else {
            device_->Drop();
        }
    }

    // Waits until try n has been made: its connection is up at the device and it waits for 22000.
    void ExpectTry(uint32_t n)
    {
        ASSERT_TRUE(device_->WaitForConnections(triesFromConnections_ + int(n) + 1)) << "try " << n;
        ASSERT_TRUE(device_->WaitForMessages(20000, triesFromLogins_ + n + 1)) << "try " << n;
        ASSERT_TRUE(WaitFor([&] { return m_->reconnectCount.load() == n && m_->bWaitReconnectAck.load() == 1u; }))
            << "try " << n << " count " << m_->reconnectCount.load();
        EXPECT_TRUE(ProjectionClientCtrlSeamReconnectTimerExists());
    }

private:
    int triesFromConnections_ = 0;
    size_t triesFromLogins_ = 0;
};

TEST_F(Reconnect, FiveUnansweredHeartbeatsAskForAReconnectWithLimitThree)
{
    device_->SetAnswerHeartbeat(false);
    Connect();  // the first 20003 goes out at the start
    for (uint32_t tick = 1; tick <= 4; ++tick) {
        ProjectionClientCtrlSeamHeartbeatTick();
        EXPECT_EQ(m_->heartMissCount.load(), tick);
        ASSERT_TRUE(device_->WaitForMessages(20003, tick + 1u));
    }
    EXPECT_EQ(device_->connections(), 1);
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_TRUE(SawLine("Reconnection not receive the response of heart beat 5 times!"));
    EXPECT_EQ(m_->reconnectLimit.load(), 3u);
    // The fifth tick sends nothing; the dispatcher makes the first try on a new connection.
    ExpectTry(1u);
    EXPECT_TRUE(device_->WaitForMessages(20003, 6));  // five on the old channel, one on the new
    EXPECT_EQ(device_->MessagesWithId(20003).size(), 6u);
}

TEST_F(Reconnect, AnsweredHeartbeatsKeepTheChannel)
{
    Connect();
    for (int tick = 0; tick < 6; ++tick) {
        ASSERT_TRUE(WaitFor([&] { return m_->heartAcked.load() == 1u; })) << tick;
        ProjectionClientCtrlSeamHeartbeatTick();
        EXPECT_EQ(m_->heartMissCount.load(), 0u);
    }
    EXPECT_EQ(m_->reconnectCount.load(), 0u);
    EXPECT_EQ(device_->connections(), 1);
    EXPECT_TRUE(device_->WaitForMessages(20003, 7));
}

TEST_F(Reconnect, TickWithoutChannelOnlyWarns)
{
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_TRUE(SawLine("The server is not connected, AirStatus:0"));
    EXPECT_EQ(m_->heartMissCount.load(), 0u);
}

TEST_F(Reconnect, DroppedChannelIsTriedAgainAndTheDevicesAnswerEndsIt)
{
    Connect();
    DropChannel();
    ExpectTry(1u);
    EXPECT_EQ(m_->reconnectLimit.load(), CTRL_RECONNECT_LIMIT_LOSS);
    EXPECT_EQ(m_->savedAirStatus.load(), PROJECTION_C_STATUS_CONNECT);
    EXPECT_TRUE(ProjectionClientIsReconnecting());
    // The new channel started its heartbeat.
    EXPECT_TRUE(device_->WaitForMessages(20003, 2));

    ASSERT_TRUE(device_->Send(ctrltest::Frame(ctrltest::CompactMsg(22000, 0, 0))));
    EXPECT_TRUE(WaitFor([&] { return m_->reconnectCount.load() == 0u; }));
    EXPECT_EQ(m_->bWaitReconnectAck.load(), 0u);
    EXPECT_FALSE(ProjectionClientCtrlSeamReconnectTimerExists());
    EXPECT_FALSE(ProjectionClientIsReconnecting());
    EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_CONNECT);
    EXPECT_TRUE(SawLine("recv server connect ack"));
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_SHARE_STATUS).empty());
}

// The application hears of the reconnect from the first try that went unanswered (its 2 s ran
// out) with the number of such tries, and hears that it ended once the device answers a later
// try; a first try answered at once is not reported at all.
TEST_F(Reconnect, UnansweredTriesAreReportedAndSoIsTheAnswerAfterThem)
{
    Connect();
    DropChannel();
    ExpectTry(1u);
    ASSERT_TRUE(device_->Send(ctrltest::Frame(ctrltest::CompactMsg(22000, 0, 0))));
    ASSERT_TRUE(WaitFor([&] { return m_->reconnectCount.load() == 0u; }));
    projtest::NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_CONNECTION_RETRY).empty()) << "an answered first try was reported";

    DropChannel();
    ExpectTry(1u);
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTION_RETRY, 1));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_CONNECTION_RETRY)[0].p1, 1u);
    ExpectTry(2u);
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTION_RETRY, 2));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_CONNECTION_RETRY)[1].p1, 2u);
    ExpectTry(3u);
    ASSERT_TRUE(device_->Send(ctrltest::Frame(ctrltest::CompactMsg(22000, 0, 0))));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTION_RETRY, 3));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_CONNECTION_RETRY)[2].p1, 0u);
    EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_CONNECT);
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_SHARE_STATUS).empty()) << "the session was given up";
}

TEST_F(Reconnect, ResetConnectionIsALossToo)
{
    Connect();
    DropChannel(true);
    ExpectTry(1u);
    EXPECT_EQ(m_->reconnectLimit.load(), CTRL_RECONNECT_LIMIT_LOSS);
    // The reset shows as such, or (when it finds the stream already ended) as a closed one.
    EXPECT_TRUE(SawLine("SockErr=" + std::to_string(ECONNRESET)) || SawLine("SsL Zero return"));
}

// A device that takes nothing more: the writer waits for the socket (no spinning) within its
// budget, then gives the channel up for a reconnect rather than send half a frame.
TEST_F(Reconnect, WriteThatCannotCompleteAsksForAReconnect)
{
    Connect();
    ProjectionClientCtrlSeamSetWriteBudget(300u);
    device_->Stall(true);
    const std::vector<uint8_t> big(8u << 20, 'x');
    EXPECT_EQ(ProjectionClientSentTlsCtrlMessage(30006, 0, uint32_t(big.size()), big.data()), CTRL_SEND_OK);
    EXPECT_TRUE(SawLine("Reconnection SSL_write failed SslErr=" + std::to_string(SSL_ERROR_WANT_WRITE) +
                        " SockErr=" + std::to_string(ETIMEDOUT)));
    device_->Stall(false);
    ExpectTry(1u);
    EXPECT_EQ(m_->reconnectLimit.load(), CTRL_RECONNECT_LIMIT_LOSS);
    ProjectionClientCtrlSeamSetWriteBudget(0u);
}

// A device that stops reading must not hold the heartbeat: the tick runs on the thread every
// timer of the process shares, so while another frame is stuck going out (the channel held by a
// writer waiting for the socket) it leaves the heartbeat unsent, counted as unanswered, instead of
// waiting behind it.
TEST_F(Reconnect, HeartbeatNeverWaitsForAStuckWriter)
{
    Connect();
    // The answer to the first heartbeat is in before the writer is stuck: none can come later.
    ASSERT_TRUE(WaitFor([&] { return m_->heartAcked.load() == 1u; }));
    std::atomic<bool> ticked{false};
    std::thread tick;
    bool returned = false;
    {
        std::unique_lock<std::mutex> stuckWriter(ProjectionClientCtrlChannelLock());
        tick = std::thread([&ticked] {
            ProjectionClientCtrlSeamHeartbeatTick();
            ticked = true;
        });
        returned = WaitFor([&ticked] { return ticked.load(); }, 20000);
    }
    tick.join();
    EXPECT_TRUE(returned) << "the heartbeat waited for the writer";
    EXPECT_TRUE(SawLine("heart beat not sent: the control channel takes nothing now"));
    EXPECT_EQ(m_->heartAcked.load(), 0u);
    // With the channel free again the next tick sends.
    const size_t before = device_->MessagesWithId(20003).size();
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_TRUE(device_->WaitForMessages(20003, before + 1u));
}

// Whether a reconnect was still counting when the application was told that the session was given
// up (-1 before that report): an application that asks at once, or asks to play, must not be
// told that the library is still reconnecting.
std::atomic<int> g_reconnectingAtGiveUp{-1};

void WatchGiveUpReport(uint32_t id, uint32_t p1, uint32_t p2)
{
    if (id == CORVALINK_ON_SHARE_STATUS && p1 == 3u && p2 == 2u) {
        g_reconnectingAtGiveUp.store(ProjectionClientIsReconnecting() ? 1 : 0);
    }
}

TEST_F(Reconnect, WithoutTheDevicesAnswerTheTriesRunOutAndTheSessionCloses)
{
    g_reconnectingAtGiveUp.store(-1);
    projtest::SetEventWatch(WatchGiveUpReport);
    Connect();
    DropChannel();
    ExpectTry(1u);
    for (uint32_t n = 2; n <= CTRL_RECONNECT_LIMIT_LOSS; ++n) {
        ProjectionClientCtrlSeamReconnectExpiry();
        ExpectTry(n);
    }
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_SHARE_STATUS).empty());
    // After the last try's wait the session is given up.
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    const auto share = EventsWithId(CORVALINK_ON_SHARE_STATUS);
    EXPECT_EQ(share[0].p1, 3u);
    EXPECT_EQ(share[0].p2, 2u);
    EXPECT_EQ(g_reconnectingAtGiveUp.load(), 0);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS, 1));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS)[0].p1, 1u);
    EXPECT_TRUE(device_->WaitForDisconnect());
    projtest::NotifyBarrier();
    EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_FREE);
    EXPECT_EQ(ServStatus(), 3u);
    EXPECT_EQ(ProjectionClientGetHttpsStatus(), HTTPS_STATUS_FREE);
    EXPECT_EQ(m_->ctrlSocket, -1);
    EXPECT_FALSE(ProjectionClientCtrlSeamKeepAliveExists());
    EXPECT_FALSE(ProjectionClientIsReconnecting());
    EXPECT_EQ(device_->connections(), int(CTRL_RECONNECT_LIMIT_LOSS) + 1);
    EXPECT_TRUE(SawLine("close connect: AirStatus[4], reConnectCnt[6]"));
}

// A device reached by projection code is looked up again instead of reconnected on its address:
// the session is closed, each try goes through the code path, and after ten the session is
// given up (without the BYOM steps of the address reconnect).
TEST_F(Reconnect, DeviceReachedByCodeIsReachedAgainByCodeUpToTenTimes)
{
    h_->terminalType.store(5u);
    Connect();
    EXPECT_EQ(m_->reconnectByCode.load(), 1u);
    DropChannel();
    ASSERT_TRUE(WaitFor([&] { return m_->reconnectCount.load() == 1u; }));
    EXPECT_TRUE(SawLine("Reconnect by projection code."));
    EXPECT_TRUE(device_->WaitForDisconnect());
    EXPECT_TRUE(WaitFor([] { return GetAirStatus() == PROJECTION_C_STATUS_FREE; }));
    for (uint32_t n = 2; n <= CTRL_CODE_RECONNECT_LIMIT; ++n) {
        ASSERT_TRUE(WaitFor([] { return ProjectionClientCtrlSeamReconnectTimerExists(); })) << n;
        ProjectionClientCtrlSeamReconnectExpiry();
        ASSERT_TRUE(WaitFor([&] { return m_->reconnectCount.load() == n; })) << n;
    }
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_SHARE_STATUS).empty());
    ASSERT_TRUE(WaitFor([] { return ProjectionClientCtrlSeamReconnectTimerExists(); }));
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_SHARE_STATUS)[0].p2, 2u);
    EXPECT_TRUE(SawLine("uReConnectCnt[10]"));
    projtest::NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS).empty());
    EXPECT_EQ(device_->connections(), 1);  // never on the old address again
}

TEST_F(Reconnect, ALimitOfZeroMeansFourTries)
{
    Connect();
    ProjectionClientRequestReconnect(0u);
    ExpectTry(1u);
    EXPECT_EQ(m_->reconnectLimit.load(), CTRL_RECONNECT_LIMIT_DEFAULT);
    for (uint32_t n = 2; n <= CTRL_RECONNECT_LIMIT_DEFAULT; ++n) {
        ProjectionClientCtrlSeamReconnectExpiry();
        ExpectTry(n);
    }
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    EXPECT_EQ(device_->connections(), int(CTRL_RECONNECT_LIMIT_DEFAULT) + 1);
}

TEST_F(Reconnect, AQuitCancelsThePendingRequest)
{
    Connect();
    m_->sessionWanted.store(0u);
    ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
    EXPECT_EQ(m_->sessionWanted.load(), 1u);  // only this one request is cancelled
    projtest::NotifyBarrier();
    EXPECT_FALSE(WaitFor([&] { return device_->connections() > 1; }, 300));
    EXPECT_EQ(m_->bWaitReconnectAck.load(), 0u);
}

TEST_F(Reconnect, NoTryWhileFree)
{
    Connect();
    SetAirStatus(PROJECTION_C_STATUS_FREE);
    ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
    EXPECT_TRUE(WaitFor([&] { return SawLine("AirStatus is free"); }));
    EXPECT_EQ(device_->connections(), 1);
}

// While sharing with the RTCP watch on, the try limit does not end the session; the RTCP-lost
// flag does.
TEST_F(Reconnect, RtcpWatchDecidesTheGiveUpWhileSharing)
{
    Connect();
    m_->supportRTPPriority.store(1u);
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    ProjectionClientRequestReconnect(1u);
    ExpectTry(1u);
    ProjectionClientCtrlSeamReconnectExpiry();
    ExpectTry(2u);  // past the limit of 1
    m_->rtcpLost.store(1u);
    ProjectionClientCtrlSeamReconnectExpiry();
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    EXPECT_TRUE(device_->WaitForDisconnect());
    EXPECT_TRUE(WaitFor([] { return GetAirStatus() == PROJECTION_C_STATUS_FREE; }));
}

}  // namespace
}  // namespace ctrlconntest
