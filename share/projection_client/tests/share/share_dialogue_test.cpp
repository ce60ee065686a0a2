// The share dialogue after the token: the capability records, the device's encoder setting and
// its changes, the opening of the encoder with its announcement, the device's start and stop
// notices, the adjustments of the running stream, the mouse shape and the encode mode.
#include <json/json.h>

#include <functional>

#include "media_real_server.h"
#include "projection_client_capture.h"
#include "share_test_support.h"

namespace sharetest {
namespace {

using projtest::SawLine;

// The values differ from one another on purpose of tracing: profile 66, level 301, 1280 by 720,
// bandwidth 4096 and codec type 4 each turn up again at a fixed offset in the 20014 body that the
// first test reads. Changing a number here means changing the matching expectation there.
const char kScriptCaps[] =
    R"({"rootType":"MediaCaps","commonCaps":{"EncryptCTR":1,"projectPort":2222},"videoCaps":{"videoEncodeCaps":[)"
    R"({"codecType":1,"profile":66,"level":301,"maxResolution":{"width":1280,"height":720},"frameRate":30,)"
    R"("bandWidth":4096,"fecs":2}]},"audioCaps":{"audioDecodeCaps":{"PCMInfo":{"sampleRate":48000,"channel":2},)"
    R"("codecInfo":[{"codecType":4,"sampleRate":48000,"channel":1,"netATE":1}]}}})";

// Reads four bytes, low byte first, starting at a byte offset, not a word index. The whole word
// has to lie inside the body, which is why the tests assert the body size before they read fixed
// offsets.
uint32_t BodyLe32(const ClientMsg &m, size_t at)
{
    return Le32(&m.body.at(at));
}

// The 20007 words have their high byte first, unlike those of 20014. A width of 1280 arrives as 00
// 00 05 00; read with BodyLe32 it would come out as 327680.
uint32_t BodyBe32(const ClientMsg &m, size_t at)
{
    return Be32(&m.body.at(at));
}

// Returns the first message with the id, or null when there is none. The pointer leads into the
// caller's vector, so a result that is used later needs a named vector that outlives it; a
// temporary from Sent() will do only for a null check within the same expression.
const ClientMsg *Find(const std::vector<ClientMsg> &sent, uint16_t id)
{
    for (const ClientMsg &m : sent) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

// Plays the device by hand, one Feed call for each of its answers. The order matters: the setting
// is taken only after the record 20004 has gone out, and the start notice only after that setting.
TEST_F(ShareTest, WholeDialogueSendsItsMessagesInOrderWithTheirBodies)
{
    FeedJson(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, kScriptCaps);
    // Whatever the capability exchange sent is dropped, so that the list of ids compared below
    // begins with the token request.
    ClearSent();
    const Bytes setting = EncoderSetting().Encode();
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, setting);
    // sharePending is 1 from the announcement until the device answers it, and the answer 0 takes
    // it back to 0. The answer alone does not start the share: the status stays at VERIFY until
    // the separate start notice moves it to SEND.
    EXPECT_EQ(Mngr()->sharePending.load(), 1u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0);
    EXPECT_EQ(Mngr()->sharePending.load(), 0u);
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_VERIFY});
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND);
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_SEND});

    // One named copy serves the whole test, because the references byom, record, aux and event
    // below point into it.
    const std::vector<ClientMsg> sent = Sent();
    std::vector<uint16_t> ids;
    for (const ClientMsg &m : sent) {
        ids.push_back(m.id);
        // The id field has a fixed width: the expected value is kTransmitId filled up with zeros
        // to kIdBytes, and each message has to carry it whole, padding included.
        Bytes expectedId(kTransmitId, kTransmitId + sizeof(kTransmitId));
        expectedId.resize(kIdBytes, 0);
        EXPECT_EQ(m.idField, expectedId) << m.id;
        EXPECT_EQ(m.sub, 0u) << m.id;
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, CTRL_MSG_CLT_BYOM_AUDIO_PARAMETER,
                                          PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER,
                                          PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX,
                                          PROJECTION_C_TCP_CLT_2_SRV_SET_EVENT_INFO}));

    // 20014: the negotiated BYOM parameters.
    const ClientMsg &byom = sent[1];
    // A fatal check, since the reads below go as far as offset 1388 and would leave a shorter
    // body.
    ASSERT_EQ(byom.body.size(), 1416u);
    EXPECT_EQ(BodyLe32(byom, 0), 1u);
    // The profile takes one byte at 17 and the level two bytes at 18, so the next full word, the
    // width, starts at 20. Here that gives 66, 301 and 1280 from the capability script.
    EXPECT_EQ(byom.body[17], 66u);
    EXPECT_EQ(Le16(&byom.body[18]), 301u);
    EXPECT_EQ(BodyLe32(byom, 20), 1280u);
    EXPECT_EQ(BodyLe32(byom, 24), 720u);
    EXPECT_EQ(BodyLe32(byom, 52), 2u);
    EXPECT_EQ(BodyLe32(byom, 944), 4096u);
    EXPECT_EQ(BodyLe32(byom, 1372), 4u);
    // 64 here and 116 at offset 1384 do not occur in the capability script; the client supplies
    // them itself, while the 48000 between them matches the script's sample rate.
    EXPECT_EQ(BodyLe32(byom, 1376), 64u);
    EXPECT_EQ(BodyLe32(byom, 1380), 48000u);
    EXPECT_EQ(BodyLe32(byom, 1384), 116u);
    EXPECT_EQ(BodyLe32(byom, 1388), 1u);

    // 20004: the media side's record, with the mouse taken out (it is not sent separately here).
    const ClientMsg &record = sent[2];
    ASSERT_EQ(record.body.size(), 640u);
    EXPECT_EQ(record.body[552], 0u);
    EXPECT_EQ(Le16(&record.body[554]), 0u);
    EXPECT_EQ(record.body[400], 1u) << "the first H.264 capability";

    // 20007: ten big-endian words of the policy type: out of a conference the encoder runs at this
    // computer's own limits; the data size is the device's.
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    // The expected rate and size are asked from the client at run time, so the test holds on
    // computers with different limits.
    const ClientMsg &aux = sent[3];
    ASSERT_EQ(aux.body.size(), 40u);
    EXPECT_EQ(BodyBe32(aux, 0), 0u) << "a policy report names no format";
    EXPECT_EQ(BodyBe32(aux, 4), local.frameRate);
    EXPECT_EQ(BodyBe32(aux, 8), local.width);
    EXPECT_EQ(BodyBe32(aux, 12), local.height);
    // The word at 16 is the report type: 1 for a policy report, 0 for a real-time one. The words
    // at 24 and 28 come from the device's setting, whose default size is 1920 by 1080.
    EXPECT_EQ(BodyBe32(aux, 16), 1u);
    EXPECT_EQ(BodyBe32(aux, 20), 30u);
    EXPECT_EQ(BodyBe32(aux, 24), 1920u);
    EXPECT_EQ(BodyBe32(aux, 28), 1080u);

    EXPECT_TRUE(sent[4].body.empty());

    // 20018: the screen-type event.
    const ClientMsg &event = sent[5];
    ASSERT_FALSE(event.body.empty());
    // The text is sent with its closing zero byte counted in the body. The check for a non-empty
    // body comes first because back() and end() - 1 need at least one byte; the zero is then left
    // out of the text to be parsed.
    EXPECT_EQ(event.body.back(), 0u);
    const std::string text(event.body.begin(), event.body.end() - 1);
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    ASSERT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err));
    EXPECT_EQ(v["UserEventInfo"]["eventId"].asUInt(), 992440753u);
    EXPECT_EQ(v["UserEventInfo"]["faultType"].asString(), "STATICS");
    EXPECT_EQ(v["UserEventInfo"]["faultLevel"].asString(), "IMPORTANT");
    EXPECT_EQ(v["UserEventInfo"]["privacyLevel"].asString(), "PUBLIC");
    EXPECT_EQ(v["UserEventInfo"]["platform"].asString(), "Loomer");
    EXPECT_EQ(v["event"]["paramId"].asUInt(), 0u);
    EXPECT_EQ(v["event"]["name"].asString(), "screen_type");
    EXPECT_EQ(v["event"]["type"].asUInt(), 0u);
    // The order of the two keys is checked in the raw text, because a parsed Json::Value does not
    // keep the order in which members were written. The pattern for the second key includes the
    // writer's space before the colon.
    EXPECT_LT(text.find("\"UserEventInfo\""), text.find("\"event\" :"));

    // Events: the device's setting as given, the mouse style, the start; one broadcast.
    Settle();
    const auto data51 = projtest::EventsWithId(51u);
    ASSERT_EQ(data51.size(), 1u);
    // p2 is the length of the setting in bytes: 92 is the size of one without an extension. The
    // data has to match the fed bytes exactly.
    EXPECT_EQ(data51[0].p2, 92u);
    EXPECT_EQ(data51[0].data, setting);
    const auto style = projtest::EventsWithId(CORVALINK_ON_SERVER_MOUSE_SUPPORT_NOTIFY);
    ASSERT_EQ(style.size(), 1u);
    EXPECT_EQ(style[0].p1, 1u);
    EXPECT_EQ(Count(CORVALINK_ON_START_PLAY), 1u);
    // 65616 is the broadcast for a started share; the tests below expect 65617 when it ends.
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65616u});
    EXPECT_EQ(VideoStreamsCreated(), 1u);
    EXPECT_EQ(ProjectionClientGetEncryptFlag(), 1u) << "the session's cipher mode once caps came";
}

// Sends two kinds of change into one running share. A full setting leads to a new 20007 and leaves
// the channel alone, while a flow-control update changes the channel; neither opens a second video
// stream or announces the share again.
TEST_F(ShareTest, SecondSettingChangesTheRunningShare)
{
    StartSharing();
    // Only the sent messages are cleared here. The events from StartSharing stay, and the event
    // counts at the end of the test include them.
    ClearSent();
    // A full setting: the encoder is told, no second announcement.
    EncoderSetting full;
    full.w = 1280;
    full.h = 720;
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, full.Encode());
    EXPECT_EQ(SentIds(), std::vector<uint16_t>{PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER});
    EXPECT_EQ(BodyBe32(Sent()[0], 8), ProjectionClientGetLocalVideoCaps().width);
    EXPECT_EQ(BodyBe32(Sent()[0], 24), 1280u) << "the device's new data size";
    EXPECT_EQ(VideoStreamsCreated(), 1u);
    EXPECT_EQ(ChannelUpdates(), 0u);
    EXPECT_TRUE(SawLine("CastMouseManager mouseShape[1]"));
    // A flow-control update throttles the running channel.
    EncoderSetting flow;
    // The zero frame rate and profile make this a flow-control update, with the bandwidth of 3000
    // as its real content.
    flow.fps = 0;
    flow.profile = 0;
    flow.bw = 3000;
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, flow.Encode());
    EXPECT_EQ(ChannelUpdates(), 1u);
    // Three settings were reported: the one within StartSharing, the full one and the flow update.
    // The mouse style was reported for the first two only, hence 2 in the next check.
    EXPECT_EQ(Count(51u), 3u);
    EXPECT_EQ(Count(CORVALINK_ON_SERVER_MOUSE_SUPPORT_NOTIFY), 2u) << "no mouse style for a flow update";
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_SEND});
    EXPECT_EQ(SentIds().size(), 2u);
}

TEST_F(ShareTest, MediaSideEncoderReportsCarryTheirType)
{
    StartSharing();
    ClearSent();
    ProjectionClientRealTimeEncoderReport();
    ProjectionClientScreenSizeEncoderReport(1u);
    // The share's own real-time timer may add reports of type 0 of its own on a busy machine:
    // the call's real-time report comes first, and exactly one policy report follows it.
    std::vector<ClientMsg> sent = SentWithReports();
    // Takes out the SHARING_PPT messages, which are no encoder reports, so that the loop can
    // demand the same id and body size of everything left.
    sent.erase(std::remove_if(sent.begin(), sent.end(),
                              [](const ClientMsg &m) { return m.id == PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT; }),
               sent.end());
    ASSERT_GE(sent.size(), 2u);
    // Policy reports are counted instead of being looked up at a fixed index, because a timer
    // report can slip in between the two calls. With one extra the types may read 0, 0, 1, and the
    // count is still 1.
    size_t policy = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].id, PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER);
        ASSERT_EQ(sent[i].body.size(), 40u);
        const uint32_t type = BodyBe32(sent[i], 16);
        EXPECT_TRUE(type == 0u || type == 1u) << "type " << type;
        policy += type == 1u ? 1u : 0u;
        EXPECT_EQ(BodyBe32(sent[i], 8), ProjectionClientGetLocalVideoCaps().width);
    }
    EXPECT_EQ(BodyBe32(sent[0], 16), 0u) << "the real-time report first";
    EXPECT_EQ(policy, 1u);
}

// The JSON text behind the 92 bytes decides whether the encoder's channel is opened and the share
// announced. Without an extension, or with one that does not parse, the share starts and multicast
// stays off.
TEST_F(ShareTest, SettingExtensionDecidesWhetherTheShareStarts)
{
    const struct {
        const char *name;
        Bytes data;
        bool opens;
        uint32_t multiCast;
    } cases[] = {
        {"92 bytes, no extension", EncoderSetting().Encode(), true, 0},
        {"startCast 0", EncoderSetting().Encode(R"({"startCast":0})", true), false, 0},
        {"start with multicast", EncoderSetting().Encode(R"({"startCast":1,"isMultiCast":1})", true), true, 1},
        {"extension not JSON: default start", EncoderSetting().Encode("startCast=0", true), true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, so its state is put back by hand before each of them.
        // Without this the multicast flag of 1 from the third case would still be set in the
        // fourth, which expects 0.
        Mngr()->isMultiCast.store(0);
        Mngr()->shareDataSubmitted.store(0);
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
        // The record has to be sent before the setting is fed, or the setting would be ignored and
        // no case would get as far as its extension.
        ASSERT_EQ(ProjectionClientSendSubmitData(), 0u);
        ClearSent();
        projtest::ClearLines();
        FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, c.data);
        const std::vector<ClientMsg> sent = Sent();
        EXPECT_EQ(Find(sent, PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX) != nullptr, c.opens);
        // The 20007 report goes out in every case, even with startCast 0; only the announcement
        // and the channel depend on the extension.
        EXPECT_EQ(Find(sent, PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER) != nullptr, true);
        EXPECT_EQ(ChannelOpens(), c.opens ? 1u : 0u);
        EXPECT_EQ(Mngr()->sharePending.load(), c.opens ? 1u : 0u);
        EXPECT_EQ(Mngr()->isMultiCast.load(), c.multiCast);
        EXPECT_EQ(Mngr()->shareDataSubmitted.load(), 1u);
        // No answer to the announcement is fed here, so pending would stay at 1 after the first
        // case and spoil the 0 expected in the second.
        Mngr()->sharePending.store(0);
    }
}

// Three inputs that must have no effect: a setting that comes too early, a one-byte refusal and an
// empty change. The log lines tell which branch turned each one away.
TEST_F(ShareTest, SettingsThatAreNotTaken)
{
    // Before the record was sent the device's setting means nothing.
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, EncoderSetting().Encode());
    EXPECT_TRUE(SawLine("not send 20004 no need deal 21004"));
    EXPECT_EQ(Mngr()->shareDataSubmitted.load(), 0u);
    EXPECT_EQ(Count(51u), 0u);

    // One byte: the device does not support this client.
    ASSERT_EQ(ProjectionClientSendSubmitData(), 0u);
    ClearSent();
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, Bytes{'7'});
    // The byte is the character '7', and the log shows it as 7, not as its numeric value 55.
    EXPECT_TRUE(SawLine("Not support the air client, the datalen is: 1, the errcode is: 7"));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Count(51u), 0u);

    // An empty change is refused.
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, Bytes{});
    EXPECT_TRUE(SawLine("the restart encode data is null, datalen:0"));
    // The log is not cleared between the three inputs, so this absence holds for all of them: none
    // got as far as the handling that writes this line.
    EXPECT_FALSE(SawLine("bInConf:"));
}

TEST_F(ShareTest, DeviceStopBetweenAnnouncementAndConfirmationIsIgnored)
{
    // The steps are taken singly instead of through StartSharing, because the test has to halt
    // while the announcement is still unanswered.
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, EncoderSetting().Encode());
    ASSERT_EQ(Mngr()->sharePending.load(), 1u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND);
    EXPECT_TRUE(SawLine("Receive 21007 between 20005 and 21010/21006. so return!"));
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_VERIFY});
    EXPECT_TRUE(Broadcasts().empty());
    // Once confirmed, the same notice ends the share.
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND);
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65617u});
    // The start notice was never fed, so the application was not told of a start and gets no share
    // status for the end, although the stop broadcast still goes out.
    EXPECT_EQ(Count(CORVALINK_ON_SHARE_STATUS), 0u) << "the share had not started";
}

// The two stop notices differ in what they leave behind: 21007 reports reason 0 and leaves the
// real-time timer running, while 31003 reports reason 1 and stops it once, with or without data. A
// refused announcement is tried at the end.
TEST_F(ShareTest, DeviceStopsAndRefusals)
{
    const struct {
        const char *name;
        std::function<void()> stop;
        uint32_t reason;
        std::vector<uint32_t> errors;
        uint32_t encoderCloses;
    } cases[] = {
        {"device stops the share (21007)", [] { FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND); }, 0, {}, 0},
        {"device stops the client (31003)", [] { FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND); }, 1, {}, 1},
        {"device stops the client with data (31003)",
         [] { FeedData(PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND, Bytes{1, 2, 3}); }, 1, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a share of its own, which relies on the case before having brought the
        // status back to CONNECT. The records are cleared only after the start, so that the checks
        // see the stop alone.
        StartSharing();
        projtest::ClearEvents();
        ClearSent();
        MediaSeamResetForTest();
        projtest::ClearLines();
        c.stop();
        EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
        Settle();
        const auto status = projtest::EventsWithId(CORVALINK_ON_SHARE_STATUS);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].p1, 2u);
        EXPECT_EQ(status[0].p2, c.reason);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65617u});
        EXPECT_EQ(RealtimeTimerStops(), c.encoderCloses);
        // The device began the stop, so the client sends no stop message back.
        EXPECT_TRUE(Sent().empty());
        ClearSent();
    }

    // The device refuses the announcement: its reason becomes the error and the share ends here.
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, EncoderSetting().Encode());
    projtest::ClearEvents();
    ClearSent();
    // The first value, 1, is the refusal, where 0 means acceptance; the second is the device's
    // reason. Reason 11 reaches the application as error 22, so it is translated and not passed
    // through.
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 1, 11);
    EXPECT_EQ(Errors(), std::vector<uint32_t>{22u});
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
    // With both flags back at 0, the next share has to send its own record before a setting from
    // the device counts again.
    EXPECT_EQ(Mngr()->submitSent.load(), 0u);
    EXPECT_EQ(Mngr()->shareDataSubmitted.load(), 0u);
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65617u});
}

// The device accepted the share, but this computer cannot open its picture: the share must end
// here, at once, as a local failure; otherwise the device waits and reverse control reports a
// presentation for ever while the application hears nothing.
TEST_F(ShareTest, MediaThatCannotOpenEndsTheShare)
{
    // The failure has to be scripted before the device's setting is fed, because that setting is
    // what makes the client create its video stream.
    projtest::realmedia::Script("create 0x4010000", 1, 2222u);  // no video encode stream
    ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
    projtest::ClearEvents();
    ClearSent();
    FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, EncoderSetting().Encode());

    EXPECT_EQ(Errors(), std::vector<uint32_t>{CORVALINK_SHARE_MEDIA_OPEN_FAILED});
    const auto status = projtest::EventsWithId(CORVALINK_ON_SHARE_STATUS);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].p1, 2u);
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
    EXPECT_EQ(Mngr()->submitSent.load(), 0u);
    EXPECT_EQ(Mngr()->sharePending.load(), 0u);
    const std::vector<uint16_t> ids = SentIds();
    // The device is told to stop but never gets the announcement: the media is opened first, and
    // SEND_AUX follows only when that succeeded.
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint16_t{PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX}), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), uint16_t{PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX}), ids.end());
    const MediaSeamCounts counts = MediaSeamGetCountsForTest();
    EXPECT_EQ(counts.reverseStart, 1u);
    // Reverse control had already been started when the media failed, so the failure path has to
    // undo it; one start needs exactly one stop.
    EXPECT_EQ(counts.reverseStop, 1u) << "reverse control ends with the share";
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65617u});

    // Nothing of the failed share is left behind: with its media back, the next share starts.
    ShareMediaReset();
    ClearSent();
    StartSharing();
}

TEST_F(ShareTest, StartNoticeNeedsTheAnsweredRecordAndRepeats)
{
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND);
    EXPECT_TRUE(SawLine("Receive the state msg before submit data. so return!"));
    EXPECT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_CONNECT});
    EXPECT_EQ(Count(CORVALINK_ON_START_PLAY), 0u);
    StartSharing();
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND);
    // One event comes from the notice within StartSharing and one from the repeat. The notice fed
    // before the share was ignored and adds none.
    EXPECT_EQ(Count(CORVALINK_ON_START_PLAY), 2u);
    EXPECT_EQ(Broadcasts(), std::vector<uint32_t>{65616u}) << "one broadcast per start";
}

TEST_F(ShareTest, StreamAdjustmentsFromTheDevice)
{
    // Key frames only while connected or sharing; the application always hears of the request.
    // (The requests come seconds apart, so the one-per-second limit lets each through.) The
    // share's video stream is open throughout, so each key frame asked for reaches its encoder.
    StartSharing();
    ASSERT_EQ(VideoStreamsCreated(), 1u);
    ClearSent();
    (void)projtest::realmedia::TakeCalls();
    // Each reading moves this clock on by 2000, so two requests can never fall within the same
    // second. It is static so that the lambda can use it without a capture, and atomic so that
    // readings from several threads stay distinct.
    static std::atomic<uint64_t> now{0};
    ProjectionClientSeamSetShareClock([] { return now += 2000u; });
    for (uint32_t state : {uint32_t{PROJECTION_C_STATUS_VERIFYING}, uint32_t{PROJECTION_C_STATUS_CONNECT},
                           uint32_t{PROJECTION_C_STATUS_SEND}}) {
        SetAirStatus(state);
        FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND);
    }
    EXPECT_EQ(Count(50u), 3u);
    // Waits for the two expected key frames, then adds the calls recorded since, so that a third
    // one, from the VERIFYING round, would show up in the count.
    projtest::realmedia::Record frames = projtest::realmedia::RecordUntil("key frame ", 2u);
    frames.Add(projtest::realmedia::TakeCalls());
    EXPECT_EQ(frames.Count("key frame "), 2u);
    EXPECT_TRUE(SawLine("AirStatus is not PROJECTION_C_STATUS_SEND and PROJECTION_C_STATUS_CONNECT: 2"));
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, 25, 2048);
    EXPECT_TRUE(SawLine("Receive FrameCode FrameRate: 25, udwCodeRate: 2048"));
    // Only 0 and 1 are valid states; 3 is logged and rejected.
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, 3);
    EXPECT_TRUE(SawLine("Invalid param"));
    EXPECT_TRUE(SawLine("mouse state:3(0:hidden, 1:show)"));
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, 1400);
    // None of the device's requests above is answered with a message.
    EXPECT_TRUE(Sent().empty());
    // The clock hook is not tied to this test's scope, so it is taken out again; otherwise later
    // code would go on reading the jumping clock.
    ProjectionClientSeamSetShareClock(nullptr);
}

TEST_F(ShareTest, MouseShapesOfItsOwnStreamNeedTheDeviceFeature)
{
    // Shapes 252 and 253 pass with features 2 and 3 but not with 0 or 1, so it is the bit of value
    // 2 that counts and not merely a feature above zero. Shapes 0 and 255 pass without any
    // feature.
    const struct {
        uint32_t feature;
        uint32_t shape;
        uint32_t result;
        bool sent;
    } cases[] = {
        {0, 252, 1, false}, {0, 253, 1, false}, {0, 0, 0, true},   {0, 255, 0, true},
        {2, 252, 0, true},  {3, 253, 0, true},  {1, 252, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.feature) + "/" + std::to_string(c.shape));
        projtest::ClearLines();
        Mngr()->serverFeature.store(c.feature);
        EXPECT_EQ(ProjectionClientMouseShapeProc(PROJECTION_MSG_MOUSE_SHAPE, reinterpret_cast<const uint8_t *>(&c.shape),
                                                 sizeof(c.shape)),
                  c.result);
        EXPECT_EQ(projtest::CountLines("ProjectionClientSetDesktopCaptureMouseShape is"), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_TRUE(SawLine("ProjectionClientSetDesktopCaptureMouseShape is " + std::to_string(c.shape)));
        }
    }
    // The shape is read from a four-byte body, so three bytes are too few and give result 1.
    const uint8_t shortBody[3] = {0};
    EXPECT_EQ(ProjectionClientMouseShapeProc(PROJECTION_MSG_MOUSE_SHAPE, shortBody, sizeof(shortBody)), 1u);
    EXPECT_EQ(CorvalinkSetMouseShape(7u), 1u);
}

TEST_F(ShareTest, EncodeModeChangeRecreatesTheEncoderOnlyWhileSharing)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // The test needs the hardware mode as its starting point, as the later switch to 0 would
    // otherwise change nothing.
    ASSERT_EQ(cfg->hardEncoderMode, 1u);
    ASSERT_EQ(CorvalinkSetHardEncoder(1u), 0u);
    EXPECT_TRUE(SawLine("The current status is not presentation sending. "));
    // Outside a share the call still returns 0, but no encoder is set.
    EXPECT_EQ(projtest::CountLines("VyraMediaSetVideoEncoderParamEx dev type"), 0u);

    StartSharing();
    ClearSent();
    // StartSharing sets the encoder too and writes the same line, so the lines are counted from
    // here and only the increase is checked.
    const size_t opened = projtest::CountLines("VyraMediaSetVideoEncoderParamEx dev type");
    ASSERT_EQ(CorvalinkSetHardEncoder(0u), 0u);
    EXPECT_EQ(cfg->hardEncoderMode, 0u);
    // Recreated, then set again by the change handling of the device's setting.
    EXPECT_EQ(projtest::CountLines("VyraMediaSetVideoEncoderParamEx dev type"), opened + 2u);
    // The software setting went through the change handling: 20007 with its format, and the 4K
    // report follows through the dispatcher.
    ASSERT_TRUE(projtest::WaitFor([] { return Find(Sent(), PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30) != nullptr; }));
    // Copied after the wait, so that it holds the late 4K report as well, and kept in a variable
    // because aux points into it.
    const std::vector<ClientMsg> sent = Sent();
    const ClientMsg *aux = Find(sent, PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(BodyBe32(*aux, 0), 0u);
    EXPECT_EQ(BodyBe32(*aux, 8), ProjectionClientGetLocalVideoCaps().width);
    // Recreating the encoder belongs to the running share, so the device gets no second
    // announcement.
    EXPECT_EQ(Find(sent, PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX), nullptr);
    EXPECT_TRUE(SawLine("out Set Recreate Encode "));
}

}  // namespace
}  // namespace sharetest
