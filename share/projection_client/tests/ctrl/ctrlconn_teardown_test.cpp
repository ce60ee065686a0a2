// The end of a session: the application's disconnect with and without an HTTPS session, the
// device's quit 21005 (closed on the dispatcher, never on the reader), and close connect's way
// through the projection states.
#include <pthread.h>

#include <mutex>
#include <string>

#include "ctrlconn_fixture.h"

namespace ctrlconntest {
namespace {

using projtest::DataText;
using projtest::EventsWithId;
using projtest::SawLine;
using projtest::WaitFor;
using projtest::WaitForEvents;

class Teardown : public CtrlConnTest {};

TEST_F(Teardown, DisconnectWithoutSessionSendsNothingAndReportsTheDisconnect)
{
    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1));
    const auto disc = EventsWithId(CORVALINK_ON_DISCONNECT_RESULT);
    EXPECT_EQ(disc[0].p1, 0u);
    EXPECT_TRUE(SawLine("Not in connection!"));
    EXPECT_FALSE(SawLine("close connect enter"));
    EXPECT_EQ(device_->connections(), 0);
    // The application is told that the cast-client list is empty.
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CAST_CLIENT_LIST, 1));
    EXPECT_NE(DataText(EventsWithId(CORVALINK_ON_CAST_CLIENT_LIST)[0]).find("\"count\" : 0"), std::string::npos);
    EXPECT_EQ(ServStatus(), 3u);
}

TEST_F(Teardown, DisconnectQuitsTheDeviceAndClosesTheSession)
{
    Connect();
    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(device_->WaitForMessages(20001, 1));
    EXPECT_TRUE(device_->MessagesWithId(20001)[0].body.empty());
    EXPECT_TRUE(device_->WaitForDisconnect());
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_DISCONNECT_RESULT)[0].p1, 0u);
    EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_FREE);
    EXPECT_EQ(ProjectionClientGetHttpsStatus(), HTTPS_STATUS_FREE);
    EXPECT_EQ(ServStatus(), 3u);
    EXPECT_EQ(m_->ctrlSocket, -1);
    EXPECT_FALSE(ProjectionClientCtrlSeamKeepAliveExists());
    EXPECT_EQ(m_->mediaKeyBlock.index, -1);
    // The closing channel asks for no reconnect.
    EXPECT_FALSE(WaitFor([&] { return device_->connections() > 1; }, 300));
}

// The close of message 14 as 21005 asks for it: the handler of the dispatcher, wrapped to see on
// which thread it runs.
std::mutex g_threadLock;
std::string g_closeThread;

uint32_t RecordCloseThread(uint32_t id, const uint8_t *body, uint32_t len)
{
    char name[16] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    {
        std::lock_guard<std::mutex> lock(g_threadLock);
        g_closeThread = name;
    }
    return ProjectionClientCloseConnectionProc(id, body, len);
}

TEST_F(Teardown, DeviceQuitReportsTheShareStatusAndClosesOnTheDispatcher)
{
    {
        std::lock_guard<std::mutex> lock(g_threadLock);
        g_closeThread.clear();
    }
    ProjectionClientSeamSetHandler(PROJECTION_MSG_CLOSE_CONNECTION, RecordCloseThread);
    Connect();
    ASSERT_TRUE(device_->Send(ctrltest::Frame(ctrltest::CompactMsg(21005, 0, 0))));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    const auto share = EventsWithId(CORVALINK_ON_SHARE_STATUS);
    EXPECT_EQ(share[0].p1, 3u);
    EXPECT_EQ(share[0].p2, 3u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS, 1));
    EXPECT_TRUE(device_->WaitForDisconnect());
    EXPECT_TRUE(WaitFor([] { return GetAirStatus() == PROJECTION_C_STATUS_FREE; }));
    EXPECT_EQ(ServStatus(), 3u);
    {
        std::lock_guard<std::mutex> lock(g_threadLock);
        EXPECT_EQ(g_closeThread, "CLIENT_MAIN");
    }
    // The device's quit is no loss: no reconnect follows, and the user is not told of a
    // disconnect he did not ask for (the share status says it).
    EXPECT_FALSE(WaitFor([&] { return device_->connections() > 1; }, 300));
    EXPECT_EQ(m_->reconnectCount.load(), 0u);
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_DISCONNECT_RESULT).empty());
    ProjectionClientSeamSetHandler(PROJECTION_MSG_CLOSE_CONNECTION, nullptr);
}

// Close connect from each state of a session: through "disconnecting" to "free".
TEST_F(Teardown, CloseConnectPassesThroughDisconnectingToFree)
{
    const uint32_t states[] = {PROJECTION_C_STATUS_CONNECTING, PROJECTION_C_STATUS_CONNECT, PROJECTION_C_STATUS_SEND,
                               PROJECTION_C_STATUS_MIRRORING};
    for (uint32_t state : states) {
        ProjectionClientSetHttpsStatus(HTTPS_STATUS_VERIFY);
        SetAirStatus(state);
        ProjectionClientGetGlbMngr()->bIsClosing.store(1u);
        m_->rtcpLost.store(1u);
        projtest::ClearLines();
        EXPECT_EQ(ProjectionClientCloseConnect(CTRL_QUIT_REASON_CLOSE), 0u);
        const std::string from = ProjectionClientAirStatusName(state);
        EXPECT_TRUE(SawLine("AirStatus [" + from + "] -> [disconnecting]")) << from;
        EXPECT_TRUE(SawLine("AirStatus [disconnecting] -> [free]")) << from;
        EXPECT_TRUE(SawLine("close connect enter 14"));
        EXPECT_TRUE(SawLine("close connect end"));
        EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_FREE);
        EXPECT_EQ(ProjectionClientGetHttpsStatus(), HTTPS_STATUS_FREE);
        EXPECT_EQ(ProjectionClientGetGlbMngr()->bIsClosing.load(), 0u);
        EXPECT_EQ(m_->rtcpLost.load(), 0u);
        EXPECT_EQ(ServStatus(), 3u);
    }
    // With no session at all there is nothing to close.
    ProjectionClientGetGlbMngr()->bIsClosing.store(1u);
    projtest::ClearLines();
    EXPECT_EQ(ProjectionClientCloseConnect(CTRL_QUIT_REASON_CLOSE), 0u);
    EXPECT_TRUE(SawLine("Status is free"));
    EXPECT_FALSE(SawLine("AirStatus ["));
    EXPECT_EQ(ProjectionClientGetGlbMngr()->bIsClosing.load(), 0u);
}

TEST_F(Teardown, CloseMessagePostedToTheDispatcherClosesTheChannel)
{
    Connect();
    ProjectionClientPostCloseConnect();
    EXPECT_TRUE(device_->WaitForDisconnect());
    EXPECT_TRUE(WaitFor([] { return GetAirStatus() == PROJECTION_C_STATUS_FREE; }));
    EXPECT_TRUE(WaitFor([] { return SawLine("close connect end"); }));
}

}  // namespace
}  // namespace ctrlconntest
