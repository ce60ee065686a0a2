// The HTTPS session with the room device against the simulated device: the session-id request
// and its refusals, the password request, the authentication query and its poll timer, the
// certificate check with verify mode 1 and the pinned verify mode 0, and the session keys and
// control channel that follow a positive authentication answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "https_session.h"
#include "projection_env.h"
#include "room_peer.h"
#include "vyra_test_temp_dir.h"

namespace {

using projtest::SawLine;
using projtest::WaitFor;
using roompeer::HttpAnswer;
using roompeer::RoomPeer;
using roompeer::RoomPeerOptions;

// Calls the steps of the session directly, in the order they depend on: PrepareSession, the
// session request, the password request, then the authentication query. The steps share state in
// two global managers: texts and the address are accessed under textLock, the key block and
// transmit id under the control channel's lock, and the rest mostly through atomics. Timers are
// held and fired by hand through the seams, and the sleep used by the waits can be replaced, so
// timeouts need little real time. The peer's record of requests shows what really went out.
void NoSleep(uint32_t) {}
// Waits run out quickly: every 5 ms step of a wait takes 1 ms.
void ShortSleep(uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The managers are global and outlive a test, while gtest builds a new fixture, and so a new
// peer_, for each test. State left in the managers therefore has to be undone in TearDown.
class HttpsSession : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        // A peer answering a connection the client has closed meanwhile must not end the program.
        std::signal(SIGPIPE, SIG_IGN);
        EngineTest::SetUp();
        ProjectionHttpsSeamHoldTimers(true);
        ProjectionClientCtrlSeamHoldTimers(true);
        h_ = ProjectionClientGetHttpsClientGlbMngr();
        m_ = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(h_, nullptr);
        ASSERT_NE(m_, nullptr);
    }
    // The control channel and the session are closed while the peer still runs, and the peer is
    // stopped last. The sleep hook and the shown certificate are global: a NoSleep left in place
    // would make the next test's waits run out before its peer could answer.
    void TearDown() override
    {
        (void)ProjectionClientCloseConnect(CTRL_QUIT_REASON_CLOSE);
        (void)ProjectionClientCloseHttpConnect();
        ProjectionHttpsSeamSetSleep(nullptr);
        ProjectionHttpsSeamForgetShownCert();
        EngineTest::TearDown();
        ProjectionHttpsSeamHoldTimers(false);
        peer_.Stop();
    }
    // The CA folder is read from the peer, so the peer has to be started before the verify
    // settings are written.
    void StartPeer(const RoomPeerOptions &options = RoomPeerOptions())
    {
        ASSERT_TRUE(peer_.Start(options));
        UseVerify(1u);
    }
    // This changes the configuration only. An existing client session keeps the settings it was
    // created with; the new ones count from the next PrepareSession, which passes them to
    // CreateSession.
    void UseVerify(uint32_t mode)
    {
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
        ASSERT_EQ(strcpy_s(cfg->caDir, sizeof(cfg->caDir), peer_.CaDir().c_str()), 0);
        cfg->verifyMode = mode;
    }
    // What the connect sequence does before the session-id request: the address and ports, the
    // state "connecting" and a new client session with the TLS settings.
    void PrepareSession()
    {
        {
            std::lock_guard<std::mutex> guard(h_->textLock);
            ASSERT_EQ(ProjectionClientParseAddr(peer_.Address().c_str(), PROJECTION_CTRL_PORT, &h_->connectAddr), 0u);
            h_->ctrlPort = PROJECTION_CTRL_PORT;
            h_->httpsPort = PROJECTION_HTTPS_PORT;
        }
        ProjectionClientSetHttpsStatus(HTTPS_STATUS_CONNECTING);
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        // The previous session is dropped first, so a test can call this again for each of its
        // cases.
        h_->pHttpsClient->DestroySession();
        ASSERT_EQ(h_->pHttpsClient->CreateSession(cfg->verifyMode, cfg->caDir), 0u);
        // A refused request leaves this at 1, so it is cleared before the next one.
        h_->nHttpsResponseStatus.store(0u);
    }
    std::string SessionId()
    {
        // The mutex is not recursive: a caller that already holds textLock must not call this.
        std::lock_guard<std::mutex> guard(h_->textLock);
        return h_->sessionID;
    }
    // Session id and password accepted; the poll timer runs (held).
    void UpToPassword()
    {
        PrepareSession();
        ASSERT_EQ(ProjectionHttpsOpenSession(), 0u);
        ASSERT_EQ(ProjectionHttpsRequestCertificate(peer_.Password().c_str()), 0u);
        ASSERT_TRUE(ProjectionHttpsSeamAuthTimerExists());
    }
    // The argument is the total number of queries the peer has recorded, not the number of new
    // ones. Seeing the request at the peer is not enough, because the client may still be handling
    // the answer, and a tick in that time would neither send nor count. So the query must also be
    // no longer in flight.
    bool WaitAnswered(size_t queries)
    {
        return peer_.WaitHttpRequests(roompeer::kActionAuthResult, queries, 5000) &&
               WaitFor([] { return !ProjectionHttpsSeamQueryInFlight(); });
    }

    RoomPeer peer_;
    // Both pointers are borrowed from the global managers in SetUp; the fixture does not free
    // them.
    HttpsClientGlbMngr *h_ = nullptr;
    ProjectionClientTcpGlbMngr *m_ = nullptr;
};

// ---- Session id ----

TEST_F(HttpsSession, SessionRequestCarriesTheHeadersAndStoresTheAnswer)
{
    StartPeer();
    PrepareSession();
    ASSERT_EQ(ProjectionHttpsOpenSession(), 0u);
    EXPECT_EQ(h_->sessionResult.load(), 0u);
    EXPECT_EQ(h_->sessionState.load(), 1);
    // Back to NONE once the answer has been handled, so no request is being waited for.
    EXPECT_EQ(h_->HttpsResponseType.load(), PROJECTION_HTTPS_RESPONSE_NONE);
    EXPECT_EQ(SessionId(), "S1peer");
    {
        std::lock_guard<std::mutex> guard(h_->textLock);
        EXPECT_STREQ(h_->siteName, "Room 7");
        EXPECT_STREQ(h_->terminalVer, "T1");
    }
    EXPECT_EQ(m_->serverFeature.load(), 2u);
    EXPECT_EQ(h_->aesMode.load(), 1u);

    const auto requests = peer_.HttpRequests(roompeer::kActionSession);
    ASSERT_EQ(requests.size(), 1u);
    const roompeer::HttpRequest &r = requests[0];
    EXPECT_EQ(r.requestLine, "POST /action.cgi?ActionID=WEB_RequestSessionID HTTP/1.1");
    std::vector<std::string> names;
    for (const auto &h : r.headers) {
        names.push_back(h.first);
    }
    // The default headers first, in their order, written "Name:value".
    const std::vector<std::string> order = {"X-Requested-With", "TermType", "Content-Type", "User-Agent",
                                            "Client-Name", "Client-Feature", "userAgentExt", "osDeviceTypeExt"};
    // Headers outside the list are skipped, so the check covers the relative order of the eight
    // and tolerates others between them. A missing or doubled one still fails, since seen would
    // then hold seven or nine names.
    std::vector<std::string> seen;
    for (const std::string &n : names) {
        if (std::find(order.begin(), order.end(), n) != order.end()) {
            seen.push_back(n);
        }
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(r.Header("X-Requested-With").value_or(""), "XMLHttpRequest");
    EXPECT_EQ(r.Header("TermType").value_or(""), "SKYVANE");
    EXPECT_EQ(r.Header("Content-Type").value_or(""), "application/octet-stream");
    EXPECT_EQ(r.Header("Client-Name").value_or(""), "meeting room pc");
    EXPECT_EQ(r.Header("Client-Feature").value_or(""), "1");
    const std::string agent = r.Header("User-Agent").value_or("");
    EXPECT_NE(agent.find('/'), std::string::npos);
    EXPECT_FALSE(r.hadContentLength);
}

struct Refusal {
    uint32_t exceptionId;
    uint32_t result;
};

TEST_F(HttpsSession, SessionRefusalsGiveTheirCodes)
{
    StartPeer();
    // Exception id 0 is a refusal like the others and gives 13, not success. Id 9 has no code of
    // its own here and gives the general 1.
    const Refusal cases[] = {{0, 13}, {1, 6}, {4, 4}, {14, 14}, {9, 1}};
    for (const Refusal &rc : cases) {
        SCOPED_TRACE(rc.exceptionId);
        peer_.SetHttpAnswer(roompeer::kActionSession, HttpAnswer::Ok(RoomPeer::SessionRefusal(rc.exceptionId)));
        PrepareSession();
        EXPECT_EQ(ProjectionHttpsOpenSession(), rc.result);
        EXPECT_EQ(h_->sessionResult.load(), rc.result);
        EXPECT_EQ(h_->nHttpsResponseStatus.load(), 1u);
        (void)ProjectionClientCloseHttpConnect();
    }
}

// The answers are strings built at run time from the peer's default answer. The name labels the
// trace.
struct SessionIdCase {
    const char *name;
    std::string answer;
    uint32_t result;
};

TEST_F(HttpsSession, SessionIdIsRequiredAndBounded)
{
    StartPeer();
    const std::string good = peer_.DefaultSessionAnswer();
    // Result 2 means an answer whose session id is missing or unusable, 1 means no valid answer at
    // all: "succ" is not the member "success". The limit is 64 characters plus the NUL, so 64 pass
    // and 65 are refused whole, not cut.
    const SessionIdCase cases[] = {
        {"missing", roompeer::JsonWithout(good, "sessionID"), 2u},
        {"65 characters", roompeer::JsonWith(good, "sessionID", "\"" + std::string(65, 's') + "\""), 2u},
        {"64 characters", roompeer::JsonWith(good, "sessionID", "\"" + std::string(64, 's') + "\""), 0u},
        // The id goes back in a request header: a line break would start a header of the device's.
        {"line break", roompeer::JsonWith(good, "sessionID", "\"S1\r\nX-Injected: 1\""), 2u},
        {"bare line feed", roompeer::JsonWith(good, "sessionID", "\"S1\nX-Injected: 1\""), 2u},
        {"control character", roompeer::JsonWith(good, "sessionID", "\"S1\x01\""), 2u},
        {"not an answer", "{\"succ\":1}", 1u},
        {"old device", peer_.OldDeviceSessionAnswer(), 0u},
    };
    for (const SessionIdCase &sc : cases) {
        SCOPED_TRACE(sc.name);
        peer_.SetHttpAnswer(roompeer::kActionSession, HttpAnswer::Ok(sc.answer));
        PrepareSession();
        EXPECT_EQ(ProjectionHttpsOpenSession(), sc.result);
        if (sc.result == 0u) {
            // The guard ends with this block, so the lock is free again before the session is
            // closed below.
            std::lock_guard<std::mutex> guard(h_->textLock);
            EXPECT_STREQ(h_->siteName, "Room 7");
        }
        (void)ProjectionClientCloseHttpConnect();
    }
}

TEST_F(HttpsSession, SilentDeviceRunsTheWaitsOut)
{
    StartPeer();
    // With NoSleep the steps of the wait are used up at once, so the timeout path runs without its
    // real duration.
    ProjectionHttpsSeamSetSleep(NoSleep);
    peer_.SetHttpAnswer(roompeer::kActionSession, HttpAnswer::Silence());
    PrepareSession();
    EXPECT_EQ(ProjectionHttpsOpenSession(), 1u);
    EXPECT_EQ(h_->HttpsResponseType.load(), PROJECTION_HTTPS_RESPONSE_NONE);
    (void)ProjectionClientCloseHttpConnect();

    // The real sleep has to come back here: the session request now needs an answer from the peer,
    // and with NoSleep the wait could end before it arrived.
    ProjectionHttpsSeamSetSleep(nullptr);
    peer_.ResetHttpAnswer(roompeer::kActionSession);
    peer_.SetHttpAnswer(roompeer::kActionCertificate, HttpAnswer::Silence());
    PrepareSession();
    ASSERT_EQ(ProjectionHttpsOpenSession(), 0u);
    ProjectionHttpsSeamSetSleep(NoSleep);
    // A password request that runs out of time gives 26, whereas the silent session request above
    // gave 1.
    EXPECT_EQ(ProjectionHttpsRequestCertificate(peer_.Password().c_str()), 26u);
    EXPECT_TRUE(peer_.WaitHttpRequests(roompeer::kActionCertificate, 1, 5000));
}

// ---- Password ----

TEST_F(HttpsSession, PasswordGoesAsJsonAndAWrongOneReportsTheRetries)
{
    StartPeer();
    roompeer::SessionScript script = peer_.Session();
    script.password = "pa\"ss\\w";
    script.retryCount = 2;
    peer_.SetSession(script);
    PrepareSession();
    ASSERT_EQ(ProjectionHttpsOpenSession(), 0u);
    EXPECT_EQ(ProjectionHttpsRequestCertificate("pa\"ss\\w"), 0u);
    auto certs = peer_.HttpRequests(roompeer::kActionCertificate);
    ASSERT_EQ(certs.size(), 1u);
    // The quote and the backslash each gain a backslash, so the 7 characters of the password
    // become 9 and the whole body 24. Content-Length has to count this escaped body, not the
    // password.
    EXPECT_EQ(certs[0].body, "{\"password\":\"pa\\\"ss\\\\w\"}");
    EXPECT_EQ(certs[0].Header("SessionID").value_or(""), "S1peer");
    EXPECT_EQ(certs[0].Header("Content-Length").value_or(""), std::to_string(certs[0].body.size()));
    EXPECT_EQ(h_->HttpsStatus.load(), HTTPS_STATUS_VERIFYING);
    EXPECT_FALSE(ProjectionHttpsSeamVerifyTimerExists());  // the answer ended its watch

    peer_.SetHttpAnswer(roompeer::kActionCertificate, HttpAnswer::Ok(peer_.WrongPasswordAnswer()));
    EXPECT_EQ(ProjectionHttpsRequestCertificate("wrong"), 1u);
    EXPECT_EQ(h_->retryCount.load(), 2u);
    EXPECT_EQ(h_->errorCode.load(), 3u);
    // Without "params" the count is unknown.
    peer_.SetHttpAnswer(roompeer::kActionCertificate,
                        HttpAnswer::Ok("{\"success\":0,\"error\":{\"id\":3,\"code\":1}}"));
    EXPECT_EQ(ProjectionHttpsRequestCertificate("wrong"), 1u);
    // The refusal before left 2 here, so this also shows that an answer without a count overwrites
    // the old one.
    EXPECT_EQ(h_->retryCount.load(), 255u);
}

// ---- Authentication result ----

TEST_F(HttpsSession, AnswerWithoutAuthIsIgnored)
{
    StartPeer();
    peer_.SetHttpAnswer(roompeer::kActionAuthResult, HttpAnswer::Ok(RoomPeer::NotYetAuthAnswer()));
    UpToPassword();
    // ShortSleep and not NoSleep: the peer's answer must have time to arrive and be ignored during
    // the wait. An ignored answer does not end the wait, so the query returns 26.
    ProjectionHttpsSeamSetSleep(ShortSleep);
    EXPECT_EQ(ProjectionHttpsQueryAuthResult(6000u), 26u);
    EXPECT_TRUE(SawLine("response auth result no result"));
    EXPECT_EQ(h_->HttpsResponseType.load(), PROJECTION_HTTPS_RESPONSE_AUTHRESULT);
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
}

TEST_F(HttpsSession, LateAnswerOnlyUpdatesTheSessionId)
{
    StartPeer();
    UpToPassword();
    peer_.HoldHttpAnswers(roompeer::kActionAuthResult, true);
    // With a wait of 0 the call returns as soon as the query is sent, here while its answer is
    // still held.
    ASSERT_EQ(ProjectionHttpsQueryAuthResult(0u), 0u);
    ASSERT_TRUE(WaitFor([&] { return peer_.HeldHttpRequests(roompeer::kActionAuthResult) == 1u; }));
    // Freeing the poll timer while the query is out is what makes its answer late. The new id is
    // still taken over, but the status does not reach VERIFY and no control channel is opened.
    ProjectionHttpsFreeAuthTimer();
    peer_.ReleaseHttpAnswers(roompeer::kActionAuthResult);
    ASSERT_TRUE(WaitAnswered(1));
    EXPECT_TRUE(SawLine("upd ssd!"));
    EXPECT_EQ(SessionId(), "S2peer");
    EXPECT_NE(h_->HttpsStatus.load(), HTTPS_STATUS_VERIFY);
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
}

// A new session id with a line break in the authentication answer is refused as missing: the
// id the requests carry stays the one the device gave before, and no request carries a header
// of the device's making.
TEST_F(HttpsSession, NewSessionIdWithALineBreakIsRefused)
{
    StartPeer();
    roompeer::SessionScript script = peer_.Session();
    script.newSessionId = "S2\r\nX-Injected: 1";
    peer_.SetSession(script);
    UpToPassword();
    // Older lines are dropped so that the refusal found below comes from this query.
    projtest::ClearLines();
    EXPECT_EQ(ProjectionHttpsQueryAuthResult(6000u), 3u);
    EXPECT_EQ(h_->errorCode.load(), 2u);
    // 0x0d is the carriage return, the first control character in the id; the line feed after it
    // is not reached.
    EXPECT_TRUE(SawLine("newSessionID refused: control character 0x0d"));
    EXPECT_EQ(SessionId(), "S1peer");
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
    for (const auto &r : peer_.HttpRequests(roompeer::kActionAuthResult)) {
        EXPECT_FALSE(r.Header("X-Injected").has_value());
        EXPECT_EQ(r.Header("SessionID").value_or(""), "S1peer");
    }
}

TEST_F(HttpsSession, PollTimerSendsTwentyOneQueriesThenGivesUp)
{
    StartPeer();
    peer_.SetHttpAnswer(roompeer::kActionAuthResult, HttpAnswer::Ok(RoomPeer::NotYetAuthAnswer()));
    UpToPassword();
    // A tick while a query is outstanding neither sends nor counts.
    peer_.HoldHttpAnswers(roompeer::kActionAuthResult, true);
    ProjectionHttpsSeamAuthTick();
    ASSERT_TRUE(WaitFor([&] { return peer_.HeldHttpRequests(roompeer::kActionAuthResult) == 1u; }));
    ProjectionHttpsSeamAuthTick();
    ProjectionHttpsSeamAuthTick();
    EXPECT_EQ(peer_.HttpRequests(roompeer::kActionAuthResult).size(), 1u);
    // Holding is switched off before the held answer is released, so the queries of the loop below
    // are answered directly.
    peer_.HoldHttpAnswers(roompeer::kActionAuthResult, false);
    peer_.ReleaseHttpAnswers(roompeer::kActionAuthResult);
    ASSERT_TRUE(WaitAnswered(1));
    // The held query was the first, so the count goes on at 2. Each round waits until its answer
    // is handled; otherwise the next tick would be skipped and the totals would not match.
    for (size_t k = 2; k <= HTTPS_AUTH_QUERY_LIMIT; ++k) {
        ProjectionHttpsSeamAuthTick();
        ASSERT_TRUE(WaitAnswered(k)) << k;
    }
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
    ProjectionHttpsSeamAuthTick();  // the one after the 21st query gives up
    EXPECT_EQ(peer_.HttpRequests(roompeer::kActionAuthResult).size(), HTTPS_AUTH_QUERY_LIMIT);
    EXPECT_FALSE(ProjectionHttpsSeamAuthTimerExists());
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1));
    // Giving up is reported with 16, the code the application also gets for a wrong password.
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0].p1, 16u);
    EXPECT_TRUE(SawLine("auth timer out proc"));
}

TEST_F(HttpsSession, VerificationTimerExpiryReportsOne)
{
    StartPeer();
    peer_.HoldHttpAnswers(roompeer::kActionCertificate, true);
    PrepareSession();
    ASSERT_EQ(ProjectionHttpsOpenSession(), 0u);
    // The password request blocks while its answer is held, so it runs in a thread of its own and
    // the test thread can fire the expiry meanwhile. The session was opened before this with the
    // real sleep.
    std::thread password([&] {
        ProjectionHttpsSeamSetSleep(ShortSleep);
        (void)ProjectionHttpsRequestCertificate(peer_.Password().c_str());
    });
    ASSERT_TRUE(WaitFor([] { return ProjectionHttpsSeamVerifyTimerExists(); }));
    ProjectionHttpsSeamVerifyExpiry();
    // The thread is joined before the answer is released, so the request ends without ever having
    // seen it.
    password.join();
    peer_.ReleaseHttpAnswers(roompeer::kActionCertificate);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1));
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0].p1, 1u);
    EXPECT_TRUE(SawLine("verify overtime."));
}

// ---- Session keys ----

struct KeyCase {
    // The name becomes the suffix of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char *name;
    bool standEncrypt;
};

class SessionKeys : public HttpsSession, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SessionKeys, PositiveAnswerStoresKeysAndOpensTheControlChannel)
{
    RoomPeerOptions options;
    options.standEncrypt = GetParam().standEncrypt;
    StartPeer(options);
    UpToPassword();
    ASSERT_EQ(ProjectionHttpsQueryAuthResult(6000u), 0u);
    const roompeer::SessionScript s = peer_.Session();
    // These values are read without polling: when the query returns 0, the statuses, the new id
    // and the serial are already in place.
    EXPECT_EQ(h_->HttpsStatus.load(), HTTPS_STATUS_VERIFY);
    EXPECT_EQ(GetAirStatus(), PROJECTION_C_STATUS_CONNECT);
    EXPECT_EQ(SessionId(), s.newSessionId);
    EXPECT_EQ(m_->serial.load(), s.serial);
    EXPECT_FALSE(ProjectionHttpsSeamAuthTimerExists());
    {
        // The key block and the transmit id belong to the control channel, which is up by now, so
        // they are read under its lock.
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        const MediaKeyBlock &k = m_->mediaKeyBlock;
        EXPECT_EQ(k.index, 0);
        if (GetParam().standEncrypt) {
            EXPECT_EQ(std::string(m_->transmitId), s.transmitIdStand);
            // Standard keys are binary and compared by length, 32 bytes for the key and 16 each
            // for IV and AAD, so a zero byte cannot cut the comparison short. Raw keys are
            // compared as terminated text.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(k.key[0]), 32), s.keyBytes);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(k.iv), 16), s.ivBytes);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(k.aad), 16), s.aadBytes);
        } else {
            EXPECT_EQ(std::string(m_->transmitId), s.transmitIdRaw);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(k.key[0])), s.keyRaw);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(k.iv)), s.ivRaw);
            EXPECT_EQ(k.aad[0], 0u);  // raw keys leave the AAD as it was
        }
    }
    // The control channel carries the issued identifier.
    auto hello = peer_.NextClientMsg(20000, 5000);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->transmitIdOk);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_CONNECTED, 1));
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, 1));
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY)[0].p1, 1u);
}

INSTANTIATE_TEST_SUITE_P(Forms, SessionKeys,
                         ::testing::Values(KeyCase{"raw", false}, KeyCase{"standard", true}),
                         [](const ::testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.name); });

TEST_F(HttpsSession, ReconnectByCodeOpensTheChannelWithoutAConnectEvent)
{
    StartPeer();
    UpToPassword();
    // Set before the query, because the positive answer opens the channel within that call.
    m_->reconnectByCodeNotify.store(1u);
    ASSERT_EQ(ProjectionHttpsQueryAuthResult(6000u), 0u);
    EXPECT_TRUE(peer_.WaitClientMsgs(20000, 1, 5000));
    EXPECT_EQ(m_->reconnectByCodeNotify.load(), 0u);  // cleared once the channel is up
    // Message 20000 proves that the channel opened; the barrier then lets a stray connect event
    // show up before its absence is checked.
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_CONNECTED).empty());
}

TEST_F(HttpsSession, MissingSerialFailsAfterTheKeysWereStored)
{
    StartPeer();
    peer_.SetHttpAnswer(roompeer::kActionAuthResult,
                        HttpAnswer::Ok(roompeer::JsonWithout(peer_.DefaultAuthAnswer(), "serial")));
    UpToPassword();
    // Result 3 with error code 2 is what a refused new session id gives too: the answer was
    // positive, but a member it needs is missing or unusable.
    EXPECT_EQ(ProjectionHttpsQueryAuthResult(6000u), 3u);
    EXPECT_EQ(h_->errorCode.load(), 2u);
    {
        // The keys are stored before the serial is looked at, and the failure does not take them
        // back: key 0 still holds the bytes of the refused answer.
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        EXPECT_EQ(m_->mediaKeyBlock.index, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(m_->mediaKeyBlock.key[0])), peer_.Session().keyRaw);
    }
    EXPECT_EQ(peer_.CtrlConnections(), 0u);
}

// ---- Certificates ----

TEST_F(HttpsSession, UnknownCaIsReportedWithItsRecordAndPinnedForVerifyModeZero)
{
    RoomPeerOptions options;
    options.httpsCert = roompeer::CertKind::kOtherCa;
    StartPeer(options);
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, PROJECTION_CERT_ISSUER_LEN);
    PrepareSession();
    EXPECT_EQ(ProjectionHttpsOpenSession(), 1u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1));
    const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0];
    EXPECT_EQ(e.p1, 17u);
    ASSERT_EQ(e.data.size(), PROJECTION_CERT_ISSUER_LEN);
    CertfileIssuerInfo info;
    std::memcpy(&info, e.data.data(), sizeof(info));
    EXPECT_EQ(info.verifyResult, 0);
    EXPECT_STREQ(info.subject_name, "device");
    // The subject is the device's own name, while comon_name holds that of the CA that issued the
    // certificate.
    EXPECT_STREQ(info.comon_name, "Other Test CA");
    EXPECT_STREQ(info.hashName, "SHA256");
    struct tm start {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notBefore(peer_.HttpsLeafCert()), &start), 1);
    // A struct tm counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 is year
    // 2000, month 1.
    EXPECT_EQ(info.startYear, start.tm_year + 1900);
    EXPECT_EQ(info.startMonth, start.tm_mon + 1);
    EXPECT_EQ(info.startDay, start.tm_mday);
    EXPECT_EQ(ProjectionClientGetGlbCfg()->VerifyResult.load(), 0u);
    uint8_t shown[32];
    ASSERT_TRUE(ProjectionClientGetShownCert(shown));
    // The remembered value is the SHA-256 of the peer's leaf certificate, 32 raw bytes, so it is
    // compared by length.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shown), 32), peer_.HttpsLeafSha256());
    (void)ProjectionClientCloseHttpConnect();

    // The user goes on: verify mode 0 accepts exactly the certificate shown.
    UseVerify(0u);
    PrepareSession();
    EXPECT_EQ(ProjectionHttpsOpenSession(), 0u);
    EXPECT_TRUE(SawLine("accepted as the one the user was shown"));
    (void)ProjectionClientCloseHttpConnect();

    // Another device's certificate is not accepted in verify mode 0.
    RoomPeer other;
    RoomPeerOptions otherOptions;
    // The second peer uses the same kind of certificate as the first, so a refusal shows that the
    // pin holds for one certificate and not for whatever that kind of CA issues.
    otherOptions.httpsCert = roompeer::CertKind::kOtherCa;
    ASSERT_TRUE(other.Start(otherOptions));
    {
        // PrepareSession would put the first peer's address back, so its steps are repeated here
        // by hand for the other peer.
        std::lock_guard<std::mutex> guard(h_->textLock);
        ASSERT_EQ(ProjectionClientParseAddr(other.Address().c_str(), PROJECTION_CTRL_PORT, &h_->connectAddr), 0u);
    }
    h_->pHttpsClient->DestroySession();
    // Verify mode 0 is given no CA folder; acceptance rests on the remembered certificate.
    ASSERT_EQ(h_->pHttpsClient->CreateSession(0u, nullptr), 0u);
    h_->nHttpsResponseStatus.store(0u);
    EXPECT_EQ(ProjectionHttpsOpenSession(), 1u);
    // The connection is refused before a request goes out, so the other peer never receives the
    // session request.
    EXPECT_TRUE(other.HttpRequests().empty());
    other.Stop();
}

TEST_F(HttpsSession, EmptyCaFolderRefusesTheDevice)
{
    StartPeer();
    vyra::test::TempDir empty;
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // The folder is changed after StartPeer, which sets the peer's own, and before PrepareSession,
    // which hands it to the client. The peer's certificate is the default one, so the empty folder
    // alone causes the refusal.
    ASSERT_EQ(strcpy_s(cfg->caDir, sizeof(cfg->caDir), empty.path().c_str()), 0);
    PrepareSession();
    EXPECT_EQ(ProjectionHttpsOpenSession(), 1u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1));
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0].p1, 17u);
    EXPECT_TRUE(peer_.HttpRequests().empty());
}

// ---- Bad answers ----

TEST_F(HttpsSession, AnswerWithoutTerminatorIsRefused)
{
    // The buffer is filled to its full length without a NUL, so reading it as text would run past
    // its end. The handler has to refuse it before any parsing, which is why neither a peer nor a
    // prepared session is needed.
    std::string body(HTTPS_ANSWER_LEN, 'a');
    EXPECT_EQ(ProjectionHttpsHandleAnswerBytes(reinterpret_cast<const uint8_t *>(body.data()), HTTPS_ANSWER_LEN), 1u);
    EXPECT_TRUE(SawLine("pReceiveBuffer check failed"));
}

}  // namespace
