// Asking for and giving up the share: the play request's guards per projection state, the token
// answer, the share time-out, and the stop request.
#include "share_test_support.h"

namespace sharetest {
namespace {

using projtest::SawLine;

// One row of the play table: the first four values after the name are put into the manager before
// the play, the rest is what must be seen after it. An empty errors list means that no error may
// be reported.
struct PlayCase {
    const char *name;
    uint32_t state;
    uint32_t reconnects;
    uint32_t projectionType;
    uint32_t projectionAuthed;
    std::vector<uint32_t> errors;
    bool sendsToken;
    uint32_t stateAfter;
    uint32_t reverseStarts;
};

TEST_F(ShareTest, PlayGuardsPerState)
{
    const PlayCase cases[] = {
        {"connected", PROJECTION_C_STATUS_CONNECT, 0, 0, 1, {}, true, PROJECTION_C_STATUS_VERIFYING, 1},
        {"verify", PROJECTION_C_STATUS_VERIFY, 0, 0, 1, {}, true, PROJECTION_C_STATUS_VERIFYING, 1},
        {"no session", PROJECTION_C_STATUS_FREE, 0, 0, 1, {CORVALINK_PLAY_BAD_NETWORK}, false, PROJECTION_C_STATUS_FREE,
         0},
        {"mirroring", PROJECTION_C_STATUS_MIRRORING, 0, 0, 1, {CORVALINK_START_PLAY_BUT_MIRRORING}, false,
         PROJECTION_C_STATUS_MIRRORING, 0},
        {"reconnecting", PROJECTION_C_STATUS_CONNECT, 2, 0, 1, {CORVALINK_PLAY_WHEN_RECONNECT}, false,
         PROJECTION_C_STATUS_CONNECT, 0},
        {"already sharing: token error first, token asked again", PROJECTION_C_STATUS_SEND, 0, 0, 1,
         {CORVALINK_ERR_TOKEN}, true, PROJECTION_C_STATUS_SEND, 0},
        {"projection not permitted: error 41 and the play goes on", PROJECTION_C_STATUS_CONNECT, 0, 1, 0, {41u}, true,
         PROJECTION_C_STATUS_VERIFYING, 1},
        {"permitted projection of type 1", PROJECTION_C_STATUS_CONNECT, 0, 1, 1, {}, true, PROJECTION_C_STATUS_VERIFYING,
         1},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A row that asked for a token leaves its time-out running. Without this the "no session"
        // row, which follows "verify", would find that old timer and fail the check that no timer
        // runs.
        ProjectionClientFreeShareTimeoutTimer();
        Settle();
        projtest::ClearEvents();
        ClearSent();
        MediaSeamResetForTest();
        ProjectionClientTcpGlbMngr *m = Mngr();
        SetAirStatus(c.state);
        m->reconnectCount.store(c.reconnects);
        // Error 41 comes from type 1 together with authed 0; type 1 with authed 1 passes without
        // it.
        m->projectionControlType.store(c.projectionType);
        m->isProjectionAuthed.store(c.projectionAuthed);
        // The call returns 0 for a refused play too, so a refusal shows in the errors, the sent
        // messages and the state, not in the result.
        EXPECT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
        EXPECT_EQ(Errors(), c.errors);
        std::vector<ClientMsg> sent = Sent();
        if (c.sendsToken) {
            // Stops the whole test on a mismatch, since sent[0] is read next.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].id, PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ);
            EXPECT_TRUE(sent[0].body.empty());
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(GetAirStatus(), c.stateAfter);
        // Asking for a token and starting the reverse side are separate: the already sharing row
        // sends the request yet expects 0 starts.
        EXPECT_EQ(MediaSeamGetCountsForTest().reverseStart, c.reverseStarts);
        // The time-out runs exactly when the token was asked for.
        EXPECT_EQ(m->shareTimeoutTimer != 0u, c.sendsToken);
        // The reconnecting row leaves 2 here, and the next row stores its own count only after its
        // clean-up calls.
        m->reconnectCount.store(0);
    }
}

TEST_F(ShareTest, TokenGrantedSubmitsTheRecords)
{
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    // Drops the token request, so the list read below begins with what the answer itself sends.
    ClearSent();
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    // The play left the state at VERIFYING; the grant has to move it on, because submitting is
    // refused outside verify and connect.
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_VERIFY});
    EXPECT_EQ(Mngr()->shareTimeoutTimer, 0u) << "the answer ends the time-out";
    EXPECT_EQ(Mngr()->submitSent.load(), 1u);
    std::vector<ClientMsg> sent = Sent();
    // The order matters as well as the count: the audio parameter goes out before the submit.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, CTRL_MSG_CLT_BYOM_AUDIO_PARAMETER);
    EXPECT_EQ(sent[0].body.size(), 1416u);
    EXPECT_EQ(sent[1].id, PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA);
    EXPECT_EQ(sent[1].body.size(), 640u);
    // With the timer gone there is nothing to expire, so a granted share can't report a bad
    // network later.
    EXPECT_FALSE(ShareTimeoutExpireForTest());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ShareTest, TokenRefusedReportsErrorAndSubmitsNothing)
{
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    ClearSent();
    // Any result but 0 would do for a refusal as this test means it; 7 stands for one.
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 7);
    EXPECT_EQ(Errors(), std::vector<uint32_t>{CORVALINK_ERR_TOKEN});
    EXPECT_TRUE(Sent().empty());
    // A refusal does not roll the state back: it stays where the play put it.
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_VERIFYING});
    // The refusal ends the time-out as well, otherwise a bad network error would follow the token
    // error for the same play.
    EXPECT_EQ(Mngr()->shareTimeoutTimer, 0u);
}

TEST_F(ShareTest, SubmitOnlyFromVerifyOrConnect)
{
    for (uint32_t state : {0u, 1u, 2u, 5u, 6u, 7u}) {
        SCOPED_TRACE(state);
        SetAirStatus(state);
        ClearSent();
        // A refused submit returns 1 and must leave nothing on the wire.
        EXPECT_EQ(ProjectionClientSendSubmitData(), 1u);
        EXPECT_TRUE(Sent().empty());
    }
    EXPECT_TRUE(SawLine("AirStatus is 5, not connect or verify!"));
}

TEST_F(ShareTest, ShareTimeoutReportsBadNetworkOnce)
{
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    EXPECT_TRUE(SawLine("start shareTimeoutTimer success"));
    // A second play while the timer runs keeps the one timer.
    const uintptr_t timer = Mngr()->shareTimeoutTimer;
    // Without this check two missing timers would compare equal below, 0 with 0, and the test
    // would pass for nothing.
    ASSERT_NE(timer, 0u);
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    EXPECT_EQ(Mngr()->shareTimeoutTimer, timer);
    EXPECT_TRUE(ShareTimeoutExpireForTest());
    // The whole list is compared, so a second timer or an error from the repeated play would show
    // as an extra entry.
    EXPECT_EQ(Errors(), std::vector<uint32_t>{CORVALINK_PLAY_BAD_NETWORK});
    EXPECT_EQ(Mngr()->shareTimeoutTimer, 0u);
    // A token answer after the expiry has no timer left to stop, and no second report comes.
    EXPECT_FALSE(ShareTimeoutExpireForTest());
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    EXPECT_EQ(Errors(), std::vector<uint32_t>{CORVALINK_PLAY_BAD_NETWORK});
}

TEST_F(ShareTest, StopWhenNotSharingStillTellsTheDevice)
{
    for (uint32_t state : {uint32_t{PROJECTION_C_STATUS_CONNECT}, uint32_t{PROJECTION_C_STATUS_VERIFYING}}) {
        SCOPED_TRACE(state);
        SetAirStatus(state);
        ClearSent();
        MediaSeamResetForTest();
        projtest::ClearLines();
        // Set by hand to 1 so that the 0 expected below proves the stop cleared it, even with no
        // share running.
        Mngr()->submitSent.store(1);
        // The result tells the two kinds of stop apart: 1 when nothing was shared, 0 when a share
        // was ended.
        EXPECT_EQ(ProjectionClientStopProc(PROJECTION_MSG_STOP, nullptr, 0), 1u);
        EXPECT_EQ(SentIds(), std::vector<uint16_t>{PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX});
        EXPECT_EQ(GetAirStatus(), state);
        EXPECT_EQ(Mngr()->submitSent.load(), 0u);
        EXPECT_EQ(ChannelCloses(), 1u);
    }
    // Checked after the loop, so neither of the two stops may have raised a stop result or a
    // broadcast.
    EXPECT_EQ(Count(CORVALINK_ON_STOP_RESULT), 0u);
    EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(ShareTest, StopWhileSharing)
{
    StartSharing();
    // Starting the share sends messages and uses the media seams itself; clearing here leaves the
    // stop's own traffic and counts.
    ClearSent();
    MediaSeamResetForTest();
    projtest::ClearLines();
    EXPECT_EQ(ProjectionClientStopProc(PROJECTION_MSG_STOP, nullptr, 0), 0u);
    EXPECT_EQ(SentIds(), std::vector<uint16_t>{PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX});
    // Unlike a stop outside a share, which keeps the state, this one returns it to CONNECT, from
    // where a new play is accepted.
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
    EXPECT_EQ(Count(CORVALINK_ON_STOP_RESULT), 1u);
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65617u});
    MediaSeamCounts counts = MediaSeamGetCountsForTest();
    EXPECT_EQ(counts.reverseStop, 1u);
    EXPECT_EQ(ChannelCloses(), 1u);
    EXPECT_EQ(Mngr()->shareDataSubmitted.load(), 0u);
    // The device's next encoder setting is a first one again, not a change.
    EXPECT_EQ(Mngr()->submitSent.load(), 0u);
}

}  // namespace
}  // namespace sharetest
