// Trust: the request (60000) with the stored token, one request at a time, the 35 s expiry, the
// device's answers (61000) with the acknowledgement (60001), and the token store on the real
// key-management service, keyed by serial number and certificate fingerprint.
#include <algorithm>
#include <cstring>

#include "conf_support.h"
#include "trust_token_store.h"

using namespace conftest;
using projtest::Event;
using projtest::EventsWithId;
using projtest::NotifyBarrier;

namespace {

std::string TrustJson(uint32_t cmd, const std::string &token)
{
    return "{\"cmdID\":" + std::to_string(cmd) + ",\"rootType\":\"Authorization\",\"verifyToken\":\"" + token + "\"}\n";
}

std::string Answer(uint32_t cmd, int result, const std::string &token, uint32_t reason = 0)
{
    std::string s = "{\"rootType\":\"Authorization\",\"cmdID\":" + std::to_string(cmd);
    if (result >= 0) {
        s += ",\"verifyResult\":" + std::to_string(result);
    }
    return s + ",\"verifyToken\":\"" + token + "\",\"verifyBusyReason\":" + std::to_string(reason) + "}";
}

class Trust : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        SetSerial("SN-ROOM-0001");
    }
    uint32_t ByomStatus() { return M()->trust.byomTrustStatus.load(); }
    // A BYOM trust request that went out; returns what the device read.
    std::string RequestByom()
    {
        ClearSent();
        EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_BYOM), 0u);
        std::vector<Sent> sent = SentWithId(60000);
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty()) {
            return std::string();
        }
        EXPECT_EQ(sent[0].body.back(), 0u) << "60000 carries its NUL";
        return std::string(reinterpret_cast<const char *>(sent[0].body.data()));
    }
};

TEST_F(Trust, RequestSendsTheStoredTokenAndWaitsAlone)
{
    EXPECT_EQ(RequestByom(), TrustJson(1, ""));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_BUSY));
    EXPECT_TRUE(ProjectionClientTrustTimerRunningForTest());

    // A second BYOM request while the first waits: refused, nothing sent.
    ClearSent();
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_BYOM), 1u);
    EXPECT_TRUE(SentMessages().empty());
    // A mirroring request meanwhile: refused with error 426.
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_MIRROR), 1u);
    EXPECT_TRUE(SentMessages().empty());
    NotifyBarrier();
    std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].p1, 426u);
}

TEST_F(Trust, ExpiryGivesUpTheWaitingRequest)
{
    RequestByom();
    ProjectionClientTrustTimerExpireForTest();
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_NONE));
    EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest());
    EXPECT_TRUE(projtest::SawLine("byomTrustStatus is AIR_CLIENT_TRUST_BUSY"));
    // The next request is free to go.
    EXPECT_EQ(RequestByom(), TrustJson(1, ""));
}

struct AnswerCase {
    std::string answer;
    uint32_t status;     // BYOM trust status afterwards
    bool ack;            // 60001 sent
    uint32_t errorCode;  // error event code, 0 for none
};

TEST_F(Trust, AnswersSetTheStatusAcknowledgeAndReport)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, 0);
    const AnswerCase cases[] = {
        {Answer(1, 0, "tok-A"), CONF_TRUST_TRUSTED, true, 0},
        {Answer(1, 1, ""), CONF_TRUST_REFUSED, false, 0},
        {Answer(1, 3, ""), CONF_TRUST_NONE, false, 204},
        {Answer(1, 2, "", 4), CONF_TRUST_NONE, false, 203},
        {Answer(1, 2, "", 7), CONF_TRUST_NONE, false, 0},
        {Answer(1, -1, ""), CONF_TRUST_NONE, false, 0},  // no verifyResult: 5
        // Not JSON: nothing changes, and the timer still runs to end the wait.
        {"{\"cmdID\":1,\"verifyResult\":0", CONF_TRUST_BUSY, false, 0},
    };
    for (const AnswerCase &c : cases) {
        M()->trust.byomTrustStatus.store(CONF_TRUST_NONE);
        RequestByom();
        ClearSent();
        projtest::ClearEvents();
        FeedJson(61000, c.answer);
        NotifyBarrier();
        EXPECT_EQ(ByomStatus(), c.status) << c.answer;
        EXPECT_EQ(ProjectionClientTrustTimerRunningForTest(), c.status == CONF_TRUST_BUSY) << c.answer;
        std::vector<Sent> ack = SentWithId(60001);
        EXPECT_EQ(ack.size(), c.ack ? 1u : 0u) << c.answer;
        if (c.ack && !ack.empty()) {
            // Without its NUL, the token stored before this answer.
            EXPECT_EQ(ack[0].Text(), TrustJson(1, ""));
        }
        std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
        EXPECT_EQ(errors.size(), c.errorCode != 0u ? 1u : 0u) << c.answer;
        if (c.errorCode != 0u && !errors.empty()) {
            EXPECT_EQ(errors[0].p1, c.errorCode) << c.answer;
        }
        ProjectionClientTrustTimerExpireForTest();
    }
}

// The device answers while the request is still being written: its answer is read on the
// channel's own thread and handled before the request's send has returned.
std::string g_earlyAnswer;
void AnswerTrustAtOnce(const Sent &message)
{
    if (message.id == 60000) {
        FeedJson(61000, g_earlyAnswer);
    }
}

TEST_F(Trust, AnAnswerReadBeforeTheSendReturnsEndsTheWait)
{
    const struct {
        std::string answer;
        uint32_t status;
    } cases[] = {
        {Answer(1, 0, "tok-early"), CONF_TRUST_TRUSTED},
        {Answer(1, 1, ""), CONF_TRUST_REFUSED},
        {Answer(1, 3, ""), CONF_TRUST_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        M()->trust.byomTrustStatus.store(CONF_TRUST_NONE);
        g_earlyAnswer = c.answer;
        SetWriteWatch(AnswerTrustAtOnce);
        EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_BYOM), 0u);
        SetWriteWatch(nullptr);
        NotifyBarrier();
        EXPECT_EQ(ByomStatus(), c.status) << "the answer holds, not the wait";
        EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest());
        EXPECT_EQ(M()->trust.trustBusyCmd.load(), 0u);
        // Nothing waits any more: the next request goes out.
        EXPECT_EQ(RequestByom().rfind("{\"cmdID\":1,", 0), 0u);
        ProjectionClientTrustTimerExpireForTest();
    }
}

TEST_F(Trust, ARequestThatCannotBeSentLeavesNothingWaiting)
{
    for (uint32_t before : {CONF_TRUST_NONE, CONF_TRUST_TRUSTED, CONF_TRUST_REFUSED}) {
        SCOPED_TRACE(before);
        M()->trust.byomTrustStatus.store(before);
        projtest::ClearLines();
        FailSends(true);
        EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_BYOM), 1u);
        FailSends(false);
        EXPECT_TRUE(projtest::SawLine("Send60000AuthTcpMsg falied"));
        EXPECT_EQ(ByomStatus(), before);
        EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest());
        EXPECT_EQ(M()->trust.trustBusyCmd.load(), 0u);
        // The next request is free to go.
        EXPECT_EQ(RequestByom(), TrustJson(1, ""));
        ProjectionClientTrustTimerExpireForTest();
    }
}

// The share kind's request submits the capability record (20014, 20004); the device answers
// while the submit is still being written.
void AnswerShareAtOnce(const Sent &message)
{
    if (message.id == 20004) {
        FeedJson(61000, "{\"rootType\":\"Authorization\",\"cmdID\":0,\"verifyResult\":0}");
    }
}

TEST_F(Trust, AShareAnswerReadBeforeTheSubmitReturnsLeavesNoTimerForALaterWait)
{
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    ClearSent();
    SetWriteWatch(AnswerShareAtOnce);
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_SHARE), 0u);
    SetWriteWatch(nullptr);
    NotifyBarrier();
    ASSERT_EQ(SentWithId(20004).size(), 1u);
    EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest()) << "the answer ended the share's wait";
    // A later BYOM request waits on a timer of its own: its expiry, and only its, gives it up.
    EXPECT_EQ(RequestByom(), TrustJson(1, ""));
    EXPECT_TRUE(ProjectionClientTrustTimerRunningForTest());
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_BUSY));
    ProjectionClientTrustTimerExpireForTest();
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_NONE));

    // Unanswered, the share's request waits on the timer it started before the submit.
    ClearSent();
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_SHARE), 0u);
    EXPECT_EQ(SentWithId(20004).size(), 1u);
    EXPECT_TRUE(ProjectionClientTrustTimerRunningForTest());
    ProjectionClientTrustTimerExpireForTest();
    EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest());
}

// A request that cannot leave takes back the timer it started, and only that one: the timer of a
// wait already under way stays with that wait.
TEST_F(Trust, ARequestThatCannotBeSentTakesBackOnlyItsOwnTimer)
{
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    for (uint32_t cmd : {CONF_TRUST_CMD_SHARE, CONF_TRUST_CMD_BYOM}) {
        SCOPED_TRACE(cmd);
        M()->trust.byomTrustStatus.store(CONF_TRUST_NONE);
        projtest::ClearLines();
        FailSends(true);
        EXPECT_EQ(ProjectionRequestTrust(cmd), 1u);
        FailSends(false);
        EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest()) << "alone, its timer goes";

        // The share's request waits, unanswered; the failing request leaves the share's timer.
        EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_SHARE), 0u);
        ASSERT_TRUE(ProjectionClientTrustTimerRunningForTest());
        FailSends(true);
        EXPECT_EQ(ProjectionRequestTrust(cmd), 1u);
        FailSends(false);
        EXPECT_TRUE(ProjectionClientTrustTimerRunningForTest()) << "the waiting share keeps its timer";
        EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_NONE));
        ProjectionClientTrustTimerExpireForTest();
        EXPECT_FALSE(ProjectionClientTrustTimerRunningForTest());
    }
}

TEST_F(Trust, TrustedTokenIsSentWithTheNextRequestAndARefusalWithoutTokenClearsIt)
{
    RequestByom();
    FeedJson(61000, Answer(1, 0, "tok-42"));
    M()->trust.byomTrustStatus.store(CONF_TRUST_NONE);
    EXPECT_EQ(RequestByom(), TrustJson(1, "tok-42"));

    FeedJson(61000, Answer(1, 1, ""));
    M()->trust.byomTrustStatus.store(CONF_TRUST_NONE);
    EXPECT_EQ(RequestByom(), TrustJson(1, ""));
}

TEST_F(Trust, AnswerWithoutSerialNumberIsNotAcknowledged)
{
    SetSerial("");
    RequestByom();
    ClearSent();
    FeedJson(61000, Answer(1, 0, "tok-B"));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_TRUSTED));
    EXPECT_TRUE(SentWithId(60001).empty());
    EXPECT_TRUE(projtest::SawLine("remoteDeviceCapbility.snr) <= 0"));
}

TEST_F(Trust, MirroringSharesTheByomStatusWithoutItsOwnControlType)
{
    ClearSent();
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_MIRROR), 0u);
    std::vector<Sent> sent = SentWithId(60000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent[0].body.data())), TrustJson(2, ""));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_BUSY));
    // A BYOM request while the mirroring request waits: error 427.
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_BYOM), 1u);
    NotifyBarrier();
    std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].p1, 427u);
    FeedJson(61000, Answer(2, 0, "tok-M"));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_TRUSTED));
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), 0u);
}

TEST_F(Trust, MirroringWithItsOwnControlTypeKeepsItsOwnStatus)
{
    M()->devCap.mirrorControlTypePresent.store(1u);
    ClearSent();
    EXPECT_EQ(ProjectionRequestTrust(CONF_TRUST_CMD_MIRROR), 0u);
    std::vector<Sent> sent = SentWithId(60000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), static_cast<uint32_t>(CONF_TRUST_BUSY));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_NONE));
    // A refusal of mirroring resets only its own status and keeps the BYOM token.
    FeedJson(61000, Answer(2, 1, ""));
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), static_cast<uint32_t>(CONF_TRUST_NONE));
    EXPECT_EQ(ByomStatus(), static_cast<uint32_t>(CONF_TRUST_NONE));
    FeedJson(61000, Answer(2, 0, "tok-mirror"));
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), static_cast<uint32_t>(CONF_TRUST_TRUSTED));
    // Its token is not the BYOM token.
    EXPECT_EQ(RequestByom(), TrustJson(1, ""));
}

TEST_F(Trust, ApplicationTokenIsStoredForTheDevice)
{
    const std::string token = "app-token";
    Request(PROJECTION_MSG_SET_TOKEN, Bytes(token.begin(), token.end()));
    EXPECT_TRUE(projtest::SawLine("Set token ret 0 ret"));
    EXPECT_EQ(RequestByom(), TrustJson(1, token));
    // A token longer than 64 characters is refused and the stored one stays.
    const std::string tooLong(65, 'x');
    EXPECT_EQ(ProjectionClientSetTokenProc(PROJECTION_MSG_SET_TOKEN, reinterpret_cast<const uint8_t *>(tooLong.data()),
                                           65u),
              1u);
    ProjectionClientTrustTimerExpireForTest();
    EXPECT_EQ(RequestByom(), TrustJson(1, token));
}

TEST_F(Trust, TokensAreKeptEncryptedPerSerialNumberAndCertificate)
{
    TrustDeviceIdentity a;
    std::memset(&a, 0, sizeof(a));
    std::strcpy(a.sn, "SN-ROOM-0001");
    a.fingerprintLen = TRUST_FINGERPRINT_LEN;
    std::memset(a.fingerprint, 0xA1, sizeof(a.fingerprint));
    TrustDeviceIdentity b = a;
    std::memset(b.fingerprint, 0xB2, sizeof(b.fingerprint));
    TrustDeviceIdentity other = a;
    std::strcpy(other.sn, "SN-ROOM-0002");

    const std::string tokenA = "token-of-the-real-device-0123456789";
    ASSERT_TRUE(TrustTokenSet(a, tokenA.c_str(), static_cast<uint32_t>(tokenA.size())));
    ASSERT_TRUE(TrustTokenSet(b, "token-b", 7u));
    char out[TRUST_TOKEN_MAX + 1u];
    ASSERT_TRUE(TrustTokenGet(a, out, sizeof(out)));
    EXPECT_EQ(std::string(out), tokenA);
    ASSERT_TRUE(TrustTokenGet(b, out, sizeof(out)));
    EXPECT_EQ(std::string(out), "token-b");
    // The same serial number behind another certificate, or another serial number: no token.
    TrustDeviceIdentity c = a;
    c.fingerprintLen = 0;
    EXPECT_FALSE(TrustTokenGet(c, out, sizeof(out)));
    EXPECT_EQ(out[0], '\0');
    EXPECT_FALSE(TrustTokenGet(other, out, sizeof(out)));

    // Never in the clear.
    std::vector<uint8_t> cipher = TrustTokenStoreCipherForTest(a);
    ASSERT_FALSE(cipher.empty());
    EXPECT_EQ(std::search(cipher.begin(), cipher.end(), tokenA.begin(), tokenA.end()), cipher.end());

    // An empty token removes the stored one.
    ASSERT_TRUE(TrustTokenSet(a, "", 0u));
    EXPECT_FALSE(TrustTokenGet(a, out, sizeof(out)));
    EXPECT_TRUE(TrustTokenGet(b, out, sizeof(out)));
}

}  // namespace
