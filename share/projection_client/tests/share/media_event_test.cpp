// The media-control service's events through the library's one callback, with the engine running
// against the real media-control server: the server broadcasts them (as its own notifier or as
// the test module's devices raise them) and the real client hands them to the library; what
// reaches the application on "dpCltNtf" and what is posted to "dpCltProc".
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_real_server.h"
#include "media_server.h"
#include "mirror_cast.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_media_event.h"
#include "projection_client_monitor.h"
#include "projection_env.h"
#include "session_records.h"
#include "share_media_seams.h"
#include "ultrasound_hearing.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_msg.h"

namespace projtest {
namespace {

const ::testing::Environment *const g_server =
    ::testing::AddGlobalTestEnvironment(new realmedia::Environment(PROJECTION_PROC_NAME));

// The test module's devices: a screen input, a microphone, a speaker, the virtual camera output.
constexpr uint32_t kScreenIn = 0x1170001u;
constexpr uint32_t kMic = 0x10e0001u;
constexpr uint32_t kSpeaker = 0x10f0001u;
constexpr uint32_t kCamera = 0x11a0001u;

// The server's own broadcast of an event (a null text goes out with length 0).
void Broadcast(uint32_t event, const char *text)
{
    MediaSrvNotifySubscriber(static_cast<VyraMediaEvent>(event), text,
                             text != nullptr ? static_cast<unsigned>(std::strlen(text) + 1u) : 0u);
}

std::atomic<uint32_t> g_stops{0};
// The marker event NotifyBarrier posts (the environment's own).
constexpr uint32_t kMarkerEvent = 0xFEu;

uint32_t CountStop(uint32_t, const uint8_t *, uint32_t)
{
    g_stops.fetch_add(1u);
    return 0u;
}

class MediaEvents : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_stops.store(0u);
        ProjectionClientSeamSetHandler(PROJECTION_MSG_STOP, CountStop);
        ExpectDataLen(CORVALINK_ON_ULTRASOUND_RESULT, sizeof(CorvalinkUltrasoundResult));
        ClearEvents();
        ClearLines();
    }
    void TearDown() override
    {
        ProjectionClientSeamSetHandler(PROJECTION_MSG_STOP, nullptr);
        EngineTest::TearDown();
    }
    static ProjectionClientTcpGlbMngr *M() { return ProjectionClientGetTcpClientGlbMngr(); }
    // Raises an event as the media-control server broadcasts it, through the media-control
    // client's task and its callback, and waits until everything it posted has been handled: an
    // I-frame request behind it marks its delivery (the client's task hands events on in order).
    static void Raise(uint32_t event, const char *text)
    {
        const bool ownLine = event == MEDIA_EVT_REQUEST_IFRAME && text != nullptr;
        Settle([&] { Broadcast(event, text); }, ownLine);
    }
    // An event raised by a device of the test module (the server turns it into the broadcast).
    static void RaiseFromDevice(const char *what, uint32_t deviceId, uint32_t a, uint32_t b,
                                const std::string &text)
    {
        Settle([&] { ASSERT_EQ(realmedia::Raise(what, deviceId, a, b, text), 0) << what; });
    }
    // Runs raise and waits until what it raised has been handled; an I-frame request raised by
    // the caller itself logs one line more.
    template <typename F> static void Settle(F &&raise, bool ownIframeLine = false)
    {
        const size_t marks = CountLines("request I frame");
        raise();
        Broadcast(MEDIA_EVT_REQUEST_IFRAME, "");
        const size_t own = ownIframeLine ? 1u : 0u;
        ASSERT_TRUE(WaitFor([marks, own] { return CountLines("request I frame") > marks + own; }, 30000));
        // A stop goes to "dpCltProc", the notifications to "dpCltNtf": wait for both queues.
        MainBarrier();
    }
};

TEST_F(MediaEvents, NullTextsAndUnknownIdsAreDropped)
{
    Raise(MEDIA_EVT_REQUEST_IFRAME, nullptr);
    EXPECT_TRUE(SawLine("<BYOM++> eventData is null or dataLen is 0!"));
    EXPECT_EQ(CountLines("request I frame"), 1u) << "only the marker behind it";
    M()->airStatus.store(PROJECTION_C_STATUS_SEND);
    Raise(MEDIA_EVT_VIDEO_NOTIFY, nullptr);
    Raise(44u, R"({"event":2,"data":1})");
    Raise(1000u, R"({"event":2,"data":1})");
    EXPECT_EQ(g_stops.load(), 0u);
    const size_t before = CountLines("request I frame");
    Raise(MEDIA_EVT_REQUEST_IFRAME, "");
    EXPECT_EQ(CountLines("request I frame"), before + 2u) << "the request and the marker";
    M()->airStatus.store(PROJECTION_C_STATUS_FREE);
}

TEST_F(MediaEvents, VideoNotifications)
{
    struct Case {
        const char *text;
        uint32_t status;
        uint32_t stops;
        uint32_t eventId;  // 0xffffffff: none expected
        uint32_t p1;
    } cases[] = {
        {R"({"event":2,"data":1})", PROJECTION_C_STATUS_SEND, 1u, CORVALINK_ON_SHARE_STATUS, 2u},
        {R"({"event":2,"data":1})", PROJECTION_C_STATUS_CONNECT, 0u, 0xffffffffu, 0u},
        {R"({"event":2,"data":2})", PROJECTION_C_STATUS_SEND, 1u, CORVALINK_ON_MIRROR_TOOL_STATE, 0u},
        {R"({"event":2,"data":2})", PROJECTION_C_STATUS_CONNECT, 0u, 0xffffffffu, 0u},
        {R"({"event":2,"data":0})", PROJECTION_C_STATUS_CONNECT, 0u, CORVALINK_ON_MIRROR_TOOL_STATE, 1u},
        {R"({"event":3,"data":7})", PROJECTION_C_STATUS_CONNECT, 0u, CORVALINK_ON_HARD_ENCODER_STATUS, 1u},
        {R"({"event":3,"data":0})", PROJECTION_C_STATUS_CONNECT, 0u, CORVALINK_ON_HARD_ENCODER_STATUS, 0u},
        {R"({"event":2,"data":9})", PROJECTION_C_STATUS_SEND, 0u, 0xffffffffu, 0u},
        {R"({"event":2,"data":"1"})", PROJECTION_C_STATUS_SEND, 0u, 0xffffffffu, 0u},  // not an integer
        {R"({"event":2})", PROJECTION_C_STATUS_SEND, 0u, 0xffffffffu, 0u},
        {R"({"event":2,"data":1} x)", PROJECTION_C_STATUS_SEND, 0u, 0xffffffffu, 0u},
    };
    for (const Case &c : cases) {
        ClearEvents();
        g_stops.store(0u);
        M()->airStatus.store(c.status);
        RaiseFromDevice("port event", kScreenIn, 0u, 0u, c.text);
        EXPECT_EQ(g_stops.load(), c.stops) << c.text;
        std::vector<uint32_t> posted;
        for (const Event &e : Events()) {
            if (e.id != kMarkerEvent) {
                posted.push_back(e.id);
            }
        }
        if (c.eventId == 0xffffffffu) {
            EXPECT_TRUE(posted.empty()) << c.text << " posted " << (posted.empty() ? 0u : posted[0]);
        } else {
            const std::vector<Event> got = EventsWithId(c.eventId);
            ASSERT_EQ(got.size(), 1u) << c.text;
            EXPECT_EQ(got[0].p1 & 0xFFu, c.p1) << c.text;
        }
    }
    EXPECT_EQ(M()->mirror.mirrorTool.load(), 1u);
    M()->airStatus.store(PROJECTION_C_STATUS_FREE);
}

TEST_F(MediaEvents, UltrasoundResults)
{
    struct Case {
        const char *text;
        bool posted;
        uint32_t status;
        const char *code;
    } cases[] = {
        {R"({"event":4,"projectionCode":"AB12CD"})", true, 0u, "AB12CD"},
        {R"({"event":4,"projectionCode":""})", true, 1u, ""},
        {R"({"event":4,"projectionCode":"0123456789012345678901234567890123456789012345678901234567890123"})", true,
         1u, ""},  // 64 characters leave no room for the end
        {R"({"event":3,"projectionCode":"AB12CD"})", false, 0u, ""},
        {R"({"event":4})", false, 0u, ""},
        {R"({"event":"4","projectionCode":"AB"})", false, 0u, ""},
        {R"({"event":4,"projectionCode":7})", false, 0u, ""},
    };
    for (const Case &c : cases) {
        ClearEvents();
        RaiseFromDevice("mic event", kMic, 0u, 0u, c.text);
        const std::vector<Event> got = EventsWithId(CORVALINK_ON_ULTRASOUND_RESULT);
        ASSERT_EQ(got.size(), c.posted ? 1u : 0u) << c.text;
        if (c.posted) {
            ASSERT_EQ(got[0].data.size(), 68u);
            CorvalinkUltrasoundResult r;
            std::memcpy(&r, got[0].data.data(), sizeof(r));
            EXPECT_EQ(r.status, c.status) << c.text;
            EXPECT_STREQ(r.code, c.code) << c.text;
        }
    }
}

// The ultrasonic scan's microphone, as the device monitor answers (through the seam): switched on
// without one the scan says so each time, with no code; a new default recording device that is
// a microphone, or a microphone plugged in, makes it say once that it hears (a result without a
// code); one unplugged leaves it deaf and it says so; a change that leaves it as it was, or a
// speaker's default, says nothing new; switched off it says nothing, and switched on
// again with a microphone found meanwhile it says it hears.
std::atomic<bool> g_ultraMic{false};

TEST_F(MediaEvents, TheScanSaysWhenItHasNoMicrophoneAndWhenItHearsAgain)
{
    struct Restore {
        ~Restore()
        {
            ProjectionClientSetUltraMicProbe(nullptr);
            (void)SwitchUltrasoundScan(0u);
            realmedia::SetMicrophones({{kMic, "Corvalink"}});
        }
    } restore;
    realmedia::SetMicrophones({{kMic, "Corvalink"}, {0x10e0009u, "VyraUltra"}});
    ProjectionClientSetUltraMicProbe([] { return g_ultraMic.load(); });
    const auto told = [] {
        NotifyBarrier();
        std::vector<uint32_t> statuses;
        for (const Event &e : EventsWithId(CORVALINK_ON_ULTRASOUND_RESULT)) {
            CorvalinkUltrasoundResult r;
            EXPECT_EQ(e.data.size(), sizeof(r));
            std::memcpy(&r, e.data.data(), std::min(sizeof(r), e.data.size()));
            EXPECT_STREQ(r.code, "");
            statuses.push_back(r.status);
        }
        ClearEvents();
        return statuses;
    };
    const char *const captureDefault = R"({"type":0,"deviceId":17694721})";
    const std::vector<uint32_t> deaf{CORVALINK_ULTRASOUND_NO_MICROPHONE};
    const std::vector<uint32_t> hears{CORVALINK_ULTRASOUND_NO_CODE};
    const std::vector<uint32_t> nothing;

    g_ultraMic.store(false);
    ASSERT_EQ(SwitchUltrasoundScan(1u), 0u);
    EXPECT_EQ(told(), deaf);
    EXPECT_TRUE(SawLine("ultrasound scan hears nothing: the default recording device is no microphone"));
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, captureDefault);
    EXPECT_EQ(told(), nothing) << "still deaf: told once";
    ASSERT_EQ(SwitchUltrasoundScan(1u), 0u);
    EXPECT_EQ(told(), deaf) << "each switch-on without a microphone says so";

    g_ultraMic.store(true);
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, R"({"type":1,"deviceId":17760257})");
    EXPECT_EQ(told(), nothing) << "a speaker's default is not the scan's";
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, captureDefault);
    EXPECT_EQ(told(), hears);
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, captureDefault);
    EXPECT_EQ(told(), nothing) << "hearing: told once";

    // A microphone unplugged and plugged in again: the default recording device may move to a
    // monitor, which tells nothing of its own.
    g_ultraMic.store(false);
    Raise(MEDIA_EVT_PLUG_STATE, R"({"deviceId":17694721,"plugStatus":0,"deviceName":"Microphone"})");
    EXPECT_EQ(told(), deaf) << "the microphone unplugged";
    g_ultraMic.store(true);
    Raise(MEDIA_EVT_PLUG_STATE, R"({"deviceId":17694721,"plugStatus":1,"deviceName":"Microphone"})");
    EXPECT_EQ(told(), hears);

    g_ultraMic.store(false);
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, captureDefault);
    EXPECT_EQ(told(), deaf);
    ASSERT_EQ(SwitchUltrasoundScan(0u), 0u);
    g_ultraMic.store(true);
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, captureDefault);
    EXPECT_EQ(told(), nothing) << "the scan is off";
    ASSERT_EQ(SwitchUltrasoundScan(1u), 0u);
    EXPECT_EQ(told(), hears) << "a microphone found while the scan was off";
    ASSERT_EQ(SwitchUltrasoundScan(1u), 0u);
    EXPECT_EQ(told(), nothing);
}

TEST_F(MediaEvents, AbnormalDisplayTextAndUnhandledDevices)
{
    const char *text = R"({"streamId":3,"reason":"decode"})";
    ExpectDataLen(CORVALINK_ON_DEFAULT_SPEAKER_CHANGE_NOTIFY, std::strlen(text));
    Raise(MEDIA_EVT_DEC_DISPLAY_ABNORMAL, text);
    const std::vector<Event> got = EventsWithId(CORVALINK_ON_DEFAULT_SPEAKER_CHANGE_NOTIFY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(DataText(got[0]), text);
    Raise(MEDIA_EVT_PLUG_STATE, R"({"deviceId":305463297,"plugStatus":1})");
    EXPECT_TRUE(SawLine("device type 0x12350000 is not support"));
    Raise(MEDIA_EVT_PLUG_STATE, "{broken");
    EXPECT_TRUE(SawLine("parse devInfo failed, {broken"));
    Raise(MEDIA_EVT_STREAM_RUN_STATUS, R"({"status":5})");
    EXPECT_TRUE(SawLine("get streamId failed!"));
}

// The default audio device: the room device's audio becoming the default is told once, with its
// name; its going is told only where the room's audio can still be used (BYOM usable; in HID mode
// while the key's speaker is listed). The room's names go by HID mode and match where a device's
// name contains one of them.
TEST_F(MediaEvents, DefaultAudioDeviceChanges)
{
    constexpr uint32_t kRoomApp = 0x10f0011u;
    constexpr uint32_t kRoomKey = 0x10f0012u;
    constexpr uint32_t kOwn = 0x10f0013u;
    const std::vector<std::pair<uint32_t, std::string>> speakers = {
        {kRoomApp, "Speakers (Sonelle(App))"}, {kRoomKey, "VyraDisplay Audio"}, {kOwn, "Built-in Audio"}};
    realmedia::SetSpeakers(speakers);
    auto change = [](uint32_t type, uint32_t id) {
        return "{\"type\":" + std::to_string(type) + ",\"deviceId\":" + std::to_string(id) + "}";
    };
    auto byom = [](bool on) {
        M()->devCap.byomDriverStatus.store(on ? 1u : 0u);
        M()->devCap.isSupportBYOM.store(on ? 1u : 0u);
        M()->devCap.byomSwitchStatus.store(on ? 1u : 0u);
    };
    // From a known start: this computer's own device is the default.
    ProjectionSetIsSupportHid(0u);
    byom(false);
    Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, change(1u, kOwn).c_str());
    const struct {
        const char *what;
        bool hid;
        bool byomUsable;
        bool keySpeakerListed;
        std::string text;
        int available;  // -1: nothing told
        const char *name;
    } cases[] = {
        {"the room's audio becomes the default", false, false, true, change(1u, kRoomApp), 1, "Speakers (Sonelle(App))"},
        {"the same again", false, false, true, change(1u, kRoomApp), -1, ""},
        {"another change type", false, false, true, change(2u, kOwn), -1, ""},
        {"it goes while BYOM cannot be used", false, false, true, change(1u, kOwn), -1, ""},
        {"it comes back", false, false, true, change(1u, kRoomApp), 1, "Speakers (Sonelle(App))"},
        {"it goes while BYOM can be used", false, true, true, change(1u, kOwn), 0, "Speakers (Sonelle(App))"},
        {"the key's audio outside HID mode is not the room's", false, false, true, change(1u, kRoomKey), -1, ""},
        {"nor is its going", false, true, true, change(1u, kOwn), -1, ""},
        {"in HID mode the key's audio is the room's", true, false, true, change(1u, kRoomKey), 1, "VyraDisplay Audio"},
        {"its going in HID mode, the key's speaker listed", true, false, true, change(1u, kOwn), 0, "VyraDisplay Audio"},
        {"back in HID mode", true, false, true, change(1u, kRoomKey), 1, "VyraDisplay Audio"},
        {"its going in HID mode, the key's speaker gone", true, true, false, change(1u, kOwn), -1, ""},
        {"a member missing", false, true, true, "{\"type\":1}", -1, ""},
        {"a member of another type", false, true, true, "{\"type\":1,\"deviceId\":\"5\"}", -1, ""},
        {"a device without a name", false, true, true, change(1u, 0x10f0099u), -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectionSetIsSupportHid(c.hid ? 1u : 0u);
        byom(c.byomUsable);
        if (c.keySpeakerListed) {
            realmedia::SetSpeakers(speakers);
        } else {
            realmedia::SetSpeakers({speakers[0], speakers[2]});
        }
        ExpectDataLen(CORVALINK_ON_AUDIO_DEVICE_STATUS, std::strlen(c.name) + 1u);
        ClearEvents();
        Raise(MEDIA_EVT_DEVICE_DEFAULT_CHANGE, c.text.c_str());
        const std::vector<Event> got = EventsWithId(CORVALINK_ON_AUDIO_DEVICE_STATUS);
        if (c.available < 0) {
            EXPECT_TRUE(got.empty()) << (got.empty() ? "" : DataText(got[0]));
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].p1, static_cast<uint32_t>(c.available));
        EXPECT_EQ(DataText(got[0]), c.name);
    }
    EXPECT_TRUE(SawLine("parse member failed"));
    ProjectionSetIsSupportHid(0u);
    byom(false);
    realmedia::SetSpeakers({});
}

// The service's status only has its members checked; the mirror tool's error is the
// application's error 430; the video engine's move state goes to the device while sharing.
TEST_F(MediaEvents, ServiceStatusMirrorToolErrorAndMoveState)
{
    Raise(MEDIA_EVT_SERVICE_STATUS, R"({"southernStart":1,"module":2})");
    EXPECT_FALSE(SawLine("HandleMediaServiceStatusNotifyCB, get start&module failed!"));
    Raise(MEDIA_EVT_SERVICE_STATUS, R"({"module":2})");
    EXPECT_TRUE(SawLine("HandleMediaServiceStatusNotifyCB, get start&module failed!"));
    Raise(MEDIA_EVT_SERVICE_STATUS, "[1]");
    EXPECT_TRUE(SawLine("HandleMediaServiceStatusNotifyCB cJSON_Parse Null ptr."));

    ClearEvents();
    RaiseFromDevice("port event", kScreenIn, 0u, 0u, R"({"event":2,"data":3})");
    const std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].p1, 430u);

    M()->airStatus.store(PROJECTION_C_STATUS_SEND);
    RaiseFromDevice("port event", kScreenIn, 0u, 0u, R"({"event":4,"data":1})");
    EXPECT_TRUE(SawLine("send moveState switch 1"));
    M()->airStatus.store(PROJECTION_C_STATUS_FREE);
    ClearLines();
    RaiseFromDevice("port event", kScreenIn, 0u, 0u, R"({"event":4,"data":0})");
    EXPECT_FALSE(SawLine("send moveState switch")) << "not while nothing is shared";
}

// A screen plugged: the application hears of it with its record (plug events and format events
// alike); an extended screen plugged in HID mode tells the key application (message 0 from
// "keyApp" on "dpCltProc"); a screen the service does not list, or lists without a size, is gone.
std::atomic<uint32_t> g_keyAppPosts{0};
uint32_t CountKeyAppPost(uint32_t, const uint8_t *, uint32_t)
{
    g_keyAppPosts.fetch_add(1u);
    return 0u;
}

TEST_F(MediaEvents, ScreenPlugReachesTheApplicationAndTheKeyApplication)
{
    constexpr uint32_t kScreen = 0x1870001u;
    auto list = [](uint32_t w, uint32_t h) {
        return "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kScreen) +
               ",\"linkState\":1,\"posX\":0,\"posY\":0,\"resolution\":{\"width\":" + std::to_string(w) +
               ",\"height\":" + std::to_string(h) + "},\"fps\":60,\"screenId\":1,\"isSupportExtendDisplay\":true}]}";
    };
    auto plug = [](uint32_t id) {
        return "{\"deviceId\":" + std::to_string(id) + ",\"plugStatus\":1}";
    };
    ProjectionClientSeamSetHandler(0u, CountKeyAppPost);
    ExpectDataLen(CORVALINK_ON_SCREEN_PLUGIN, sizeof(CorvalinkScreenCaptureEntry));
    M()->autoShare.store(0u);
    const struct {
        const char *what;
        uint32_t event;
        bool hid;
        uint32_t width;  // of the listed screen (0: listed without a size)
        uint32_t device;
        bool told;
        uint32_t keyAppPosts;
    } cases[] = {
        {"plugged in HID mode", MEDIA_EVT_PLUG_STATE, true, 1920u, kScreen, true, 1u},
        {"its format in HID mode", MEDIA_EVT_PORT_RESOLUTION, true, 1280u, kScreen, true, 1u},
        {"plugged, no HID mode, no auto share", MEDIA_EVT_PLUG_STATE, false, 1920u, kScreen, true, 0u},
        {"a screen not listed", MEDIA_EVT_PLUG_STATE, true, 1920u, kScreen + 1u, false, 0u},
        {"listed without a size", MEDIA_EVT_PLUG_STATE, true, 0u, kScreen, true, 0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        realmedia::SetScreens(list(c.width, c.width * 9u / 16u));
        ProjectionSetIsSupportHid(c.hid ? 1u : 0u);
        ClearEvents();
        ClearLines();
        g_keyAppPosts.store(0u);
        Raise(c.event, plug(c.device).c_str());
        const std::vector<Event> got = EventsWithId(CORVALINK_ON_SCREEN_PLUGIN);
        ASSERT_EQ(got.size(), c.told ? 1u : 0u);
        if (c.told) {
            CorvalinkScreenCaptureEntry entry{};
            ASSERT_EQ(got[0].data.size(), sizeof(entry));
            std::memcpy(&entry, got[0].data.data(), sizeof(entry));
            EXPECT_EQ(entry.width, static_cast<int32_t>(c.width));
            EXPECT_EQ(entry.screenType, 2);
        }
        EXPECT_EQ(g_keyAppPosts.load(), c.keyAppPosts);
        EXPECT_EQ(SawLine("screen plug out"), c.width == 0u || !c.told);
    }
    ProjectionSetIsSupportHid(0u);
    ProjectionClientSeamSetHandler(0u, nullptr);
    realmedia::SetScreens("{\"deviceNum\":0,\"deviceInfo\":[]}");
    ScreenInfoManager::GetInstance().ClearForTest();
}

// A key text from the service goes on to the key application as a 1024-byte body from "keyApp"
// on "dpCltProc" (cut to 1023 characters, zero-filled after them); the main task leaves it to
// that application without a word of its own.
struct DroppedMessage {
    uint32_t id;
    std::string from;
    std::string to;
    std::vector<uint8_t> body;
};
std::mutex g_droppedLock;
std::vector<DroppedMessage> g_dropped;
void KeepDropped(const TagMsgBlock *msg)
{
    const auto *rec = static_cast<const ProjectionClientMsg *>(msg->data);
    const uint32_t room = msg->dataLen - PROJECTION_MSG_HEAD_LEN;
    const uint32_t len = std::min(rec->bodyLen, room);
    std::lock_guard<std::mutex> guard(g_droppedLock);
    g_dropped.push_back({rec->msgId, msg->sendTaskName, msg->recvTaskName,
                         std::vector<uint8_t>(rec->body, rec->body + len)});
}

TEST_F(MediaEvents, KeyTextGoesToTheKeyApplicationCutAndZeroFilled)
{
    const std::string longText(1500u, 'k');
    const struct {
        const char *what;
        std::string text;
        size_t kept;
    } cases[] = {
        {"a short text", "{\"key\":\"Ctrl+A\"}", 16u},
        {"an empty text", "", 0u},
        {"exactly the room", std::string(1023u, 'x'), 1023u},
        {"longer than the body", longText, 1023u},
    };
    ProjectionClientSeamSetDroppedWatch(KeepDropped);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> guard(g_droppedLock);
            g_dropped.clear();
        }
        ClearLines();
        Raise(MEDIA_EVT_KEY_TEXT, c.text.c_str());
        std::vector<DroppedMessage> got;
        {
            std::lock_guard<std::mutex> guard(g_droppedLock);
            got = g_dropped;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, PROJECTION_MSG_KEY_TEXT);
        EXPECT_EQ(got[0].from, PROJECTION_KEY_APP_TASK);
        EXPECT_EQ(got[0].to, PROJECTION_MAIN_TASK);
        ASSERT_EQ(got[0].body.size(), 1024u);
        EXPECT_EQ(std::string(got[0].body.begin(), got[0].body.begin() + c.kept), c.text.substr(0u, c.kept));
        EXPECT_TRUE(std::all_of(got[0].body.begin() + c.kept, got[0].body.end(), [](uint8_t b) { return b == 0u; }));
        EXPECT_FALSE(SawLine("recv interface msg msgid[16777489]"));
        EXPECT_FALSE(SawLine("recv error msg"));
    }
    // A null text reaches no one.
    {
        std::lock_guard<std::mutex> guard(g_droppedLock);
        g_dropped.clear();
    }
    Raise(MEDIA_EVT_KEY_TEXT, nullptr);
    ProjectionClientSeamSetDroppedWatch(nullptr);
    std::lock_guard<std::mutex> guard(g_droppedLock);
    EXPECT_TRUE(g_dropped.empty());
}

// The mirror decoder's stream running is its first decoded picture: event 310 for that stream
// at status 5 only, and nothing without the mirror block.
TEST_F(MediaEvents, TheMirrorDecodersRunningStreamIsItsFirstPicture)
{
    constexpr uint32_t kMirrorStream = 0x14020000u;
    uint32_t before = MEDIA_ID_NONE;
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        before = b.decoder.streamId;
        b.decoder.streamId = kMirrorStream;
    }));
    const struct {
        const char *text;
        size_t events;
    } cases[] = {
        {R"({"streamId":335675392,"status":5})", 1u},  // the mirror's stream, running
        {R"({"streamId":335675392,"status":4})", 0u},
        {R"({"streamId":335675392,"status":3})", 0u},
        {R"({"streamId":335675393,"status":5})", 0u},  // another stream running
        {R"({"streamId":335675392,"status":"5"})", 0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ClearEvents();
        Raise(MEDIA_EVT_STREAM_RUN_STATUS, c.text);
        EXPECT_EQ(EventsWithId(CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY).size(), c.events);
    }
    // No stream yet (the channel's creation value): a running stream of that id is not the mirror's.
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { b.decoder.streamId = MEDIA_ID_NONE; }));
    ClearEvents();
    Raise(MEDIA_EVT_STREAM_RUN_STATUS, R"({"streamId":4294967295,"status":5})");
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY).empty());
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { b.decoder.streamId = before; }));

    MirrorCastBlockFree();
    ClearEvents();
    Raise(MEDIA_EVT_STREAM_RUN_STATUS, R"({"streamId":335675392,"status":5})");
    EXPECT_TRUE(SawLine("[MIRROR] GetAirMirrorBlock null"));
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY).empty());
    ASSERT_EQ(MirrorCastBlockInit(), 0u);
}

struct SlotRun {
    uint32_t slot;
    int32_t width, height, fps;
    bool operator==(const SlotRun &o) const
    {
        return slot == o.slot && width == o.width && height == o.height && fps == o.fps;
    }
};
std::mutex g_slotLock;
std::vector<SlotRun> g_slots;
void RecordSlot(uint32_t slot, int32_t w, int32_t h, int32_t fps)
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    g_slots.push_back({slot, w, h, fps});
}
std::vector<SlotRun> TakeSlots()
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    std::vector<SlotRun> out;
    out.swap(g_slots);
    return out;
}

class ByomDeviceEvents : public MediaEvents {
protected:
    void SetUp() override
    {
        MediaEvents::SetUp();
        TakeSlots();
        ProjectionClientSeamWatchVDevEvents(RecordSlot);
        (void)realmedia::TakeCalls();
    }
    void TearDown() override
    {
        ProjectionClientSeamWatchVDevEvents(nullptr);
        (void)ProjectionClientStopAndFreeVirtualCameraStream();
        MediaEvents::TearDown();
    }
    // The lines of the module's record since the last look that start with one of the words,
    // in order.
    static std::vector<std::string> RecordLines(const std::vector<std::string> &starts)
    {
        std::vector<std::string> out;
        std::istringstream lines(realmedia::TakeCalls());
        for (std::string line; std::getline(lines, line);) {
            for (const std::string &start : starts) {
                if (line.rfind(start, 0) == 0) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }
    // The stops and frees of streams.
    static std::vector<std::string> StreamEnds() { return RecordLines({"stop ", "free "}); }
};

// A meeting application using the virtual devices: the engine's microphone device "VyraByom"
// carries the room device's speaker and its speaker device the room's microphone, so the slots
// cross over; other names and states do nothing.
TEST_F(ByomDeviceEvents, DeviceUseReachesTheDeviceManagerWithTheAudioNamesCrossed)
{
    const std::string cam = std::to_string(kCamera);
    auto doc = [](const std::string &id, const char *name, int plug, int used) {
        return "{\"deviceId\":" + id + ",\"deviceName\":\"" + name + "\",\"plugStatus\":" + std::to_string(plug) +
               ",\"isUsed\":" + std::to_string(used) + "}";
    };
    // The audio devices report their port state (the server writes the document); the virtual
    // camera output describes its port itself.
    const struct {
        const char *what;
        uint32_t device;
        uint32_t plug, used;
        std::string text;  // the audio device's name, or the camera port's description
        std::vector<SlotRun> slots;
    } cases[] = {
        {"port state", kMic, 1u, 1u, "VyraByom", {{VDEV_EVENT_SPEAKER_OPENED, 0, 0, 0}}},
        {"port state", kMic, 1u, 0u, "VyraByom", {{VDEV_EVENT_SPEAKER_CLOSED, 0, 0, 0}}},
        {"port state", kMic, 0u, 1u, "VyraByom", {}},
        {"port state", kMic, 1u, 1u, "Corvalink", {}},
        {"port state", kSpeaker, 1u, 1u, "VyraByom", {{VDEV_EVENT_MICROPHONE_OPENED, 0, 0, 0}}},
        {"port state", kSpeaker, 0u, 0u, "VyraByom", {{VDEV_EVENT_MICROPHONE_CLOSED, 0, 0, 0}}},
        {"port state", kSpeaker, 1u, 1u, "Corvalink", {}},
        {"port state", kSpeaker, 1u, 1u, "Other", {}},
        {"plug", kCamera, 1u, 0u, doc(cam, "cam", 1, 1), {}},
        {"plug", kCamera, 0u, 0u, doc(cam, "cam", 0, 0), {{VDEV_EVENT_CAMERA_CLOSED, 0, 0, 0}}},
        {"resolution", kCamera, 1280u, 720u,
         "{\"deviceId\":" + cam + ",\"plugStatus\":1,\"format\":{\"width\":1280,\"height\":720,\"fps\":30}}",
         {{VDEV_EVENT_CAMERA_OPENED, 1280, 720, 30}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + c.text);
        ClearLines();
        RaiseFromDevice(c.what, c.device, c.plug, c.used, c.text);
        EXPECT_TRUE(TakeSlots() == c.slots);
    }
    // A format event naming a microphone: no port handler for it.
    ClearLines();
    Raise(MEDIA_EVT_PORT_RESOLUTION, doc(std::to_string(kMic), "VyraByom", 1, 1).c_str());
    EXPECT_TRUE(TakeSlots().empty());
    EXPECT_TRUE(SawLine("device type 0x10e0000 is not support")) << "no port handler for the microphone";
    RaiseFromDevice("port state", kSpeaker, 1u, 1u, "Corvalink");
    EXPECT_TRUE(SawLine("Corvalink isUsed[1]"));
}

// The unplugged virtual camera takes its stream with it: stopped and freed once, the id gone,
// also when the service no longer knows the stream.
TEST_F(ByomDeviceEvents, CameraUnplugStopsAndFreesTheVirtualCameraStream)
{
    const std::string unplug = "{\"deviceId\":" + std::to_string(kCamera) + ",\"plugStatus\":0}";
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        (void)realmedia::TakeCalls();
        ClearLines();
        uint32_t created = MEDIA_ID_NONE;
        ASSERT_EQ(VyraMediaCreateStream(MEDIA_STREAM_DISPLAY, &created), 0);
        ASSERT_EQ(ProjectionClientWithVirtualCameraStream([created](uint32_t &id) {
                      id = created;
                      return 0u;
                  }),
                  0u);
        char id[16];
        std::snprintf(id, sizeof(id), "%#x", created);
        std::vector<std::string> ends{std::string("stop ") + id, std::string("free ") + id};
        if (failing) {
            ASSERT_EQ(VyraMediaFreeStream(created), 0);
            ends = {std::string("free ") + id};
        }
        RaiseFromDevice("plug", kCamera, 0u, 0u, unplug);
        EXPECT_EQ(StreamEnds(), ends);
        EXPECT_EQ(SawLine("StopAndFreeVirtualDisplayStream failed"), failing);
        uint32_t left = 0u;
        (void)ProjectionClientWithVirtualCameraStream([&left](uint32_t &v) {
            left = v;
            return 0u;
        });
        EXPECT_EQ(left, MEDIA_ID_NONE);
        EXPECT_TRUE(TakeSlots() == (std::vector<SlotRun>{{VDEV_EVENT_CAMERA_CLOSED, 0, 0, 0}}));
    }
}

// An unplug on the service's notification thread racing the BYOM handling that creates and
// closes the virtual camera stream: every stream is freed exactly once.
TEST_F(ByomDeviceEvents, CameraUnplugRacingTheByomCloseFreesEachStreamOnce)
{
    const std::string unplug = "{\"deviceId\":" + std::to_string(kCamera) + ",\"plugStatus\":0}";
    constexpr int kRounds = 100;
    std::mutex createdLock;
    std::vector<uint32_t> created;
    std::thread byom([&] {
        for (int i = 0; i < kRounds; ++i) {
            (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
                uint32_t s = MEDIA_ID_NONE;
                if (id == MEDIA_ID_NONE && VyraMediaCreateStream(MEDIA_STREAM_DISPLAY, &s) == 0) {
                    id = s;
                    std::lock_guard<std::mutex> guard(createdLock);
                    created.push_back(s);
                }
                return 0u;
            });
            (void)ProjectionClientStopAndFreeVirtualCameraStream();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(realmedia::Raise("plug", kCamera, 0u, 0u, unplug), 0);
    }
    byom.join();
    Raise(MEDIA_EVT_REQUEST_IFRAME, "");  // every unplug before it has been handled
    // The service hands a freed stream's number out again: each creation is followed by exactly
    // one free before the number comes back.
    ASSERT_EQ(created.size(), size_t{kRounds});
    const std::string made = "create " + std::string("0x41a0000 ");
    std::set<std::string> live;
    size_t frees = 0;
    for (const std::string &line : RecordLines({made, "free "})) {
        if (line.rfind(made, 0) == 0) {
            EXPECT_TRUE(live.insert(line.substr(made.size())).second) << line;
        } else {
            EXPECT_EQ(live.erase(line.substr(5)), 1u) << line << " freed twice or never made";
            ++frees;
        }
    }
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(frees, size_t{kRounds});
}

TEST(MediaEventParsers, PlugInfoMembersAreOptionalAndTyped)
{
    struct Case {
        const char *text;
        bool ok;
        PlugInfo want;
    } cases[] = {
        {R"({"deviceId":18284545,"plugStatus":-1,"deviceName":"VyraByom","format":{"fps":30,"width":1920,"height":1080},"isUsed":1})",
         true, {18284545u, 0x1170000u, -1, 1920, 1080, 30, 1u, "VyraByom"}},
        {R"({})", true, {0u, 0u, 0, 0, 0, 0, 0u, ""}},
        {R"({"deviceId":-5,"plugStatus":"1","deviceName":3,"format":[30],"isUsed":2.5})", true,
         {0u, 0u, 0, 0, 0, 0, 0u, ""}},
        {R"({"deviceId":29229056,"format":{"width":640}})", true, {29229056u, 0x1be0000u, 0, 640, 0, 0, 0u, ""}},
        {"[1]", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        PlugInfo got;
        got.deviceId = 77u;
        ASSERT_EQ(ParsePlugInfo(c.text, std::strlen(c.text), &got), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(got.deviceId, 77u);
            continue;
        }
        EXPECT_EQ(got.deviceId, c.want.deviceId) << c.text;
        EXPECT_EQ(got.deviceType, c.want.deviceType) << c.text;
        EXPECT_EQ(got.plugStatus, c.want.plugStatus) << c.text;
        EXPECT_EQ(got.width, c.want.width) << c.text;
        EXPECT_EQ(got.height, c.want.height) << c.text;
        EXPECT_EQ(got.fps, c.want.fps) << c.text;
        EXPECT_EQ(got.isUsed, c.want.isUsed) << c.text;
        EXPECT_EQ(got.deviceName, c.want.deviceName) << c.text;
    }
}

}  // namespace
}  // namespace projtest
