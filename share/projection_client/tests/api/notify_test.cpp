// Every poster through the real notification task: event id, parameters and data bytes as the
// application callback sees them.
#include <json/json.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "projection_env.h"
#include "vyra_test_bytes.h"

namespace projtest {
namespace {

// Packs the words in the machine's own byte order, four bytes each, to compare with data that the
// library copies out as plain integers.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out(words.size() * 4u);
    size_t i = 0;
    for (uint32_t w : words) {
        std::memcpy(out.data() + 4u * i++, &w, 4u);
    }
    return out;
}

// With withZero the terminator is part of the data: "1.2.3" becomes 6 bytes, the length the
// version case passes to its poster.
std::vector<uint8_t> Bytes(const std::string &s, bool withZero)
{
    std::vector<uint8_t> out(s.begin(), s.end());
    if (withZero) {
        out.push_back(0);
    }
    return out;
}

// The data expected with those error events that carry a record: 264 bytes, all zero but for the
// code in the last four. The same code is also the event's first parameter.
std::vector<uint8_t> ErrorRecord(uint32_t code)
{
    std::vector<uint8_t> out(264, 0);
    std::memcpy(out.data() + 260, &code, 4u);
    return out;
}

// Each byte is 13 more than the one before, modulo 256: Pattern(5, 2) is 2, 15, 28, 41, 54. As 13
// is odd, the values repeat only after 256 bytes, so a copy that is shifted by a few bytes or cut
// short does not compare equal.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 13u);
    }
    return out;
}

// A conference record: type, result, value, two more words (20 bytes).
std::vector<uint8_t> Conf(uint32_t type, uint32_t result, uint32_t value)
{
    return Words({type, result, value, 0u, 0u});
}

// One row of the table. The poster is kept as a function, so that it runs in the loop, after the
// events of the row before were cleared. The id, the parameters and the data count only when posts
// is set; ret counts only when it is not, since a posting row has to return 0.
struct NotifyCase {
    std::string name;
    std::function<uint32_t()> post;
    bool posts;                 // whether an event reaches the callback
    uint32_t id = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    bool hasData = false;
    std::vector<uint8_t> data;  // compared in full when hasData
    uint32_t ret = 0;           // the poster's result
};

// Builds a row that expects exactly one event. Data that is not empty sets hasData by itself, and
// a row without data expects an event whose data is absent.
NotifyCase Posts(std::string name, std::function<uint32_t()> post, uint32_t id, uint32_t p1, uint32_t p2,
                 std::vector<uint8_t> data = {}, bool hasData = false)
{
    NotifyCase c;
    c.name = std::move(name);
    c.post = std::move(post);
    c.posts = true;
    c.id = id;
    c.p1 = p1;
    c.p2 = p2;
    // Has to come before the move below, after which data can no longer be asked whether it was
    // empty.
    c.hasData = hasData || !data.empty();
    c.data = std::move(data);
    return c;
}

// Builds a row that expects no event. The result tells the two kinds apart: 0 where the input was
// accepted but gives nothing to report, 1 where it was refused.
NotifyCase Silent(std::string name, std::function<uint32_t()> post, uint32_t ret)
{
    NotifyCase c;
    c.name = std::move(name);
    c.post = std::move(post);
    c.posts = false;
    c.ret = ret;
    return c;
}

using Notify = EngineTest;

// Runs one table of posters against the started library. The rows share its state, so their order
// is part of the test.
TEST_F(Notify, EachPosterDeliversItsEvent)
{
    // The inputs are static so that the lambdas in the table can use them without capturing, and
    // so that the pointers into them stay valid while the posters run.
    static const std::vector<uint8_t> discover = Pattern(1064, 3);
    static const std::vector<uint8_t> caps = Pattern(92, 9);
    static const std::vector<uint8_t> issuer = Pattern(1624, 1);
    static const std::vector<uint8_t> plug = Pattern(32, 4);
    static const std::vector<uint8_t> auth = Words({1, 2, 3, 4});
    static const std::vector<uint8_t> image = Pattern(10, 8);
    // The length, 10, is that of the pattern behind the pointer; the snapshot row expects it again
    // as the second parameter.
    static const CorvalinkSnapshotInfo picture = {1u, 4u, 2u, 10u, image.data()};
    // The head (its pointer left out) and the picture behind it.
    static const std::vector<uint8_t> snapshotBlock = [] {
        CorvalinkSnapshotInfo head = picture;
        // The head is expected with a null pointer, so the receiver finds the picture by its place
        // right behind the head and not through an address of the poster's.
        head.data = nullptr;
        std::vector<uint8_t> out(sizeof(head));
        std::memcpy(out.data(), &head, sizeof(head));
        vyra::test::Append(out, image);
        return out;
    }();
    // A settings thumbnail (384 x 216 pixels of four bytes): larger than an event carries.
    static const std::vector<uint8_t> thumb = Pattern(384u * 216u * 4u, 5);
    // 384 x 216 x 4 is 331776 bytes. The row expects that number as the second parameter, the
    // picture's size alone, while the data is longer by the head.
    static const CorvalinkSnapshotInfo thumbnail = {3u, 384u, 216u, static_cast<uint32_t>(thumb.size()), thumb.data()};
    static const std::vector<uint8_t> thumbnailBlock = [] {
        CorvalinkSnapshotInfo head = thumbnail;
        head.data = nullptr;
        std::vector<uint8_t> out(sizeof(head));
        std::memcpy(out.data(), &head, sizeof(head));
        vyra::test::Append(out, thumb);
        return out;
    }();
    // Starts from all zeros, so only the named fields differ. The second screen is filled to show
    // that the array travels beyond its first entry.
    static const CorvalinkMirrorStatus mirrorStatus = [] {
        CorvalinkMirrorStatus st{};
        st.cameraMute = 1;
        st.screenNum = 2;
        st.screens[1].property = 7;
        st.rollBackState = 1;
        return st;
    }();
    // The expected data is the first 296 bytes of the structure as they lie in memory, and 296 is
    // also the second parameter. A change of the layout shows up here.
    static const std::vector<uint8_t> mirrorStatusBytes(reinterpret_cast<const uint8_t *>(&mirrorStatus),
                                                        reinterpret_cast<const uint8_t *>(&mirrorStatus) + 296);
    static const std::vector<uint8_t> view = Pattern(5, 2);
    // For updates the type picks the event. Types 0 and 4 are reported inverted: value 1 gives 0,
    // and for type 0 value 0 gives 1. Type 1 is reduced to a flag, so 5 gives 1. Types 2, 3 and 5
    // pass the value on as it is: 77, 4 and 9. Type 6 is accepted without an event.
    static std::vector<uint8_t> c0v1 = Conf(0, 0, 1), c0v0 = Conf(0, 0, 0), c1 = Conf(1, 0, 5), c2 = Conf(2, 0, 77),
                                c3 = Conf(3, 0, 4), c4 = Conf(4, 0, 1), c5 = Conf(5, 0, 9), c6 = Conf(6, 0, 9);
    // For set results the second word decides. Non-zero is success and is passed on: 3 for type 0,
    // 1 for type 5. Zero turns the notice into the error event 0, with code 7 for type 2 and code
    // 6 for the unknown type 7.
    static std::vector<uint8_t> s0 = Conf(0, 3, 0), s2 = Conf(2, 0, 0), s7 = Conf(7, 0, 0), s5 = Conf(5, 1, 0);
    // A status record may have 20 or 16 bytes; 12 are refused. The bytes are written out in
    // little-endian order, and the word at offset 4 becomes the third word of the event: 40 here.
    static std::vector<uint8_t> status20 = {0, 0, 1, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The shorter form has no fifth word, yet its event still has six words, the last of them 0.
    // The word at offset 4 gives the 7.
    static std::vector<uint8_t> status16 = {3, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

    // The two "conf aux" rows must stay in this order: state 5 is reported as 1, so a following 1
    // is no change and stays silent. Other rows pin a translation: refusals 41 and 45 become codes
    // 38 and 501 and another reason 22; BYOM reasons 8 and 11 become 200 and 427, while 7 is
    // refused. The tool state keeps its low eight bits, 0x1FF giving 0xFF. A failed version result
    // comes without the text, and a snapshot without a picture becomes error 36 with the
    // snapshot's first argument as data.
    const NotifyCase cases[] = {
        Posts("error status", [] { return ProjectionClientNotifyErrorStatus(29u); }, 0u, 29u, 0u),
        Posts("init finish", [] { return ProjectionClientNotifyInitFinish(); }, 29u, 0u, 0u),
        Posts("resolve result", [] { return ProjectionClientNotifyDiscoverResult(3u, discover.data(), 307u); }, 307u,
              3u, 0u, discover),
        Posts("discover without record", [] { return ProjectionClientNotifyDiscoverResult(0u, nullptr, 2u); }, 2u, 0u,
              0u),
        Posts("conf mic on", [] { return ProjectionClientNotifyConferenceUpdate(c0v1.data(), 20u); }, 13u, 0u, 0u,
              Words({0u})),
        Posts("conf mic off", [] { return ProjectionClientNotifyConferenceUpdate(c0v0.data(), 20u); }, 13u, 0u, 0u,
              Words({1u})),
        Posts("conf camera", [] { return ProjectionClientNotifyConferenceUpdate(c1.data(), 20u); }, 14u, 0u, 0u,
              Words({1u})),
        Posts("conf volume", [] { return ProjectionClientNotifyConferenceUpdate(c2.data(), 20u); }, 15u, 0u, 0u,
              Words({77u})),
        Posts("conf leave", [] { return ProjectionClientNotifyConferenceUpdate(c3.data(), 20u); }, 11u, 0u, 0u,
              Words({4u})),
        Posts("conf speaker", [] { return ProjectionClientNotifyConferenceUpdate(c4.data(), 20u); }, 16u, 0u, 0u,
              Words({0u})),
        Posts("conf end", [] { return ProjectionClientNotifyConferenceUpdate(c5.data(), 20u); }, 17u, 0u, 0u,
              Words({9u})),
        Silent("conf unknown type", [] { return ProjectionClientNotifyConferenceUpdate(c6.data(), 20u); }, 0u),
        Silent("conf short", [] { return ProjectionClientNotifyConferenceUpdate(c2.data(), 16u); }, 1u),
        Posts("set mic ok", [] { return ProjectionClientNotifyConferenceSetResult(s0.data(), 20u); }, 7u, 0u, 0u,
              Words({3u})),
        Posts("set end ok", [] { return ProjectionClientNotifyConferenceSetResult(s5.data(), 20u); }, 12u, 0u, 0u,
              Words({1u})),
        Posts("set volume failed", [] { return ProjectionClientNotifyConferenceSetResult(s2.data(), 20u); }, 0u, 7u, 0u,
              ErrorRecord(7u)),
        Posts("set unknown failed", [] { return ProjectionClientNotifyConferenceSetResult(s7.data(), 20u); }, 0u, 6u,
              0u, ErrorRecord(6u)),
        Silent("set short", [] { return ProjectionClientNotifyConferenceSetResult(s0.data(), 19u); }, 1u),
        Posts("status 20", [] { return ProjectionClientNotifyConferenceStatus(status20.data(), 20u); }, 6u, 0u, 0u,
              Words({1u, 1u, 40u, 1u, 1u, 1u})),
        Posts("status 16", [] { return ProjectionClientNotifyConferenceStatus(status16.data(), 16u); }, 6u, 0u, 0u,
              Words({0u, 0u, 7u, 0u, 0u, 0u})),
        Silent("status 12", [] { return ProjectionClientNotifyConferenceStatus(status20.data(), 12u); }, 1u),
        Silent("status null", [] { return ProjectionClientNotifyConferenceStatus(nullptr, 20u); }, 1u),
        Posts("conf aux changed", [] { return ProjectionClientNotifyConfAuxState(5u, 0u); }, 21u, 0u, 0u,
              Words({1u, 0u})),
        Silent("conf aux same", [] { return ProjectionClientNotifyConfAuxState(1u, 0u); }, 0u),
        Posts("disconnect", [] { return ProjectionClientNotifyDisconnect(7u, 9u); }, 3u, 7u, 9u),
        Posts("start play", [] { return ProjectionClientNotifyStartPlay(); }, 4u, 0u, 0u),
        Posts("stop play", [] { return ProjectionClientNotifyStopPlay(); }, 5u, 0u, 0u),
        Posts("share status", [] { return ProjectionClientNotifyShareStatus(2u, 8u); }, 20u, 2u, 8u),
        Posts("aux refused 41", [] { return ProjectionClientNotifyAuxResult(1u, 41u); }, 0u, 38u, 0u,
              ErrorRecord(38u)),
        Posts("aux refused 45", [] { return ProjectionClientNotifyAuxResult(1u, 45u); }, 0u, 501u, 0u,
              ErrorRecord(501u)),
        Posts("aux refused other", [] { return ProjectionClientNotifyAuxResult(1u, 99u); }, 0u, 22u, 0u,
              ErrorRecord(22u)),
        Silent("aux accepted", [] { return ProjectionClientNotifyAuxResult(0u, 41u); }, 0u),
        Silent("token ok", [] { return ProjectionClientNotifyTokenResult(0u); }, 0u),
        Posts("token failed", [] { return ProjectionClientNotifyTokenResult(5u); }, 0u, 26u, 0u, ErrorRecord(26u)),
        Posts("version", [] { return ProjectionClientNotifyVersionResult(0u, "1.2.3", 6u); }, 19u, 0u, 0u,
              Bytes("1.2.3", true)),
        Posts("version failed", [] { return ProjectionClientNotifyVersionResult(4u, "1.2.3", 6u); }, 19u, 4u, 0u),
        Posts("mouse feature", [] { return ProjectionClientNotifyMouseFeature(3u); }, 23u, 3u, 0u),
        Posts("mouse style", [] { return ProjectionClientNotifyMouseStyle(2u); }, 34u, 2u, 0u),
        Posts("byom status", [] { return ProjectionClientNotifyByomStatus(1u); }, 26u, 1u, 0u),
        Posts("capabilities", [] { return ProjectionClientNotifyRemoteDevCapabilitys(caps.data(), 92u); }, 24u, 0u, 0u,
              caps),
        Posts("byom reason 8", [] { return ProjectionClientNotifyByomErrorReason(8u); }, 0u, 200u, 0u),
        Posts("byom reason 11", [] { return ProjectionClientNotifyByomErrorReason(11u); }, 0u, 427u, 0u),
        Silent("byom reason 7", [] { return ProjectionClientNotifyByomErrorReason(7u); }, 1u),
        Posts("cert check", [] { return ProjectionClientNotifyCertCheckFailed(issuer.data()); }, 0u, 17u, 0u, issuer),
        Silent("cert null", [] { return ProjectionClientNotifyCertCheckFailed(nullptr); }, 1u),
        Posts("play when reconnect", [] { return ProjectionClientNotifyPlayWhenReconnect(); }, 0u, 3u, 0u),
        Posts("bad network", [] { return ProjectionClientNotifyPlayBadNetwork(); }, 0u, 31u, 0u),
        Posts("play but mirroring", [] { return ProjectionClientNotifyStartPlayButMirroring(); }, 0u, 33u, 0u),
        Posts("mirror when reconnect", [] { return ProjectionClientNotifyMirrorWhenReconnect(); }, 0u, 425u, 0u),
        Posts("bad network dev 4", [] { return ProjectionClientNotifyPlayBadNetworkDevice(4u); }, 0u, 35u, 4u),
        Posts("bad network dev 3", [] { return ProjectionClientNotifyPlayBadNetworkDevice(3u); }, 0u, 34u, 3u),
        Posts("key upload log", [] { return NotifyCorvalinkKeyAppIsSupportUploadLog(1u); }, 100u, 1u, 0u),
        Posts("key connected", [] { return NotifyCorvalinkKeyAppConnectSuccess(); }, 1u, 0u, 0u),
        Posts("key begin play", [] { return NotifyCorvalinkKeyAppBeginStartPlay(); }, 101u, 0u, 0u),
        Posts("key connecting", [] { return NotifyCorvalinkKeyAppConnecting(); }, 102u, 0u, 0u),
        Posts("key diagnose", [] { return NotifyCorvalinkKeyDiagnoseFinish(); }, 103u, 0u, 0u),
        Posts("snapshot", [] { return ProjectionClientNotifySnapshotResult(2u, &picture); }, 33u, 2u, 10u,
              snapshotBlock),
        Posts("thumbnail", [] { return ProjectionClientNotifySnapshotResult(1u, &thumbnail); }, 33u, 1u, 331776u,
              thumbnailBlock),
        Posts("snapshot failed", [] { return ProjectionClientNotifySnapshotResult(2u, nullptr); }, 0u, 36u, 0u,
              Words({2u})),
        Posts("screen plug", [] { return ProjectionClientNotifyScreenPlugin(plug.data()); }, 32u, 0u, 0u, plug),
        Posts("cast auth", [] { return ProjectionClientNotifyCastAuth(auth.data()); }, 309u, 0u, 0u, auth),
        Posts("start mirror control", [] { return ProjectionClientNotifyStartMirrorControl(view.data(), 5u, 1u); },
              200u, 1u, 5u, view),
        Posts("stop mirror control", [] { return ProjectionClientNotifyStopMirrorControl(1u, 2u); }, 201u, 1u, 2u),
        Posts("authorize", [] { return ProjectionClientNotifyAuthorize(3u, 4u); }, 202u, 3u, 4u),
        Posts("mirror connect", [] { return ProjectionClientNotifyMirrorConnectResult(5u, 6u); }, 203u, 5u, 6u),
        Posts("mirror status", [] { return ProjectionClientNotifyMirrorControlStatus(&mirrorStatus); }, 204u, 0u,
              296u, mirrorStatusBytes),
        Posts("tool bar status", [] { return ProjectionClientNotifyMirrorToolbarStatus("{\"a\":1}"); }, 209u, 0u, 8u,
              Bytes("{\"a\":1}", true)),
        Posts("first frame", [] { return ProjectionClientNotifyDecodeFirstFrame(); }, 310u, 0u, 0u),
        Posts("tool state", [] { return ProjectionClientNotifyMirrorToolState(0x1FFu); }, 311u, 0xFFu, 0u),
        Posts("audio device", [] { return NotifyAudioDeviceStatus(1u, "Speaker"); }, 36u, 1u, 0u,
              Bytes("Speaker", true)),
        Posts("hard encoder", [] { return ProjectionClientNotifyHardEncoderStatus(1u); }, 37u, 1u, 0u),
        Posts("diagnosis", [] { return ProjectionClientNotifyDiagnosisResult("{\"a\":1}"); }, 313u, 0u, 8u,
              Bytes("{\"a\":1}", true)),
        Posts("log upload", [] { return NotifyLogUploadResult(5u); }, 315u, 0u, 4u, Words({5u})),
        Posts("file upload", [] { return NotifyDiagnosisFileUploadResult(6u); }, 316u, 0u, 4u, Words({6u})),
        Posts("speaker change", [] { return NotifyDecDisplayAbnormal("spk", 4u); }, 319u, 4u, 0u, Bytes("spk", true)),
    };
    ProjectionClientSeamResetCastList();
    for (const NotifyCase &c : cases) {
        ClearEvents();
        if (c.posts) {
            // Set before the post, because the event can arrive on the notification task at any
            // moment after it.
            ExpectDataLen(c.id, c.data.size());
        }
        const uint32_t ret = c.post();
        // Waits for the notification task to catch up. Without it a silent row would pass merely
        // because its event had not arrived yet.
        NotifyBarrier();
        std::vector<Event> got;
        for (const Event &e : Events()) {
            // No row expects id 0xFE, and counting such an event would break the check for exactly
            // one.
            if (e.id != 0xFEu) {
                got.push_back(e);
            }
        }
        if (!c.posts) {
            EXPECT_EQ(ret, c.ret) << c.name;
            EXPECT_TRUE(got.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(ret, 0u) << c.name;
        // Ends the whole test and not just the row, as the checks below read the first entry.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].id, c.id) << c.name;
        EXPECT_EQ(got[0].p1, c.p1) << c.name;
        EXPECT_EQ(got[0].p2, c.p2) << c.name;
        EXPECT_EQ(got[0].hasData, c.hasData) << c.name;
        if (c.hasData) {
            EXPECT_EQ(got[0].data, c.data) << c.name;
        }
    }
}

// The certificate's fields are expected in a nested object and the error code beside it at the top
// level. The text is parsed again rather than compared, so spacing and the order of the members
// are free.
TEST_F(Notify, VerifyCodeResultIsStyledJson)
{
    LogUploadVerifyCodeResult r;
    std::memset(&r, 0, sizeof(r));
    r.errCode = 12;
    std::strcpy(r.user, "room admin");
    std::strcpy(r.issuer, "Corvalink CA");
    std::strcpy(r.notBefore, "2025-01-01");
    std::strcpy(r.notAfter, "2026-01-01");
    r.isOverDue = 1;
    ClearEvents();
    ASSERT_EQ(NotifyLogUploadVerifyCodeResult(&r), 0u);
    // The event comes from another task, so the test has to wait; only then may the first entry be
    // taken.
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT, 1));
    const Event e = EventsWithId(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT)[0];
    EXPECT_EQ(e.p1, 0u);
    const std::string text = DataText(e);
    // The second parameter is the length of the text with its terminator.
    EXPECT_EQ(e.p2, text.size() + 1u);
    // A line break tells the styled form from the compact one, which would parse to the same
    // values.
    EXPECT_NE(text.find('\n'), std::string::npos) << "styled text";
    Json::Value v;
    std::istringstream in(text);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr));
    EXPECT_EQ(v["errCode"].asUInt(), 12u);
    EXPECT_EQ(v["expiredCertInfo"]["user"].asString(), "room admin");
    EXPECT_EQ(v["expiredCertInfo"]["issuer"].asString(), "Corvalink CA");
    EXPECT_EQ(v["expiredCertInfo"]["notBefore"].asString(), "2025-01-01");
    EXPECT_EQ(v["expiredCertInfo"]["notAfter"].asString(), "2026-01-01");
    EXPECT_EQ(v["expiredCertInfo"]["isOverDue"].asUInt(), 1u);
}

// Created on first use and never freed, so a task still running while the program exits finds no
// destroyed mutex. The same holds for the body below.
std::mutex &SubLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}
// Read and written only with SubLock held.
std::vector<uint8_t> &SubBody()
{
    static std::vector<uint8_t> *v = new std::vector<uint8_t>;
    return *v;
}
// Stands in for the real handler and runs on the task that dispatches requests. It replaces the
// stored body, so the latest notice is the one compared.
uint32_t RecordSubscriber(uint32_t, const uint8_t *body, uint32_t len)
{
    std::lock_guard<std::mutex> lock(SubLock());
    SubBody().assign(body, body + len);
    return 0u;
}

TEST_F(Notify, SubscriberNoticeGoesToTheMainTask)
{
    // Installed before the post, or the notice could be dispatched before the recorder is in
    // place.
    ProjectionClientSeamSetHandler(PROJECTION_MSG_SUBSCRIBER, RecordSubscriber);
    ASSERT_EQ(ProjectionClientNotifySubscriber(308u, "abc", 3u), 0u);
    EXPECT_TRUE(WaitFor([] {
        // The lock is taken anew for each look, which lets the handler in between two looks.
        std::lock_guard<std::mutex> lock(SubLock());
        return !SubBody().empty();
    }));
    // The recorder is taken out as soon as the notice is in, so that later tests do not run into
    // it.
    ProjectionClientSeamSetHandler(PROJECTION_MSG_SUBSCRIBER, nullptr);
    std::lock_guard<std::mutex> lock(SubLock());
    // The body is the event id, the length and then the bytes without a terminator: 4 + 4 + 3 = 11
    // bytes.
    std::vector<uint8_t> expected = Words({308u, 3u});
    expected.insert(expected.end(), {'a', 'b', 'c'});
    EXPECT_EQ(SubBody(), expected);
}

// Uses no fixture, because it starts the library itself with a null callback. The poster still
// returns 0, so a caller cannot tell from the result that nobody is listening.
TEST(NotifyWithoutCallback, EventsAreDroppedSilently)
{
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    ClearEvents();
    ASSERT_EQ(CorvalinkInitialize(&info, nullptr), 0u);
    EXPECT_EQ(ProjectionClientNotifyStopPlay(), 0u);
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
    // Looked at only after the shutdown, so events of the start and of the stop would be seen as
    // well.
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace projtest
