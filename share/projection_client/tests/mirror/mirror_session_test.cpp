// The mirror session's control side through the running engine and the real receive path: the
// start decided by the mirror authorisation mode and trust state, the wait for the device's
// capabilities, the device's answer with keys, multiplex ids and the multicast decision, key
// updates taken only whole, the device's stop, release and trust notice, the user's stop, and the
// two tables of application codes.
// The program's media-control service is the scripted stand-in: these tests set the mirror
// block's stream ids straight (no decoder stream the real server created), and the watchdog's
// cases need the decoder's statistics text and the preview answers scripted per case; the mirror
// on the real server and its plug-ins is the mirror road program's.
#include <json/json.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "conference_family.h"
#include "media_service_stand_in.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_transportadapt.h"
#include "share_test_support.h"
#include "vyra_mediacontrol_msg.h"

namespace sharetest {

void ShareMediaReset()
{
    projtest::media::Reset();
}

// Every stream is made by the same CREATE_STREAM_FROM_SRC call, so the word of the call decides:
// one carrying anything other than MEDIA_STREAM_VIDEO_ENCODE is not counted.
size_t ShareMediaVideoStreamsCreated()
{
    size_t n = 0;
    for (const projtest::media::Call &c : projtest::media::CallsOf(CREATE_STREAM_FROM_SRC)) {
        n += c.word == MEDIA_STREAM_VIDEO_ENCODE ? 1u : 0u;
    }
    return n;
}

}  // namespace sharetest

namespace mirrorsessiontest {
namespace {

using sharetest::Bytes;
using sharetest::ClientMsg;

// EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL, so
// the buffer has room for both. Its return value leaves the NUL out, and the resize cuts it off:
// 32 bytes get a buffer of 45 and give a text of 44.
std::string B64(const Bytes &bytes)
{
    std::string out(4u * ((bytes.size() + 2u) / 3u) + 1u, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes Filled(size_t n, uint8_t v)
{
    return Bytes(n, v);
}

// Keeps the order in which Sent() lists the messages. An id that was not sent gives an empty
// vector, so callers check the size before they index.
std::vector<ClientMsg> SentWithId(uint16_t id)
{
    std::vector<ClientMsg> out;
    for (const ClientMsg &m : sharetest::Sent()) {
        if (m.id == id) {
            out.push_back(m);
        }
    }
    return out;
}

// Texts are compared as parsed values, so member order and white space do not matter. A text that
// does not parse is recorded with EXPECT, because GoogleTest's ASSERT macros cannot be used in a
// function that returns a value.
Json::Value Parse(const std::string &text)
{
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
}

// The first parameter of each event with this id, in order. Comparing the whole vector checks the
// codes, their order and their number at once, and an empty vector means that no such event came.
std::vector<uint32_t> Codes(uint32_t eventId)
{
    std::vector<uint32_t> codes;
    for (const projtest::Event &e : projtest::EventsWithId(eventId)) {
        codes.push_back(e.p1);
    }
    return codes;
}

// Setting the flag under the lock and then broadcasting lets a start that is already waiting go
// on. With 0 the next start has to wait for the device's capabilities.
void SetCapsReceived(uint32_t value)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ASSERT_NE(cfg, nullptr);
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    cfg->byomMediaCapFlag = value;
    (void)pthread_cond_broadcast(&cfg->capsWaitCond);
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
}

// Gives the three members without braces or a trailing comma, so that a test can put them into a
// 51003 or a 43000 object among other members.
std::string Keys(const Bytes &key, const Bytes &iv, const Bytes &aad)
{
    return "\"key\":\"" + B64(key) + "\",\"IV\":\"" + B64(iv) + "\",\"aad\":\"" + B64(aad) + "\"";
}

// The common ground of the mirror tests: the mirror block exists, the device's capabilities count
// as received, and the session is connected and allowed to start directly. The fixtures further
// down derive from it and add a decoder stream id.
class MirrorSession : public sharetest::ShareTest {
protected:
    void SetUp() override
    {
        sharetest::ShareTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function. Without this
        // check the lines below would go on to use a manager that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(MirrorCastBlockInit(), 0u);
        // The start event carries eight bytes, the mirror's width and height as two 32-bit
        // numbers.
        projtest::ExpectDataLen(CORVALINK_ON_START_MIRROR_CONTROL, 8u);
        SetCapsReceived(1u);
        ResetSession();
    }
    void TearDown() override
    {
        ProjectionClientStopTrustTimer();
        ResetSession();
        SetCapsReceived(0u);
        // The capabilities test sets this wait to 20 and then to 30000. It is put back here so
        // that later tests do not inherit either value.
        MirrorSessionSetCapsWaitForTest(3000u);
        MirrorCastBlockFree();
        // Comes last because ResetSession above still reaches into the manager that the base
        // fixture set up.
        sharetest::ShareTest::TearDown();
    }
    // Brings back every session value that the tables change. Tests with several cases call it for
    // each case, since otherwise a trust state, a mode or a mirroring status would carry over into
    // the next one.
    static void ResetSession()
    {
        ProjectionClientTcpGlbMngr *m = sharetest::Mngr();
        // Stopped before the trust fields are cleared, so that a timer still running from a trust
        // request cannot change them afterwards.
        ProjectionClientStopTrustTimer();
        m->reconnectCount.store(0u);
        m->devCap.imageCtl0.store(0u);
        m->devCap.imageCtl1.store(0u);
        m->trust.byomTrustStatus.store(CONF_TRUST_NONE);
        m->trust.mirrorTrustStatus.store(CONF_TRUST_NONE);
        m->trust.trustBusyCmd.store(0u);
        // Mode 1 together with the direct flag is a combination that sends the request without
        // asking for trust, so tests that are not about authorisation can start a mirror with no
        // further set-up.
        m->mirrorControlType.store(1u);
        m->isMirrorAuthed.store(1u);
        m->isMultiCast.store(0u);
        ProjectionClientGetGlbCfg()->mirrorAuthorisation = 0u;
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    }
    // Empties the sent messages, the events and the log lines. The media service's recorded calls
    // are not touched; those are dropped with projtest::media::Reset.
    static void Clear()
    {
        sharetest::ClearSent();
        projtest::ClearEvents();
        projtest::ClearLines();
    }
    // Posts a request without a body and waits until the main thread has dealt with it, so the
    // caller can check results straight away. The 0 asserted here only says that the request was
    // taken; a refusal shows up later as an error event.
    static void Request(uint32_t id)
    {
        ASSERT_EQ(ProjectionClientPostRequest(id, 0u, nullptr, 0u, 0u), 0u);
        projtest::MainBarrier();
    }
};

TEST_F(MirrorSession, TheStartFollowsTheAuthorisationModeAndTrust)
{
    // kRequest means that 50003 goes to the device, kTrust that 60000 with cmdID 2 goes instead,
    // and kNothing that neither is sent.
    enum Outcome { kRequest, kTrust, kNothing };
    const struct {
        const char *name;
        // The columns go to mirrorControlType, isMirrorAuthed, mirrorAuthorisation and the two
        // trust states, in that order. The direct flag decides in modes 1 and 3 but not in mode 2,
        // and mode 0 looks at the flag and the trust states as well.
        uint32_t mode, direct, flag, byomTrust, mirrorTrust;
        Outcome outcome;
        uint32_t error;  // code of the error event, 0 for none
    } cases[] = {
        {"view only sends", 2, 0, 0, 0, 0, kRequest, 0},
        {"mode 1, direct", 1, 1, 0, 0, 0, kRequest, 0},
        {"mode 1, not direct", 1, 0, 0, 0, 0, kTrust, 0},
        {"mode 3, direct", 3, 1, 0, 0, 0, kRequest, 0},
        {"mode 3, not direct", 3, 0, 0, 0, 0, kTrust, 0},
        {"mode 0, flag and direct", 0, 1, 1, 0, 0, kRequest, 0},
        {"mode 0, trusted", 0, 0, 0, CONF_TRUST_TRUSTED, 0, kRequest, 0},
        {"mode 0, refused", 0, 0, 0, CONF_TRUST_REFUSED, 0, kNothing, 422},
        {"mode 0, untrusted", 0, 0, 0, CONF_TRUST_NONE, 0, kTrust, 0},
        {"mode 0, flag, mirror trust refused", 0, 0, 1, CONF_TRUST_TRUSTED, CONF_TRUST_REFUSED, kNothing, 422},
        {"mode 0, flag, mirror untrusted", 0, 0, 1, CONF_TRUST_TRUSTED, CONF_TRUST_NONE, kTrust, 41},
        {"an unknown mode", 7, 1, 0, 0, 0, kNothing, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Also stops a trust timer and restores the connected status left by the row before, so
        // that each row depends on its own columns only.
        ResetSession();
        ProjectionClientTcpGlbMngr *m = sharetest::Mngr();
        m->mirrorControlType.store(c.mode);
        m->isMirrorAuthed.store(c.direct);
        ProjectionClientGetGlbCfg()->mirrorAuthorisation = c.flag;
        m->trust.byomTrustStatus.store(c.byomTrust);
        m->trust.mirrorTrustStatus.store(c.mirrorTrust);
        Clear();
        Request(PROJECTION_MSG_START_REVERSE);
        EXPECT_EQ(SentWithId(50003).size(), c.outcome == kRequest ? 1u : 0u);
        const std::vector<ClientMsg> trust = SentWithId(60000);
        ASSERT_EQ(trust.size(), c.outcome == kTrust ? 1u : 0u);
        if (!trust.empty()) {
            EXPECT_EQ(Parse(trust[0].Text())["cmdID"], 2);
        }
        // An error does not rule out a message: in the row with flag 1, BYOM trusted and mirror
        // trust none, the trust question goes out and error 41 is told as well. Comparing whole
        // vectors also catches a second event.
        EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), c.error != 0u ? std::vector<uint32_t>{c.error}
                                                                  : std::vector<uint32_t>{});
    }
}

// ResetSession leaves a state in which the start would go straight out, so whatever stops a row
// here comes from its own columns.
TEST_F(MirrorSession, TheStartIsRefusedDuringAShareReconnectSwitchOffOrBusyTrust)
{
    const struct {
        const char *name;
        // supported and switchedOn go to imageCtl0 and imageCtl1. Error 409 needs the first set
        // and the second clear; with both 0, as in the rows about trust, image control does not
        // stand in the way.
        uint32_t status, reconnect, supported, switchedOn, byomTrust, busyCmd;
        std::vector<uint32_t> errors;
    } cases[] = {
        {"during a share", PROJECTION_C_STATUS_SEND, 0, 0, 0, 0, 0, {405}},
        {"during a reconnect", PROJECTION_C_STATUS_CONNECT, 1, 0, 0, 0, 0, {425}},
        {"image control switched off", PROJECTION_C_STATUS_CONNECT, 0, 1, 0, 0, 0, {409}},
        {"image control switched on", PROJECTION_C_STATUS_CONNECT, 0, 1, 1, 0, 0, {}},
        {"BYOM trust waiting", PROJECTION_C_STATUS_CONNECT, 0, 0, 0, CONF_TRUST_BUSY, CONF_TRUST_CMD_BYOM, {426}},
        {"BYOM trust busy, nothing waiting", PROJECTION_C_STATUS_CONNECT, 0, 0, 0, CONF_TRUST_BUSY, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        ProjectionClientTcpGlbMngr *m = sharetest::Mngr();
        // Has to come after ResetSession, which puts the status back to connected.
        SetAirStatus(c.status);
        m->reconnectCount.store(c.reconnect);
        m->devCap.imageCtl0.store(c.supported);
        m->devCap.imageCtl1.store(c.switchedOn);
        m->trust.byomTrustStatus.store(c.byomTrust);
        m->trust.trustBusyCmd.store(c.busyCmd);
        Clear();
        Request(PROJECTION_MSG_START_REVERSE);
        // An empty error list is not enough to expect a request. In the last row trust is busy
        // with no command waiting, and the start then ends without an error and without a 50003.
        const bool sends = c.errors.empty() && c.byomTrust != CONF_TRUST_BUSY;
        EXPECT_EQ(SentWithId(50003).size(), sends ? 1u : 0u);
        EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), c.errors);
    }
}

TEST_F(MirrorSession, TheRequestCarriesTheMirrorDecodeCapabilityAndWaitsForTheDevicesCapabilities)
{
    ProjectionClientInitCapabilities();
    // This is what the expected multicastCaps support of 1 further down comes from.
    sharetest::Mngr()->isMultiCast.store(1u);
    // Mode 2 sends whatever the direct flag and trust state are, so authorisation plays no part in
    // this test.
    sharetest::Mngr()->mirrorControlType.store(2u);
    Clear();
    Request(PROJECTION_MSG_START_REVERSE);
    std::vector<ClientMsg> sent = SentWithId(50003);
    ASSERT_EQ(sent.size(), 1u);
    // back() and end() - 1 below are undefined on an empty body, so the test must stop here if
    // there is none.
    ASSERT_FALSE(sent[0].body.empty());
    EXPECT_EQ(sent[0].body.back(), 0u) << "the text goes with its terminating zero";
    const std::string text(sent[0].body.begin(), sent[0].body.end() - 1);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    // The expected numbers are taken from the same capabilities the client reports, so the test
    // follows a change in them. Only the width is pinned to a fixed value, 1920.
    ProjectionMirrorCaps caps{};
    ASSERT_TRUE(MirrorCastDecodeCaps(&caps));
    Json::Value want;
    want["cmdID"] = 1;
    want["mirrorProjectionCaps"]["videoEncode"]["codecType"] = caps.codec;
    want["mirrorProjectionCaps"]["videoEncode"]["resolution"]["width"] = caps.width;
    want["mirrorProjectionCaps"]["videoEncode"]["resolution"]["height"] = caps.height;
    want["mirrorProjectionCaps"]["videoEncode"]["bandWidth"] = caps.bandwidth;
    want["mirrorProjectionCaps"]["videoEncode"]["framerate"] = caps.frameRate;
    want["mirrorProjectionCaps"]["profile"] = caps.profile;
    want["mirrorProjectionCaps"]["level"] = caps.level;
    want["multicastCaps"]["support"] = 1;
    EXPECT_EQ(caps.width, 1920u);
    // The expected document is written out and parsed again because JsonCpp treats a signed and an
    // unsigned number as different types. The unsigned 1920 put in above would not equal the
    // signed 1920 that the parser makes of the same digits.
    EXPECT_EQ(Parse(text), Parse(Json::writeString(Json::StreamWriterBuilder(), want)));

    // Before the device's capabilities: the wait ends in 440 and nothing goes out.
    SetCapsReceived(0u);
    // A short wait keeps the timeout case quick. Request returns only after the main thread has
    // finished waiting, so the error event can be checked at once.
    MirrorSessionSetCapsWaitForTest(20u);
    Clear();
    Request(PROJECTION_MSG_START_REVERSE);
    EXPECT_TRUE(SentWithId(50003).empty());
    EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), std::vector<uint32_t>{440u});
    EXPECT_TRUE(projtest::SawLine("[IMAGE_CTL_BOARD][50003] Open failed, Reason: Wait 31005 timeout !"));

    // Capabilities arriving during the wait let the request go.
    MirrorSessionSetCapsWaitForTest(30000u);
    Clear();
    // Posted without Request, whose barrier would hold this thread until the wait was over, while
    // it is this same thread that has to set the flag.
    ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_START_REVERSE, 0u, nullptr, 0u, 0u), 0u);
    // The log line shows that the start has reached its wait. Setting the flag earlier would let
    // the request through without the wait being tested at all.
    ASSERT_TRUE(projtest::WaitFor([] { return projtest::SawLine("Wait for 31005 response!"); }));
    SetCapsReceived(1u);
    projtest::MainBarrier();
    EXPECT_EQ(SentWithId(50003).size(), 1u);
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
}

TEST_F(MirrorSession, ASuccessfulAnswerTakesTheKeysMultiplexIdsAndStartsTheMirror)
{
    // Multicast is chosen only if the session supports it, the answer says transNetwork 1 and the
    // address is in range. This sets the first of the three.
    sharetest::Mngr()->isMultiCast.store(1u);
    // Every byte differs from every other: the key runs from 0x40 to 0x5F, the IV from 0x90 to
    // 0x9F and the additional data from 0xC0 to 0xCF. A swapped field, a shifted copy or a short
    // one therefore shows in the comparisons.
    Bytes key(32), iv(16), aad(16);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x40u + i);
    }
    for (size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<uint8_t>(0x90u + i);
        aad[i] = static_cast<uint8_t>(0xC0u + i);
    }
    Clear();
    sharetest::FeedJson(51003, "{\"cmdID\":1,\"result\":0," + Keys(key, iv, aad) +
                                   ",\"rtpMirrorEncMultiplexId\":1234,\"rtcpMirrorEncMultiplexId\":1235,"
                                   "\"castIp\":\"239.1.2.3\",\"castPort\":5004,\"transNetwork\":1}");
    projtest::NotifyBarrier();
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_MIRRORING));
    // 65618 is told when the mirror starts; 65619 follows at the end of the test when it closes.
    EXPECT_EQ(sharetest::Broadcasts(), std::vector<uint32_t>{65618u});

    ProjectionClientTcpGlbMngr *m = sharetest::Mngr();
    EXPECT_EQ(m->mirrorKeyBlock.index, 0);
    EXPECT_EQ(Bytes(m->mirrorKeyBlock.key[0], m->mirrorKeyBlock.key[0] + 32), key);
    EXPECT_EQ(Bytes(m->mirrorKeyBlock.iv, m->mirrorKeyBlock.iv + 16), iv);
    EXPECT_EQ(Bytes(m->mirrorKeyBlock.aad, m->mirrorKeyBlock.aad + 16), aad);
    // The stream's crypto record is built from these keys.
    VyraMediaCryptoInfo record;
    ProjectionClientFillCryptoRecord(m->mirrorKeyBlock, 1u, 98u, &record);
    EXPECT_EQ(Bytes(record.keys[0].key, record.keys[0].key + 32), key);
    EXPECT_EQ(Bytes(record.iv, record.iv + 16), iv);

    uint32_t rtp = 0, rtcp = 0;
    // Asserted because a callback that did not run would leave both locals at 0, and the failure
    // would look like ids that were not taken.
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        rtp = b.decoder.rtpMultiplexId;
        rtcp = b.decoder.rtcpMultiplexId;
    }));
    EXPECT_EQ(rtp, 1234u);
    EXPECT_EQ(rtcp, 1235u);
    EXPECT_TRUE(MirrorSessionMulticastForTest());
    EXPECT_EQ(std::string(ProjectionClientGetHttpsClientGlbMngr()->castIp), "239.1.2.3");
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->castPort, 5004u);

    // The stream request goes out without a body; the application learns the mirror's size.
    const std::vector<ClientMsg> req = SentWithId(50005);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_TRUE(req[0].body.empty());
    // Event 300 marks the opened session. Its counterpart 303 is expected once the session closes.
    EXPECT_EQ(projtest::EventsWithId(300u).size(), 1u);
    const std::vector<projtest::Event> started = projtest::EventsWithId(CORVALINK_ON_START_MIRROR_CONTROL);
    ASSERT_EQ(started.size(), 1u);
    ProjectionMirrorCaps caps{};
    ASSERT_TRUE(MirrorCastDecodeCaps(&caps));
    ASSERT_EQ(started[0].data.size(), 8u);
    // Two little-endian numbers, width first. A width of 1920 arrives as the bytes 80 07 00 00.
    EXPECT_EQ(sharetest::Le32(&started[0].data[0]), caps.width);
    EXPECT_EQ(sharetest::Le32(&started[0].data[4]), caps.height);

    // The device ends it: connected again, the application and the subscribers told.
    Clear();
    // cmdID 0 ends the mirror. With result 0 the application gets the plain stop event; a result
    // that has its own code, such as 106, is covered in the test of the tables.
    sharetest::FeedJson(51003, R"({"cmdID":0,"result":0})");
    projtest::NotifyBarrier();
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_CONNECT));
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_STOP_MIRROR_CONTROL).size(), 1u);
    EXPECT_EQ(projtest::EventsWithId(303u).size(), 1u);
    EXPECT_EQ(sharetest::Broadcasts(), std::vector<uint32_t>{65619u});
}

TEST_F(MirrorSession, TheMulticastDecision)
{
    const struct {
        const char *ip;
        uint32_t network, supported;
        bool multicast;
    } cases[] = {
        {"224.0.1.0", 1, 1, true},       {"239.255.255.255", 1, 1, true}, {"224.0.0.255", 1, 1, false},
        {"240.0.0.0", 1, 1, false},      {"192.168.1.20", 1, 1, false},   {"239.1.2.3", 0, 1, false},
        {"239.1.2.3", 1, 0, false},      {"not an address", 1, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip);
        ResetSession();
        // Set after ResetSession, which clears it. Left at 0, every row would come out as unicast.
        sharetest::Mngr()->isMultiCast.store(c.supported);
        Clear();
        sharetest::FeedJson(51003, std::string("{\"cmdID\":1,\"result\":0,\"castIp\":\"") + c.ip +
                                       "\",\"castPort\":6000,\"transNetwork\":" + std::to_string(c.network) + "}");
        EXPECT_EQ(MirrorSessionMulticastForTest(), c.multicast);
        // The first two rows store port 6000, so from the third row on this also checks that a
        // declined multicast clears the port. The watchdog tests below use a port other than 0 as
        // the sign of multicast.
        EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->castPort, c.multicast ? 6000u : 0u);
        // The stream request goes out either way, so a declined multicast address does not keep
        // the mirror from starting.
        EXPECT_EQ(SentWithId(50005).size(), 1u);
    }
}

TEST_F(MirrorSession, KeysAreTakenOnlyWholeAndUpdatesAreAnswered)
{
    // These fill values differ from the 0x44, 0x55 and 0x66 used in the refused updates, so a
    // field taken from one of those would be seen.
    const Bytes key = Filled(32, 0x11), iv = Filled(16, 0x22), aad = Filled(16, 0x33);
    sharetest::FeedJson(43000, "{\"rootType\":\"mirrorKeyUpdate\"," + Keys(key, iv, aad) + "}");
    ProjectionClientTcpGlbMngr *m = sharetest::Mngr();
    ASSERT_EQ(Bytes(m->mirrorKeyBlock.key[0], m->mirrorKeyBlock.key[0] + 32), key);
    // Each update has one thing wrong with it. Keys of 31, 32 and 33 bytes all encode to 44
    // characters and differ only in their padding, so the length of the text cannot tell them
    // apart; the decoded bytes have to be counted.
    const struct {
        const char *name;
        std::string body;
    } refused[] = {
        {"key of 31 bytes", Keys(Filled(31, 0x44), Filled(16, 0x55), Filled(16, 0x66))},
        {"key of 33 bytes", Keys(Filled(33, 0x44), Filled(16, 0x55), Filled(16, 0x66))},
        {"IV of 15 bytes", Keys(Filled(32, 0x44), Filled(15, 0x55), Filled(16, 0x66))},
        {"additional data of 17 bytes", Keys(Filled(32, 0x44), Filled(16, 0x55), Filled(17, 0x66))},
        {"no IV", "\"key\":\"" + B64(Filled(32, 0x44)) + "\",\"aad\":\"" + B64(Filled(16, 0x66)) + "\""},
        {"key not Base64", "\"key\":\"***\",\"IV\":\"" + B64(iv) + "\",\"aad\":\"" + B64(aad) + "\""},
        {"a key text of 129 characters", "\"key\":\"" + std::string(129, 'A') + "\",\"IV\":\"" + B64(iv) +
                                             "\",\"aad\":\"" + B64(aad) + "\""},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        sharetest::ClearSent();
        sharetest::FeedJson(43000, "{\"rootType\":\"mirrorKeyUpdate\"," + c.body + "}");
        // All three fields are compared in each row. In the row with a 15-byte IV the key is well
        // formed, and storing it before the IV had been checked would leave the block with a key
        // and an IV that do not belong together.
        EXPECT_EQ(Bytes(m->mirrorKeyBlock.key[0], m->mirrorKeyBlock.key[0] + 32), key);
        EXPECT_EQ(Bytes(m->mirrorKeyBlock.iv, m->mirrorKeyBlock.iv + 16), iv);
        EXPECT_EQ(Bytes(m->mirrorKeyBlock.aad, m->mirrorKeyBlock.aad + 16), aad);
        const std::vector<ClientMsg> answer = SentWithId(44000);
        // A refused update still gets its answer, exactly one, with result 1.
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(Parse(answer[0].Text())["result"], 1);
    }
    // A whole update replaces the keys; the answer echoes the key text, without a terminating zero.
    const Bytes key2 = Filled(32, 0x77);
    sharetest::ClearSent();
    sharetest::FeedJson(43000, "{\"rootType\":\"mirrorKeyUpdate\"," + Keys(key2, iv, aad) + "}");
    EXPECT_EQ(Bytes(m->mirrorKeyBlock.key[0], m->mirrorKeyBlock.key[0] + 32), key2);
    const std::vector<ClientMsg> answer = SentWithId(44000);
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_FALSE(answer[0].body.empty());
    // The 50003 text is the other way round: it does end in a zero byte, and tests that parse it
    // cut that byte off first.
    EXPECT_NE(answer[0].body.back(), 0u);
    Json::Value want;
    want["rootType"] = "mirrorKeyUpdateRsp";
    want["result"] = 0;
    want["token"] = "";
    want["key"] = B64(key2);
    EXPECT_EQ(Parse(answer[0].Text()), Parse(Json::writeString(Json::StreamWriterBuilder(), want)));

    // A 51003 with keys of another length starts the mirror with the keys it had.
    sharetest::FeedJson(51003, "{\"cmdID\":1,\"result\":0," + Keys(Filled(16, 0x99), iv, aad) + "}");
    // An update on 43000 with a bad key is answered as failed. In the start answer the bad key is
    // passed over and the mirror still opens.
    EXPECT_EQ(Bytes(m->mirrorKeyBlock.key[0], m->mirrorKeyBlock.key[0] + 32), key2);
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_MIRRORING));
}

TEST_F(MirrorSession, ReasonAndErrorTables)
{
    // A code of 0 marks a reason that has none, so no event is expected. Besides single reasons
    // the table covers the gaps between them and the largest 32-bit value. Two reasons may share a
    // code: 14 and 15 both give 432.
    const struct {
        uint32_t reason, code;
    } errors[] = {{1, 404},  {2, 405},  {3, 406},  {4, 407},  {5, 408},   {6, 409},   {9, 424},
                  {10, 423}, {12, 439}, {13, 434}, {14, 432}, {15, 432},  {16, 431},  {17, 500},
                  {18, 426}, {19, 440}, {100, 410}, {101, 411}, {105, 422}, {107, 41}, {0, 0},
                  {7, 0},    {8, 0},    {11, 0},   {20, 0},   {106, 0},   {0xFFFFFFFF, 0}};
    for (const auto &c : errors) {
        SCOPED_TRACE(c.reason);
        Clear();
        ProjectionClientNotifyErrorReason(c.reason);
        projtest::NotifyBarrier();
        EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), c.code != 0u ? std::vector<uint32_t>{c.code}
                                                                 : std::vector<uint32_t>{});
        // The log line must appear exactly for the reasons without a code, so a reason that is
        // known must not write it either.
        EXPECT_EQ(projtest::SawLine("Notify error reason code is invalid."), c.code == 0u);
    }
    // A separate table with separate meanings. Reason 106 gives nothing above but 428 here, 107
    // gives 41 above but nothing here, and 8 is known only here. An entry changed in one table
    // must not be copied into the other.
    const struct {
        uint32_t reason, code;
    } reasons[] = {{3, 406},   {7, 412},   {8, 421},   {14, 432}, {102, 418}, {103, 419}, {104, 420},
                   {106, 428}, {108, 417}, {109, 438}, {1, 0},    {5, 0},     {107, 0},   {110, 0}};
    for (const auto &c : reasons) {
        SCOPED_TRACE(c.reason);
        Clear();
        // Returns 0 for a reason that has a code and 1 for one that has none, and in the second
        // case sends no event.
        EXPECT_EQ(ProjectionClientNotifyMirrorReason(c.reason), c.code != 0u ? 0u : 1u);
        projtest::NotifyBarrier();
        EXPECT_EQ(Codes(CORVALINK_ON_CONNECT_RESULT), c.code != 0u ? std::vector<uint32_t>{c.code}
                                                                   : std::vector<uint32_t>{});
    }
    // Through the device's answers: a refusal with result 13 gives 434, one with 11 nothing.
    Clear();
    sharetest::FeedJson(51003, R"({"cmdID":1,"result":13})");
    sharetest::FeedJson(51003, R"({"cmdID":1,"result":11})");
    projtest::NotifyBarrier();
    EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), std::vector<uint32_t>{434u});
    // A refused start leaves the session connected and asks for no stream.
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_CONNECT));
    EXPECT_TRUE(SentWithId(50005).empty());
    // A device stop for network reasons while mirroring: 428 instead of the plain stop.
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    Clear();
    sharetest::FeedJson(51003, R"({"cmdID":0,"result":106})");
    projtest::NotifyBarrier();
    EXPECT_EQ(Codes(CORVALINK_ON_CONNECT_RESULT), std::vector<uint32_t>{428u});
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_STOP_MIRROR_CONTROL).empty());
}

TEST_F(MirrorSession, ReleaseTrustNoticeAndTheUsersStopCloseTheSession)
{
    const struct {
        const char *name;
        uint16_t id;
        std::string body;
        // Used both as the expected number of 303 events and as the answer to whether the status
        // goes back to connected. A release closes the session even if its reason, such as 5, has
        // no code; without a usable reason it is ignored. A trust notice closes only with cmdID 1,
        // yet it is told to the application in each row, a missing cmdID as 0.
        uint32_t closes;
        std::vector<uint32_t> reasons;  // event 203
        std::vector<uint32_t> notices;  // event 202
    } cases[] = {
        {"release with reason 3", 52001, R"({"reason":3})", 1, {406}, {}},
        {"release with reason 5", 52001, R"({"reason":5})", 1, {}, {}},
        {"release without a reason", 52001, R"({"other":3})", 0, {}, {}},
        {"release with a negative reason", 52001, R"({"reason":-2})", 0, {}, {}},
        {"trust notice 1", 62000, R"({"cmdID":1})", 1, {}, {1}},
        {"trust notice 0", 62000, R"({"cmdID":0})", 0, {}, {0}},
        {"trust notice without cmdID", 62000, R"({})", 0, {}, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, because a row that closes the session leaves it connected.
        SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
        Clear();
        sharetest::FeedJson(c.id, c.body);
        projtest::NotifyBarrier();
        EXPECT_EQ(projtest::EventsWithId(303u).size(), c.closes);
        EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(c.closes != 0u ? PROJECTION_C_STATUS_CONNECT
                                                                        : PROJECTION_C_STATUS_MIRRORING));
        EXPECT_EQ(Codes(CORVALINK_ON_CONNECT_RESULT), c.reasons);
        EXPECT_EQ(Codes(CORVALINK_ON_AUTHORIZE_NOTIFY), c.notices);
    }
    // The user's stop: 50003 with cmdID 0, the session closed, event 201.
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    Clear();
    Request(PROJECTION_MSG_STOP_REVERSE);
    const std::vector<ClientMsg> stop = SentWithId(50003);
    ASSERT_EQ(stop.size(), 1u);
    // The last byte is the terminating zero, which is not part of the JSON text.
    EXPECT_EQ(Parse(std::string(stop[0].body.begin(), stop[0].body.end() - 1))["cmdID"], 0);
    EXPECT_EQ(projtest::EventsWithId(303u).size(), 1u);
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_STOP_MIRROR_CONTROL).size(), 1u);
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_CONNECT));
    uint32_t stopped = 0;
    // The stop leaves its mark in the mirror block, where it can still be read after the session
    // has closed.
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { stopped = b.stopRequested; }));
    EXPECT_EQ(stopped, 1u);
}

}  // namespace
}  // namespace mirrorsessiontest

namespace mirrorsessiontest {
namespace {

// MirrorWatch puts this id into the mirror block, and FlowRequests checks that the bandwidth
// requests name it.
constexpr uint32_t kDecoderStream = 0x2010042u;

// The decoder stream's statistics as the service answers them (frame rate and loss in one text).
void Statistics(uint32_t frames, uint32_t loss)
{
    const std::string text = "{\"frameRate\":" + std::to_string(frames) + ",\"realTimeStatis\":{\"netLostPer\":" +
                             std::to_string(loss) + "}}";
    // Four zero bytes, the length of the text with its NUL, then the text itself. With frames 25
    // and loss 0 the text has 50 characters, so the length says 51 and the whole reply has 59
    // bytes.
    std::vector<uint8_t> reply(8, 0u);
    const uint32_t len = static_cast<uint32_t>(text.size() + 1u);
    std::memcpy(&reply[4], &len, 4);
    reply.insert(reply.end(), text.c_str(), text.c_str() + len);
    projtest::media::SetReply(STREAM_GET_PARAM, reply);
}

// STREAM_CONTROL carries other commands too, such as the picture mode, so the calls are filtered
// by cmd. The result holds every bitrate asked since the last media Reset, oldest first.
std::vector<uint32_t> FlowRequests()
{
    std::vector<uint32_t> out;
    for (const projtest::media::Call &c : projtest::media::CallsOf(STREAM_CONTROL)) {
        const Json::Value doc = projtest::media::ParseJson(c.text);
        if (doc["cmd"] == "flowControlReq") {
            EXPECT_EQ(c.streamId, kDecoderStream);
            out.push_back(doc["param"]["bitrate"].asUInt());
        }
    }
    return out;
}

// Drives the watchdog by calling its tick directly, with statistics scripted for each tick, so
// thirty ticks pass without any real waiting.
class MirrorWatch : public MirrorSession {
protected:
    void SetUp() override
    {
        MirrorSession::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Needs the mirror block, which the base SetUp creates.
        ASSERT_TRUE(ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.decoder.streamId = kDecoderStream; }));
        MirrorWatchdogReset();
        projtest::media::Reset();
    }
    void TearDown() override
    {
        // The port lives in a manager that outlasts the test, and a value left there would make
        // the next watchdog run count as multicast. The result of the session stop that follows is
        // dropped, since only the bandwidth test activates the control.
        ProjectionClientGetHttpsClientGlbMngr()->castPort = 0u;
        (void)TransSessionStop();
        MirrorWatchdogReset();
        projtest::media::Reset();
        MirrorSession::TearDown();
    }
};

TEST_F(MirrorWatch, MissingFramesGiveTheirCodesOnTheirTicks)
{
    const struct {
        const char *name;
        uint32_t castPort;
        // The one tick that reports frames, 25 of them; the ticks before and after it report 0.
        uint32_t firstFrameTick;  // 0: none comes
        std::vector<uint32_t> codes;
        size_t stops;
    } cases[] = {
        {"unicast, no frame", 0u, 0u, {418u, 418u, 417u}, 1u},
        {"multicast, no frame", 5004u, 0u, {438u, 418u, 418u, 417u}, 1u},
        {"a frame at the third tick, then none", 5004u, 3u, {418u, 418u}, 0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The watchdog's count of ticks without frames would otherwise run on from the row before.
        MirrorWatchdogReset();
        ProjectionClientGetHttpsClientGlbMngr()->castPort = c.castPort;
        Clear();
        for (uint32_t tick = 1; tick <= 30; ++tick) {
            // Must be set before the tick that reads it. The loss stays at 0 so that only the
            // frame rate varies.
            Statistics(tick == c.firstFrameTick ? 25u : 0u, 0u);
            MirrorWatchdogTick();
        }
        projtest::NotifyBarrier();
        // The codes are compared in order after all thirty ticks. Multicast without a frame adds
        // 438 in front of the unicast codes. One frame at the third tick is enough to leave out
        // 438 as well as 417, and the stop sent to the device with it.
        EXPECT_EQ(Codes(CORVALINK_ON_CONNECT_RESULT), c.codes);
        const std::vector<ClientMsg> stops = SentWithId(50003);
        ASSERT_EQ(stops.size(), c.stops);
        if (!stops.empty()) {
            EXPECT_EQ(Parse(std::string(stops[0].body.begin(), stops[0].body.end() - 1))["cmdID"], 0);
        }
    }
}

TEST_F(MirrorWatch, TheBandwidthAskedFollowsTheLossAndIsAskedOnlyOnChange)
{
    ASSERT_EQ(TransActiveBandWidthCtrl(4096u), 0u);
    // Drops whatever activating the control sent, so that the lists below start out empty.
    projtest::media::Reset();
    const struct {
        uint32_t loss;
        // The calls are not reset between ticks, so each list repeats the requests before it. A
        // list that does not grow means that the tick asked for nothing.
        std::vector<uint32_t> requests;  // all flow requests so far
    } ticks[] = {
        {0u, {}},                  // the first value (4096) is where the device starts
        {30u, {2148u}},            // a quarter lost: one level down at once
        {30u, {2148u, 2048u}},     // the lowest level is asked as 2048
        {30u, {2148u, 2048u}},     // it stays: nothing asked again
        {0u, {2148u, 2048u}},
    };
    int n = 0;
    for (const auto &t : ticks) {
        SCOPED_TRACE(++n);
        // The steady frame rate keeps the watch for missing frames out of this test.
        Statistics(25u, t.loss);
        MirrorWatchdogTick();
        // The request has to have reached the service before it is counted.
        projtest::media::Barrier();
        EXPECT_EQ(FlowRequests(), t.requests);
    }
}

}  // namespace
}  // namespace mirrorsessiontest

namespace mirrorsessiontest {
namespace {

// MirrorSurface stores this as the decoder's stream, and LastPreview expects it at the head of the
// preview request.
constexpr uint32_t kSurfaceStream = 0x2010077u;

// Three 32-bit fields (kind, mode and text length), then the text and a NUL that the length does
// not count. An empty text therefore makes 13 bytes. In the tests kind 0 tells a surface, 1 shows
// it and 2 destroys it; mode 1 is the client's own surface and mode 0 the service's. extraLength
// makes the length field disagree with the text.
Bytes SurfaceNotice(uint32_t kind, int32_t mode, const std::string &text, int extraLength = 0)
{
    Bytes b(12, 0u);
    const uint32_t length = static_cast<uint32_t>(static_cast<int>(text.size()) + extraLength);
    std::memcpy(&b[0], &kind, 4);
    std::memcpy(&b[4], &mode, 4);
    std::memcpy(&b[8], &length, 4);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0u);
    return b;
}

uint32_t Surface(const Bytes &notice)
{
    return MirrorDealSurfaceInfo(notice.data(), static_cast<uint32_t>(notice.size()));
}

// Reads the record out of the most recent preview request.
VyraMediaPreviewInfo LastPreview()
{
    VyraMediaPreviewInfo p;
    // Filled with 0xFF so that a missing request cannot pass for a surface whose id and position
    // are 0.
    std::memset(&p, 0xFF, sizeof(p));
    const std::vector<projtest::media::Call> calls = projtest::media::CallsOf(START_STREAM_PREVIEW);
    EXPECT_FALSE(calls.empty());
    // The request: the stream id, four spare bytes, then the record.
    if (!calls.empty() && calls.back().body.size() >= 8u + sizeof(p)) {
        EXPECT_EQ(sharetest::Le32(calls.back().body.data()), kSurfaceStream);
        std::memcpy(&p, calls.back().body.data() + 8, sizeof(p));
    } else {
        ADD_FAILURE() << "no whole preview request";
    }
    return p;
}

// Surface notices for a mirror with a decoder stream. The surface told last is kept outside the
// fixture, so it is reset both before and after each test; the first test relies on starting with
// window 0.
class MirrorSurface : public MirrorSession {
protected:
    void SetUp() override
    {
        MirrorSession::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.decoder.streamId = kSurfaceStream; }));
        MirrorSurfaceResetForTest();
        projtest::media::Reset();
    }
    void TearDown() override
    {
        MirrorSurfaceResetForTest();
        projtest::media::Reset();
        MirrorSession::TearDown();
    }
};

TEST_F(MirrorSurface, TheClientsOwnSurfaceKeepsItsIdAndWholeGeometry)
{
    // Destroyed before any surface was told: window 0.
    EXPECT_EQ(Surface(SurfaceNotice(2, 1, "")), 0u);
    projtest::media::Barrier();
    std::vector<projtest::media::Call> destroyed = projtest::media::CallsOf(DEVICE_CONTROL);
    ASSERT_EQ(destroyed.size(), 1u);
    // The notice goes to this id and not to the decoder's stream; the window is named in the JSON
    // text.
    EXPECT_EQ(destroyed[0].streamId, 0x1050000u);
    EXPECT_EQ(projtest::media::ParseJson(destroyed[0].text)["windowId"], 0);
    EXPECT_EQ(projtest::media::ParseJson(destroyed[0].text)["cmd"], "notifyWindowDestroyed");
    EXPECT_EQ(projtest::media::CallsOf(STOP_STREAM_PREVIEW).size(), 1u);

    // The rows build on each other and must stay in this order: each expects what remains after
    // all the rows before it. The broken size still brings in id 8 but keeps the whole geometry of
    // the first row, while the row without an id returns 1 and changes nothing, although its size
    // is whole.
    const struct {
        const char *name;
        std::string text;
        uint32_t result;
        uint32_t id;
        int32_t x, y;
        uint32_t w, h;
    } cases[] = {
        {"whole", R"({"surfaceId":9,"size":{"x":-5,"y":10,"width":800,"height":600}})", 0, 9, -5, 10, 800, 600},
        {"id only", R"({"surfaceId":7})", 0, 7, -5, 10, 800, 600},
        {"a broken size", R"({"surfaceId":8,"size":{"x":1,"y":2,"width":-3,"height":4}})", 0, 8, -5, 10, 800, 600},
        {"no id", R"({"size":{"x":1,"y":2,"width":3,"height":4}})", 1, 8, -5, 10, 800, 600},
        {"not JSON", "surface", 1, 8, -5, 10, 800, 600},
        {"a new whole one", R"({"surfaceId":11,"size":{"x":0,"y":0,"width":1920,"height":1080}})", 0, 11, 0, 0,
         1920, 1080},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the service's calls but not the surface, which has to last from row to row.
        projtest::media::Reset();
        projtest::media::SetReply(START_STREAM_PREVIEW, Bytes(12, 0u));  // the preview shown
        EXPECT_EQ(Surface(SurfaceNotice(0, 1, c.text)), c.result);
        // Showing the surface is what makes the kept id and geometry visible, also after a notice
        // that was refused.
        EXPECT_EQ(Surface(SurfaceNotice(1, 1, "")), 0u);
        projtest::media::Barrier();
        const VyraMediaPreviewInfo p = LastPreview();
        EXPECT_EQ(p.streamId, kSurfaceStream);
        EXPECT_EQ(p.renderTarget, c.id);
        // Cast back to signed for the comparison: as an unsigned 32-bit number, -5 would read
        // 4294967291.
        EXPECT_EQ(static_cast<int32_t>(p.x), c.x);
        EXPECT_EQ(static_cast<int32_t>(p.y), c.y);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
    }
    projtest::media::Reset();
    EXPECT_EQ(Surface(SurfaceNotice(2, 1, "")), 0u);
    projtest::media::Barrier();
    destroyed = projtest::media::CallsOf(DEVICE_CONTROL);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(projtest::media::ParseJson(destroyed[0].text)["windowId"], 11);
}

TEST_F(MirrorSurface, TheServicesSurfaceGetsTheTextAndAntiJitterOff)
{
    const std::string text = R"({"surface":"view-3","w":640})";
    EXPECT_EQ(Surface(SurfaceNotice(1, 0, text)), 0u);
    projtest::media::Barrier();
    const std::vector<projtest::media::Call> set = projtest::media::CallsOf(SET_SURFACE_VIEW_INFO);
    ASSERT_EQ(set.size(), 1u);
    // The request holds more than the text, so the text is looked for inside the body.
    EXPECT_NE(std::string(set[0].body.begin(), set[0].body.end()).find(text), std::string::npos);
    const std::vector<projtest::media::Call> control = projtest::media::CallsOf(STREAM_CONTROL);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].streamId, kSurfaceStream);
    EXPECT_EQ(projtest::media::ParseJson(control[0].text)["cmd"], "setMediaPictureMode");
    EXPECT_EQ(projtest::media::ParseJson(control[0].text)["state"], 0);
    // In this mode the client starts no preview of its own.
    EXPECT_TRUE(projtest::media::CallsOf(START_STREAM_PREVIEW).empty());
    // Destroyed: the text goes to be cleared, nothing else.
    projtest::media::Reset();
    EXPECT_EQ(Surface(SurfaceNotice(2, 0, text)), 0u);
    projtest::media::Barrier();
    EXPECT_EQ(projtest::media::CallsOf(SET_SURFACE_VIEW_INFO).size(), 1u);
    EXPECT_TRUE(projtest::media::CallsOf(STREAM_CONTROL).empty());
}

TEST_F(MirrorSurface, NoticesWhoseTextDoesNotFitAreRefused)
{
    // Each of these must return 1 without a single call to the service. In the first, the text has
    // 15 characters but the length says 16: that would just reach over the NUL and leave no byte
    // for a terminator.
    const struct {
        const char *name;
        Bytes notice;
    } cases[] = {
        {"length one past the body", SurfaceNotice(0, 1, R"({"surfaceId":5})", 1)},
        {"length far past the body", SurfaceNotice(1, 0, "abc", 1 << 30)},
        {"no NUL at the end", [] {
             // The length is right here, and only the last byte is wrong.
             Bytes b = SurfaceNotice(1, 0, "abc");
             b.back() = 'x';
             return b;
         }()},
        {"head only", Bytes(12, 0u)},
        {"shorter than the head", Bytes(5, 0u)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        projtest::media::Reset();
        EXPECT_EQ(MirrorDealSurfaceInfo(c.notice.data(), static_cast<uint32_t>(c.notice.size())), 1u);
        projtest::media::Barrier();
        // These are the five requests that accepted notices lead to in the two tests above.
        for (uint32_t id : {uint32_t{SET_SURFACE_VIEW_INFO}, uint32_t{START_STREAM_PREVIEW},
                            uint32_t{STOP_STREAM_PREVIEW}, uint32_t{STREAM_CONTROL}, uint32_t{DEVICE_CONTROL}}) {
            EXPECT_TRUE(projtest::media::CallsOf(id).empty()) << std::hex << id;
        }
    }
    // The surface id stays what it was.
    projtest::media::SetReply(START_STREAM_PREVIEW, Bytes(12, 0u));
    EXPECT_EQ(Surface(SurfaceNotice(1, 1, "")), 0u);
    projtest::media::Barrier();
    // No surface was told in this test, so the id is still 0. The 5 from the first refused notice
    // must not appear.
    EXPECT_EQ(LastPreview().renderTarget, 0u);
}

}  // namespace
}  // namespace mirrorsessiontest

namespace mirrorsessiontest {
namespace {

// Kept in the mirror block by MirrorRender and expected in the calls that bind, update and set
// parameters.
constexpr uint32_t kRenderStream = 0x2010099u;

// Tests requests from the application about the render window, and some messages from the device,
// on a mirror whose decoder has a stream and a size.
class MirrorRender : public MirrorSession {
protected:
    void SetUp() override
    {
        MirrorSession::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ProjectionClientWithMirrorBlock([](MirrorBasic &b) {
            b.decoder.streamId = kRenderStream;
            // The size of the preview in the bind test comes from these two values.
            b.decoder.width = 1920u;
            b.decoder.height = 1080u;
        }));
        projtest::media::Reset();
        projtest::media::SetReply(START_STREAM_PREVIEW, Bytes(12, 0u));
        Clear();
    }
    void TearDown() override
    {
        projtest::media::Reset();
        MirrorSession::TearDown();
    }
    // The order of the barriers matters: the main thread handles the request and makes the media
    // calls, so it has to finish before waiting for the service makes sense. An empty body is
    // posted as a null pointer with length 0.
    static void Post(uint32_t id, const Bytes &body)
    {
        ASSERT_EQ(ProjectionClientPostRequest(id, 0u, body.empty() ? nullptr : body.data(),
                                              static_cast<uint32_t>(body.size()), 0u),
                  0u);
        projtest::MainBarrier();
        projtest::media::Barrier();
    }
    // The request body is the bare 32-bit index in the machine's byte order.
    static Bytes Index(uint32_t v)
    {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    }
};

TEST_F(MirrorRender, TheWindowIsBoundUpdatedAndUnbound)
{
    Post(PROJECTION_MSG_BIND_RENDER, Index(7u));
    std::vector<projtest::media::Call> preview = projtest::media::CallsOf(START_STREAM_PREVIEW);
    ASSERT_EQ(preview.size(), 1u);
    // Keeps the copy below from reading past the end of a request that is too short.
    ASSERT_GE(preview[0].body.size(), 8u + sizeof(VyraMediaPreviewInfo));
    EXPECT_EQ(sharetest::Le32(preview[0].body.data()), kRenderStream);
    VyraMediaPreviewInfo p;
    std::memcpy(&p, preview[0].body.data() + 8, sizeof(p));
    EXPECT_EQ(p.streamId, kRenderStream);
    EXPECT_EQ(p.renderTarget, 7u);
    EXPECT_EQ(p.x, 0u);
    EXPECT_EQ(p.y, 0u);
    EXPECT_EQ(p.width, 1920u);
    EXPECT_EQ(p.height, 1080u);
    // The bound window is remembered. The update below replaces it, and unbinding sets it back to
    // 0.
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->renderIndex, 7u);

    Post(PROJECTION_MSG_UPDATE_RENDER, Index(9u));
    // The window is changed by a control document that names the new handle.
    const std::vector<Json::Value> docs = projtest::media::Docs(kRenderStream, 0x2030000u);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]["winHandle"].asUInt(), 9u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->renderIndex, 9u);

    Post(PROJECTION_MSG_UNBIND_RENDER, Index(9u));
    EXPECT_EQ(projtest::media::CallsOf(STOP_STREAM_PREVIEW).size(), 1u);
    EXPECT_EQ(projtest::media::CallsOf(STREAM_STOP).size(), 1u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->renderIndex, 0u);
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());

    // Unbound twice: the stream is stopped again and the request fails (416).
    Post(PROJECTION_MSG_UNBIND_RENDER, Index(9u));
    // The calls were not reset, so 2 stands for one stop from each unbind.
    EXPECT_EQ(projtest::media::CallsOf(STREAM_STOP).size(), 2u);
    EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), std::vector<uint32_t>{416u});
}

TEST_F(MirrorRender, RequestsWithoutAWholeIndexOrStreamFail)
{
    // Two bytes are too few for the four-byte index, and the next request has no body at all.
    Post(PROJECTION_MSG_BIND_RENDER, Bytes(2, 1u));
    Post(PROJECTION_MSG_BIND_RENDER, {});
    EXPECT_TRUE(projtest::media::CallsOf(START_STREAM_PREVIEW).empty());
    // The request below has a whole index, so this stream id alone makes it fail.
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.decoder.streamId = 0xFFFFFFFFu; }));
    Post(PROJECTION_MSG_BIND_RENDER, Index(3u));
    EXPECT_TRUE(projtest::media::CallsOf(START_STREAM_PREVIEW).empty());
    // One 415 for each of the three requests. The extra parentheses are needed because the macro
    // would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(Codes(CORVALINK_ON_ERROR_NOTIFY), (std::vector<uint32_t>{415u, 415u, 415u}));
}

}  // namespace
}  // namespace mirrorsessiontest

namespace mirrorsessiontest {
namespace {

TEST_F(MirrorRender, TheDevicesStreamParametersGoToTheDecoderUnchanged)
{
    const std::string text = R"({"realTimeParam":{"jitterBuffer":80}})";
    sharetest::FeedJson(52002, text);
    projtest::media::Barrier();
    const std::vector<projtest::media::Call> set = projtest::media::CallsOf(STREAM_SET_PARAM);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].streamId, kRenderStream);
    EXPECT_EQ(set[0].word, 0x3000000u);
    // Compared as text and not as parsed JSON, so even a change in formatting on the way would be
    // noticed.
    EXPECT_EQ(set[0].text, text);
}

TEST_F(MirrorRender, TheDevicesCapabilitiesAreToldAgainOnRequest)
{
    sharetest::Mngr()->devCap.camera.store(1u);
    sharetest::Mngr()->devCap.volume.store(37u);
    MirrorSyncServerAbility();
    // The event is waited for here, since no barrier has been passed since the call.
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 1u));
    const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY)[0];
    // The copy below takes a whole record, so the size has to match first.
    ASSERT_EQ(e.data.size(), sizeof(RemoteDeviceCapabilitys));
    RemoteDeviceCapabilitys rec;
    std::memcpy(&rec, e.data.data(), sizeof(rec));
    EXPECT_EQ(rec.camera, 1u);
    EXPECT_EQ(rec.volume, 37u);
    // ResetSession does not touch these two values, so they are put back here.
    sharetest::Mngr()->devCap.camera.store(0u);
    sharetest::Mngr()->devCap.volume.store(0u);
}

}  // namespace
}  // namespace mirrorsessiontest
