// Conference control: the application's requests as the device reads them (40001, 40002), the
// device's updates, results and status as events, its conference state (21014), and the
// presentation, frame-move and annotation notices with their state guards.
#include <cstring>

#include "conf_support.h"

using namespace conftest;
using projtest::Event;
using projtest::EventsWithId;
using projtest::NotifyBarrier;

namespace {

// Drives conference control in both directions against a captured channel. Requests and direct
// handler calls leave frames that SentMessages decodes, while blocks passed to FeedDevice come
// back as recorded events. Request returns only after a barrier request posted behind it has run,
// so frames can be read at once; fed messages need NotifyBarrier before their events are read.
// Frames and events accumulate, so looped cases clear them first.
class Conference : public ConfTest {};

// One request and the frame it must cause: appValue is the word the application posts, type and
// wireValue are the first and third words of the 40001 body.
struct SetCase {
    uint32_t msgId;
    uint32_t appValue;
    uint32_t type;
    uint32_t wireValue;
};

TEST_F(Conference, ControlSetsReachTheDeviceWithMicrophoneAndSpeakerInverted)
{
    // Microphone and speaker flip, so an application mute of 1 goes out as 0. Camera mute keeps
    // its sense but is reduced to 0 or 1 (5 becomes 1), while the volume 37 and the end value 2
    // pass unchanged.
    const SetCase cases[] = {
        {PROJECTION_MSG_MIC_MUTE, 1, 0, 0},        {PROJECTION_MSG_MIC_MUTE, 0, 0, 1},
        {PROJECTION_MSG_CAMERA_MUTE, 5, 1, 1},     {PROJECTION_MSG_CAMERA_MUTE, 0, 1, 0},
        {PROJECTION_MSG_SPEAKER_VOLUME, 37, 2, 37}, {PROJECTION_MSG_LEAVE_CONF, 1, 3, 1},
        {PROJECTION_MSG_SPEAKER_MUTE, 0, 4, 1},    {PROJECTION_MSG_SPEAKER_MUTE, 1, 4, 0},
        {PROJECTION_MSG_END_CONF, 2, 5, 2},
    };
    for (const SetCase &c : cases) {
        ClearSent();
        Request(c.msgId, Word(c.appValue));
        std::vector<Sent> sent = SentMessages();
        ASSERT_EQ(sent.size(), 1u) << c.msgId << "/" << c.appValue;
        EXPECT_EQ(sent[0].id, 40001u);
        EXPECT_EQ(sent[0].sub, 0u);
        Bytes want;
        // The body is always five little-endian words, 20 bytes; volume 37 gives 2, 0, 37, 0, 0.
        for (uint32_t w : {c.type, 0u, c.wireValue, 0u, 0u}) {
            ctrltest::PutLe32(want, w);
        }
        EXPECT_EQ(sent[0].body, want) << c.msgId << "/" << c.appValue;
    }
}

TEST_F(Conference, ControlSetWithAnotherBodyLengthSendsNothing)
{
    // The handler returns 0 even for a refused length, so the log line and the absence of a frame
    // are what show the refusal.
    EXPECT_EQ(ProjectionClientConfCtrlSetProc(PROJECTION_MSG_MIC_MUTE, Word(1).data(), 3u), 0u);
    EXPECT_TRUE(projtest::SawLine("need len 4, cur len 3"));
    // A body that is too long is refused as well, this time through the request queue.
    Request(PROJECTION_MSG_CAMERA_MUTE, Bytes(8, 1));
    EXPECT_TRUE(SentMessages().empty());
}

TEST_F(Conference, StatusQueryIsABodylessRequest)
{
    Request(PROJECTION_MSG_SERVICE_STATUS, {});
    std::vector<Sent> sent = SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 40002u);
    // Decode has already stripped the session identifier, so an empty body means that nothing
    // follows it in the frame.
    EXPECT_TRUE(sent[0].body.empty());
}

// Builds a device body of five words cut to len bytes. In 40001 a is the type and c the value; in
// 40002 a is the type and b the result. Lengths of 16 and 12 give the too-short cases.
Bytes ConfBody(uint32_t a, uint32_t b, uint32_t c, size_t len = 20)
{
    Bytes out;
    for (uint32_t w : {a, b, c, 0u, 0u}) {
        ctrltest::PutLe32(out, w);
    }
    out.resize(len);
    return out;
}

struct DeviceCase {
    uint16_t id;
    Bytes body;
    uint32_t event;     // 0xFFFF: none
    uint32_t word;      // data word of the event (or the error code in p1 for event 0)
};

TEST_F(Conference, DeviceUpdatesAndResultsBecomeTheirEvents)
{
    // Values are translated on the way in too: microphone 1 becomes event word 0, and camera 3
    // becomes 1. An unknown type is silent in 40001 (type 6), but a failed result of unknown type
    // 9 in 40002 still raises an error, with code 6.
    const DeviceCase cases[] = {
        // 40001: the device's own changes.
        {40001, ConfBody(0, 0, 1), CORVALINK_ON_UPDATE_MIC, 0},
        {40001, ConfBody(0, 0, 0), CORVALINK_ON_UPDATE_MIC, 1},
        {40001, ConfBody(1, 0, 3), CORVALINK_ON_UPDATE_CAMERA, 1},
        {40001, ConfBody(2, 0, 60), CORVALINK_ON_UPDATE_VOLUME, 60},
        {40001, ConfBody(4, 0, 1), CORVALINK_ON_UPDATE_SPEAKER, 0},
        {40001, ConfBody(5, 0, 7), CORVALINK_ON_UPDATE_END, 7},
        {40001, ConfBody(6, 0, 1), 0xFFFF, 0},
        {40001, ConfBody(0, 0, 1, 16), 0xFFFF, 0},
        // 40002: results of the application's sets; 0 is a failure with the type's code.
        {40002, ConfBody(3, 0, 0), CORVALINK_ON_ERROR_NOTIFY, 10},
        {40002, ConfBody(3, 1, 0), CORVALINK_ON_LEAVE_CONF, 1},
        {40002, ConfBody(0, 2, 0), CORVALINK_ON_SET_MIC_MUTE, 2},
        {40002, ConfBody(1, 0, 0), CORVALINK_ON_ERROR_NOTIFY, 9},
        {40002, ConfBody(9, 0, 0), CORVALINK_ON_ERROR_NOTIFY, 6},
        {40002, ConfBody(0, 1, 0, 12), 0xFFFF, 0},
    };
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, sizeof(ProjectionErrorRecord));
    for (uint32_t ev : {CORVALINK_ON_UPDATE_MIC, CORVALINK_ON_UPDATE_CAMERA, CORVALINK_ON_UPDATE_VOLUME,
                        CORVALINK_ON_UPDATE_SPEAKER, CORVALINK_ON_UPDATE_END, CORVALINK_ON_LEAVE_CONF,
                        CORVALINK_ON_SET_MIC_MUTE}) {
        projtest::ExpectDataLen(ev, 4);
    }
    for (const DeviceCase &c : cases) {
        projtest::ClearEvents();
        FeedDevice(ctrltest::DataMsg(c.id, c.body));
        // Without this wait, an empty event list could just mean that the event had not arrived
        // yet.
        NotifyBarrier();
        std::vector<Event> got;
        // Events with id 0xFE are left out so that the exact counts below cover only what the fed
        // message caused.
        for (const Event &e : projtest::Events()) {
            if (e.id != 0xFEu) {
                got.push_back(e);
            }
        }
        if (c.event == 0xFFFF) {
            EXPECT_TRUE(got.empty()) << c.id << " body " << c.body.size();
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.id;
        EXPECT_EQ(got[0].id, c.event) << c.id;
        if (c.event == CORVALINK_ON_ERROR_NOTIFY) {
            EXPECT_EQ(got[0].p1, c.word);
            // The error code must appear both in p1 and in the record, at word 65, which is byte
            // offset 260; DataWord fails if the recorded data is shorter than 264 bytes.
            EXPECT_EQ(DataWord(got[0], 65), c.word);
        } else {
            EXPECT_EQ(DataWord(got[0], 0), c.word);
        }
    }
}

TEST_F(Conference, StatusRecordOfBothLengths)
{
    projtest::ExpectDataLen(CORVALINK_ON_SERVICE_STATUS, sizeof(CorvalinkRemoteServiceStatus));
    // The short form is 4 bytes plus three words, 16 in all; the long form has a fourth word and
    // takes 20.
    Bytes shortForm = {0, 0, 1, 0};  // microphone 0 (muted), camera 1 (muted)
    for (uint32_t w : {55u, 0u, 1u}) {
        ctrltest::PutLe32(shortForm, w);
    }
    Bytes longForm = {1, 0, 0, 0};
    for (uint32_t w : {20u, 3u, 0u, 1u}) {
        ctrltest::PutLe32(longForm, w);
    }
    FeedDevice(ctrltest::DataMsg(40003, shortForm));
    FeedDevice(ctrltest::DataMsg(40003, longForm));
    // Twelve bytes match neither form, so this message must add no third event.
    FeedDevice(ctrltest::DataMsg(40003, Bytes(12, 0)));
    NotifyBarrier();
    std::vector<Event> st = EventsWithId(CORVALINK_ON_SERVICE_STATUS);
    ASSERT_EQ(st.size(), 2u);
    // The microphone flips (0 gives 1), while camera and volume keep their values. The last event
    // word is 0 for the short form, which ends before the word that supplies the 1 in the long
    // one.
    const uint32_t want[2][6] = {{1, 1, 55, 1, 1, 0}, {0, 0, 20, 0, 0, 1}};
    for (size_t i = 0; i < 2; ++i) {
        for (size_t w = 0; w < 6; ++w) {
            EXPECT_EQ(DataWord(st[i], w), want[i][w]) << i << "/" << w;
        }
    }
}

TEST_F(Conference, ConferenceStateIsReportedOncePerChangeAndTakesTheCameraBack)
{
    projtest::ExpectDataLen(CORVALINK_ON_CONF_AUX_STATE, sizeof(ConfAuxState));
    // Both flags are set beforehand so the test can show that entering a conference clears the
    // camera flag and leaves the microphone flag standing.
    M()->byom.flags.store(BYOM_FLAG_CAMERA | BYOM_FLAG_MIC);
    FeedDevice(ctrltest::CompactMsg(21014, 3, 0));
    FeedDevice(ctrltest::CompactMsg(21014, 3, 0));
    // The raw value differs from the previous 3 but also normalises to 1, so the comparison for
    // changes has to use normalised states.
    FeedDevice(ctrltest::CompactMsg(21014, 1, 0));  // same normalised states: no second event
    NotifyBarrier();
    std::vector<Event> ev = EventsWithId(CORVALINK_ON_CONF_AUX_STATE);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(DataWord(ev[0], 0), 1u);
    EXPECT_EQ(DataWord(ev[0], 1), 0u);
    EXPECT_EQ(M()->confState.load(), 1u);
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_MIC));

    // Both states change here, yet one event carries them together; confState follows the first of
    // the two.
    FeedDevice(ctrltest::CompactMsg(21014, 0, 1));
    NotifyBarrier();
    ev = EventsWithId(CORVALINK_ON_CONF_AUX_STATE);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(DataWord(ev[1], 0), 0u);
    EXPECT_EQ(DataWord(ev[1], 1), 1u);
    EXPECT_EQ(M()->confState.load(), 0u);
}

TEST_F(Conference, ShareNoticesGoOutOnlyWhileAShareIsNegotiated)
{
    const char annotation[] = "pen:down";
    for (uint32_t state = 0; state <= 7; ++state) {
        SetAirStatus(state);
        ClearSent();
        // Only states 3 to 5 let the notices out. The loop runs from 0 to 7 to cover both edges,
        // and each call returns 0 when it sends and 1 when it is refused.
        const bool allowed = state >= 3 && state <= 5;
        const uint32_t want = allowed ? 0u : 1u;
        // The handler is called directly because Request does not hand back its return value. The
        // order of these three calls fixes the order of the frames checked below.
        EXPECT_EQ(ProjectionClientPresentationStateProc(PROJECTION_MSG_PRESENTATION_STATE, Word(2).data(), 4u), want)
            << state;
        EXPECT_EQ(ProjectionClientSendFrameMoveState(1u), want) << state;
        EXPECT_EQ(ProjectionClientSendAnnotationNotice(annotation, 8u), want) << state;
        std::vector<Sent> sent = SentMessages();
        if (!allowed) {
            EXPECT_TRUE(sent.empty()) << state;
            continue;
        }
        ASSERT_EQ(sent.size(), 3u) << state;
        EXPECT_EQ(sent[0].id, 30003u);
        EXPECT_EQ(sent[0].sub, 1u);
        EXPECT_EQ(sent[0].Text(), "{\"isFastPenUsed\":1,\"supportCursorRecognition\":1}\n");
        EXPECT_EQ(sent[1].id, 30004u);
        EXPECT_EQ(sent[1].sub, 1u);
        EXPECT_TRUE(sent[1].body.empty());
        EXPECT_EQ(sent[2].id, 30006u);
        // The call passes 8 characters, but the body holds 9 bytes: sizeof(annotation) counts the
        // terminating NUL, which goes out too.
        EXPECT_EQ(sent[2].body, Bytes(annotation, annotation + sizeof(annotation)));
    }
    // Log lines are not cleared inside the loop, so refusals from below and above the allowed
    // range can both be found here.
    EXPECT_TRUE(projtest::SawLine("forbiden send share ppt, status: 0"));
    EXPECT_TRUE(projtest::SawLine("forbiden set move state, status: 6"));
}

TEST_F(Conference, PresentationStatesChooseSubIdAndPenFlag)
{
    // The presentation notice is refused outside a negotiated share, so the status must be set
    // before any case runs.
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    // The sub id tells state 0 from the other two, and the pen flag is 1 only for state 2; states
    // 1 and 2 therefore differ in the text alone.
    const struct {
        uint32_t state;
        uint16_t sub;
        const char *text;
    } cases[] = {
        {0, 0, "{\"isFastPenUsed\":0,\"supportCursorRecognition\":1}\n"},
        {1, 1, "{\"isFastPenUsed\":0,\"supportCursorRecognition\":1}\n"},
        {2, 1, "{\"isFastPenUsed\":1,\"supportCursorRecognition\":1}\n"},
    };
    for (const auto &c : cases) {
        ClearSent();
        // As reverse control posts it: the state as a 4-byte body.
        Request(PROJECTION_MSG_PRESENTATION_STATE, Word(c.state));
        std::vector<Sent> sent = SentWithId(30003);
        ASSERT_EQ(sent.size(), 1u) << c.state;
        EXPECT_EQ(sent[0].sub, c.sub);
        EXPECT_EQ(sent[0].Text(), c.text);
    }
}

}  // namespace
