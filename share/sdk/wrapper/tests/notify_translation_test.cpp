// Every notification of the projection library, fed through the controller's notification
// entry, reaches the handler as its one typed call (or as none, where the event is consumed or
// unknown); every error code reaches its failure operation after OnError.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller_env.h"
#include "corvalink_projection_records.h"

namespace {

using namespace sdktest;
using Calls = std::vector<std::string>;

// Packs the values as consecutive 32-bit integers in the machine's own byte order, the form in
// which the notification records carry their numbers. Words({1920, 1080}) gives 8 bytes, with 1080
// starting at offset 4.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    size_t i = 0;
    for (int32_t v : values) {
        // memcpy is used because the buffer holds bytes: it copies the value without treating the
        // byte storage as an array of int32_t.
        memcpy(out.data() + 4 * i++, &v, 4);
    }
    return out;
}

// The closing zero is added by hand, since copying from begin to end leaves it out. Text("A,B,")
// is therefore 5 bytes long. Rows that pass a length use the string's own size, which does not
// count this zero.
std::vector<uint8_t> Text(const std::string &text)
{
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Overwrites part of a block that already has its full size. Neither the block's size nor the
// range is checked, so at + len must stay within it. Strings are put without their terminator and
// rely on the block having been filled with zeros.
void Put(std::vector<uint8_t> &block, size_t at, const void *bytes, size_t len)
{
    memcpy(block.data() + at, bytes, len);
}

// One notification as the projection library would send it, with the lines the handler should have
// recorded. An empty want means that no operation at all may be called.
struct EventRow {
    uint32_t id;
    uint32_t p1;
    uint32_t p2;
    // Tells a notification without data from one with data. The pointer of an empty vector need
    // not be null, so the flag decides whether null is passed.
    bool withData;
    std::vector<uint8_t> data;
    Calls want;
};

// Sends one notification and returns just the calls it caused. The first Take throws away lines
// left by earlier notifications. The second runs as soon as NotifyCallback returns, so the tests
// expect delivery to be complete by then. The recorder's last... fields are not reset here and
// keep their values until a later call overwrites them.
Calls Feed(uint32_t id, uint32_t p1, uint32_t p2, const void *data)
{
    Recorder().Take();
    Controller().NotifyCallback(id, p1, p2, data);
    return Recorder().Take();
}

TEST(NotifyTranslation, EveryEventReachesItsOperation)
{
    // 648 bytes is the 640-byte front part plus the two integers placed at 640. Each text is
    // copied without a terminator, and the zeros around it end it.
    std::vector<uint8_t> device(648, 0);
    Put(device, 0, "192.0.2.7", 9);
    Put(device, 128, "Room 4", 6);
    int32_t remote[2] = {1, 5};
    Put(device, 640, remote, 8);

    // The size is that of the projection library's record in the global namespace, hence the
    // leading colons; the SDK has a record of the same name. Addresses sit 128 bytes apart from
    // offset 0, the password is at 1024, and the number of addresses is at 1056. With a count of
    // 2, exactly two addresses are expected back.
    std::vector<uint8_t> discover(sizeof(::DiscoverResult), 0);
    Put(discover, 0, "192.0.2.1", 9);
    Put(discover, 128, "192.0.2.2", 9);
    Put(discover, 1024, "pw", 2);
    uint32_t two = 2;
    Put(discover, 1056, &two, 4);

    std::vector<uint8_t> mirror(74 * 4, 0);
    // The head (its pointer unused) and the picture's 99 bytes behind it.
    std::vector<uint8_t> snapshot(sizeof(CorvalinkSnapshotInfo) + 99, 0);
    // The last value, 99, is the picture's length. It equals both the bytes appended to the block
    // and the second parameter in the row for event 33, and the three must be changed together.
    uint32_t snap[4] = {1, 640, 480, 99};
    Put(snapshot, 0, snap, 16);
    // A number followed directly by text: 4 bytes for the 3, then "CODE1" with its zero, 10 bytes
    // in all.
    std::vector<uint8_t> ultrasound = Words({3});
    for (uint8_t b : Text("CODE1")) {
        ultrasound.push_back(b);
    }
    std::vector<uint8_t> capability(sizeof(RemoteDeviceCapabilitys), 0);  // the library's whole record
    const std::string clients =
        "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":7,\"clientName\":\"pc\",\"clientType\":1,"
        "\"castAuthValue\":5,\"serviceStatus\":4}]}";
    const std::string diag = "{\"count\":1,\"isFinal\":true,\"list\":[{\"name\":\"net\",\"result\":\"ok\"}]}";
    const std::string verify = "{\"errCode\":9}";

    // Some rows depend on fine points. Events 13 to 17 carry the same single word, and just the
    // mask tells them apart: 1, 2, 4, 8, 16. Event 308 passes its text length in the first
    // parameter, while 313 and 314 use the second. Event 39 appears twice to show that a count of
    // 0 is delivered as well.
    const std::vector<EventRow> rows = {
        {1, 0, 0, true, device, {"OnConnectResult"}},
        {2, 0, 0, true, discover, {"OnDiscoverResult"}},
        {307, 0, 0, true, discover, {"OnResolveIPResult"}},
        {3, 6, 0, false, {}, {"OnDisconnectResult 6"}},
        {4, 0, 0, false, {}, {"OnSharePlayResult"}},
        {5, 0, 0, false, {}, {"OnShareStopResult 0"}},
        {6, 0, 0, true, Words({1, 2, 3, 4, 5, 6}), {"OnGetRemoteServiceStatusResult"}},
        {7, 0, 0, true, Words({11}), {"OnSetRemoteMicMuteResult 11"}},
        {8, 0, 0, true, Words({12}), {"OnSetRemoteSpeakerVolumeResult 12"}},
        {9, 0, 0, true, Words({13}), {"OnSetRemoteSpeakerMuteResult 13"}},
        {10, 0, 0, true, Words({14}), {"OnSetRemoteCameraMuteResult 14"}},
        {11, 0, 0, true, Words({15}), {"OnSetLeaveConferenceResult 15"}},
        {12, 0, 0, true, Words({16}), {"OnSetEndConferenceResult 16"}},
        {13, 0, 0, true, Words({1}), {"OnRemoteServiceStatusChangedNotify 1"}},
        {14, 0, 0, true, Words({1}), {"OnRemoteServiceStatusChangedNotify 2"}},
        {15, 0, 0, true, Words({1}), {"OnRemoteServiceStatusChangedNotify 4"}},
        {16, 0, 0, true, Words({1}), {"OnRemoteServiceStatusChangedNotify 8"}},
        {17, 0, 0, true, Words({1}), {"OnRemoteServiceStatusChangedNotify 16"}},
        {21, 0, 0, true, Words({2, 3}), {"OnDevConfStateNotify 2 3"}},
        {18, 0, 0, false, {}, {}},
        {20, 1, 9, false, {}, {"OnShareStatusChangedNotify 1 9"}},
        {19, 0, 0, true, Text("2.1.0"), {"OnGetSDKLatestVersionResult 2.1.0"}},
        {23, 252, 0, false, {}, {"OnMouseShapeNotify 252"}},
        {34, 1, 0, false, {}, {"OnMouseSupportNotify 1"}},
        {24, 0, 0, true, capability, {"OnRemoteDeviceCapabilityNotify"}},
        {27, 0, 0, true, Text("A,B,"), {"OnNearBySearchResult 0 2"}},
        {200, 0, 0, true, Words({1920, 1080}), {"OnStartReverseShareingResult 0 1920x1080"}},
        {201, 2, 0, false, {}, {"OnStopReverseSharingResult 2"}},
        {202, 3, 0, false, {}, {"OnMirrorControlAuthResult 3"}},
        {203, 4, 0, false, {}, {"OnMirrorStatusChanged 4"}},
        {204, 0, 0, true, mirror, {"OnMirrorControlStatusResult"}},
        {206, 50, 0, false, {}, {"OnMirrorControlSetRemoteBrightnessResult 50"}},
        {207, 1, 0, false, {}, {"OnMirrorControlSetRemoteAnnotationResult 1"}},
        {205, 2, 0, false, {}, {"OnMirrorControlSetRemoteScreenSwitchResult 2"}},
        {32, 0, 0, true, Words({1, 0, 0, 1920, 1080, 0, 0, 1}), {"OnScreenPlugStatusChange 1 1920x1080 1"}},
        {33, 1, 99, true, snapshot, {"OnSnapshotFinish 1 640x480 99"}},
        {35, 0, 0, true, ultrasound, {"OnUltrasoundScanResultNotify 3 CODE1"}},
        {309, 0, 0, true, Words({1, 2, 3, 4}), {"OnCastAuthChangeNotify 1234"}},
        {209, 0, 0, true, Text("bar"), {"OnMirrorControlToolBarStatusNotify bar"}},
        {36, 1, 0, true, Text("Speakers"), {"OnAudioDeviceChangedNotify 1 Speakers"}},
        {37, 0, 0, false, {}, {"OnHardEncoderChangedNotify 0"}},
        {310, 0, 0, false, {}, {"OnDecodeFirstFrameNotify"}},
        {308, static_cast<uint32_t>(clients.size()), 0, true, Text(clients), {"OnCastClientAuthListChangeNotify 1"}},
        {313, 0, static_cast<uint32_t>(diag.size()), true, Text(diag), {"OnDiagnosisResultNotify 1 1"}},
        {314, 0, static_cast<uint32_t>(verify.size()), true, Text(verify), {"OnArdenhallLogUploadVerifyCodeResult 9"}},
        {315, 0, 0, true, Words({21}), {"OnArdenhallLogUploadResult 21"}},
        {316, 0, 0, true, Words({22}), {"OnDiagnosisFileUploadResult 22"}},
        {317, 23, 0, false, {}, {"OnUploadCertfileResult 23"}},
        {38, 24, 0, false, {}, {"OnScreenChangeNotify 24"}},
        {39, 2, 0, false, {}, {"OnConnectionRetryNotify 2"}},
        {39, 0, 0, false, {}, {"OnConnectionRetryNotify 0"}},
        // Consumed before the translator, or unknown.
        {208, 1, 0, false, {}, {}},
        {22, 0, 0, false, {}, {}},
        {9999, 0, 0, false, {}, {}},
    };
    for (const EventRow &r : rows) {
        EXPECT_EQ(Feed(r.id, r.p1, r.p2, r.withData ? r.data.data() : nullptr), r.want) << "event " << r.id;
    }
    RecordingHandler &h = Recorder();
    // Spot checks of the records the calls carried.
    Feed(1, 0, 0, device.data());
    EXPECT_EQ(h.lastDevice.deviceAddress, "192.0.2.7");
    EXPECT_EQ(h.lastDevice.siteName, "Room 4");
    EXPECT_EQ(h.lastDevice.supportRemote, 1);
    EXPECT_EQ(h.lastDevice.terminalType, 5);
    Feed(2, 0, 0, discover.data());
    EXPECT_EQ(h.lastDiscover.password, "pw");
    EXPECT_EQ(h.lastDiscover.addresses, (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
    Feed(24, 0, 0, capability.data());
    // Compares addresses, not contents: the recorder stored the pointer it was given, so equality
    // shows that the very same block reached the handler without being converted or copied.
    EXPECT_EQ(h.lastCapability, capability.data()) << "the capability record is passed on unchanged";
}

// The ids are those of the rows above that carry data. Both parameters are 1 and not 0, so a
// notification that states a length still has to be dropped because its pointer is null.
TEST(NotifyTranslation, EventsThatNeedDataCallNothingWithout)
{
    for (uint32_t id : {1u, 2u, 307u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 21u, 19u, 24u, 27u, 200u,
                        204u, 32u, 33u, 35u, 308u, 309u, 209u, 36u, 313u, 314u, 315u, 316u}) {
        EXPECT_TRUE(Feed(id, 1, 1, nullptr).empty()) << "event " << id;
    }
}

TEST(NotifyTranslation, RecordsAreZeroFilledAndBounded)
{
    RecordingHandler &h = Recorder();
    // Six words fill the first part of the status, the sixth landing in isBase. Fields beyond them
    // must read as zero and not as leftovers, which the brightness and screen checks confirm.
    std::vector<uint8_t> six = Words({1, 2, 3, 4, 5, 6});
    Feed(6, 0, 0, six.data());
    EXPECT_EQ(h.lastStatus.isBase, 6);
    EXPECT_EQ(h.lastStatus.brightness, 0);
    EXPECT_EQ(h.lastStatus.screenProperty[0].index, 0);

    // A mirror status claiming 33 screens: only the record's 32 pairs are read (ASan checks the
    // block is not over-read), and the microphone comes from the second value.
    std::vector<int32_t> words(74, 0);
    words[0] = 1;   // camera off
    words[1] = 0;   // microphone on
    words[4] = 33;  // screen count
    // The pairs occupy words 8 to 71: the last one, i = 31, writes words 70 and 71. Words 72 and
    // 73 follow at once with the home page and rollback states.
    for (int i = 0; i < 32; ++i) {
        words[8 + 2 * i] = i;
        words[9 + 2 * i] = i == 0 ? 0 : 1;
    }
    words[72] = 7;
    words[73] = 8;
    // The block is a heap allocation of exactly 296 bytes, so reading even one word past the last
    // lands outside it.
    auto block = std::make_unique<int32_t[]>(74);
    memcpy(block.get(), words.data(), 74 * 4);
    Feed(204, 0, 0, block.get());
    EXPECT_EQ(h.lastStatus.isCameraMute, 1);
    EXPECT_EQ(h.lastStatus.isMute, 0);
    EXPECT_EQ(h.lastStatus.homePageState, 7);
    EXPECT_EQ(h.lastStatus.rollBackState, 8);
    EXPECT_EQ(h.lastStatus.screenProperty[31].index, 31);
    // This check exposes a missing bound. A 33rd pair would be read from words 72 and 73, and
    // entry 32 would then hold index 7, the home page state, instead of 0.
    EXPECT_EQ(h.lastStatus.screenProperty[32].index, 0);
}

// A comma ends a code and does not merely separate two. "A,B" yields just A because B is never
// closed, and a lone "," yields one empty code, whereas empty text yields none.
TEST(NotifyTranslation, NearbyCodesEndAtEachComma)
{
    const struct {
        const char *text;
        std::vector<std::string> codes;
    } rows[] = {
        {"A,B,", {"A", "B"}}, {"A,B", {"A"}}, {"", {}}, {",", {""}}, {"123456,", {"123456"}},
    };
    for (const auto &r : rows) {
        std::vector<uint8_t> text = Text(r.text);
        Feed(27, 0, 0, text.data());
        std::vector<std::string> got;
        for (const RemoteDeviceInfo &d : Recorder().lastNearby) {
            got.push_back(d.castCode);
            EXPECT_TRUE(d.reserved1.empty() && d.reserved4.empty());
        }
        EXPECT_EQ(got, r.codes) << r.text;
    }
}

struct ErrorRow {
    std::vector<uint32_t> codes;
    const char *op;  // the failure operation after OnError, or null for none
};

// Errors arrive as notification 0 with the code in the first parameter. OnError must come first
// and the specific failure second; the comparison of whole lists checks that order, and also that
// nothing else was called.
TEST(NotifyTranslation, EveryErrorCodeReachesItsFailure)
{
    // The nine listed codes and the 23 from 404 to 426 make 32 codes for a single operation. 427
    // is left out of the range because it belongs to OnMirrorControlFailed.
    std::vector<uint32_t> mirror = {33, 428, 429, 431, 432, 433, 434, 440, 500};
    for (uint32_t c = 404; c <= 426; ++c) {
        mirror.push_back(c);
    }
    const std::vector<ErrorRow> rows = {
        {{0, 15, 27, 28}, "OnDiscoverFailed"},
        {{1, 13, 14, 16, 18, 19, 20, 21, 30, 32}, "OnConnectFailed"},
        {{2}, "OnDisconnectFailed"},
        {{3, 22, 23, 24, 25, 26, 31, 37, 38, 39, 40, 41, 43, 501}, "OnSharePlayFailed"},
        {{4}, "OnShareStopFailed"},
        {{5}, "OnGetRemoteServiceStatusFailed"},
        {{6}, "OnSetRemoteMicMuteFailed"},
        {{7}, "OnSetRemoteSpeakerVolumeFailed"},
        {{8}, "OnSetRemoteSpeakerMuteFailed"},
        {{9}, "OnSetRemoteCameraMuteFailed"},
        {{10}, "OnSetLeaveConferenceFailed"},
        {{11}, "OnSetEndConferenceFailed"},
        {{12}, "OnGetSDKLatestVersionFailed"},
        {{29}, "OnSetMouseShapeFailed"},
        {{200, 201, 202}, "OnEnhancementsFailed"},
        {mirror, "OnMirrorFailed"},
        {{34, 35, 427}, "OnMirrorControlFailed"},
        {{430, 44}, nullptr},
    };
    size_t total = 0;
    for (const ErrorRow &r : rows) {
        for (uint32_t code : r.codes) {
            ++total;
            Calls want = {"OnError " + std::to_string(code) + " ''"};
            if (r.op != nullptr) {
                want.push_back(std::string(r.op) + " " + std::to_string(code) + " ''");
            }
            EXPECT_EQ(Feed(0, code, 0, nullptr), want) << "error " << code;
        }
    }
    // The rows hold 79 codes. The other two need a data block to show their full behaviour and are
    // tested separately, which gives 81. A new code has to be added to a row and to this total.
    EXPECT_EQ(total + 2, 81u) << "with 17 and 36 below";
    // These codes are dropped entirely: not even OnError is called, unlike 430 and 44 above, which
    // stop after it.
    for (uint32_t code : {400u, 401u, 402u, 403u, 42u, 435u, 9999u}) {
        EXPECT_TRUE(Feed(0, code, 0, nullptr).empty()) << "error " << code;
    }
    // 36 tells which screen's snapshot failed, when it knows.
    std::vector<uint8_t> one = Words({1});
    std::vector<uint8_t> zero = Words({0});
    // The screen number reaches the failure operation as its text, while OnError keeps an empty
    // text. A screen number of 0 gives '0' and a null pointer gives '', so the two cases stay
    // distinct.
    EXPECT_EQ(Feed(0, 36, 0, one.data()), (Calls{"OnError 36 ''", "OnSnapshotFailed 36 '1'"}));
    EXPECT_EQ(Feed(0, 36, 0, zero.data()), (Calls{"OnError 36 ''", "OnSnapshotFailed 36 '0'"}));
    EXPECT_EQ(Feed(0, 36, 0, nullptr), (Calls{"OnError 36 ''", "OnSnapshotFailed 36 ''"}));
}

TEST(NotifyTranslation, TlsCheckFailureCarriesTheCertificate)
{
    // Without a certificate record this error is dropped, although other codes are reported with
    // null data.
    EXPECT_TRUE(Feed(0, 17, 0, nullptr).empty());
    std::vector<uint8_t> record(1624, 0); // the fingerprint's 32 bytes end it
    Put(record, 580, "Corvalink Root CA", 17);
    Put(record, 1028, "room-4.example", 14);
    // Each date is three integers, year, month and day, with its 64-bit time 16 bytes after the
    // start: 1544 and 1560, then 1568 and 1584. The four bytes between the day and the time stay
    // zero. The times are midnight UTC on those same dates.
    int32_t start[3] = {2025, 1, 2};
    int32_t end[3] = {2027, 3, 4};
    int64_t startTime = 1735776000;
    int64_t endTime = 1804118400;
    Put(record, 1544, start, 12);
    Put(record, 1560, &startTime, 8);
    Put(record, 1568, end, 12);
    Put(record, 1584, &endTime, 8);
    uint8_t fingerprint[32];
    for (int i = 0; i < 32; ++i) {
        // The bytes fall from f0 to d1 and are all different, so a wrong order, a skipped byte or
        // a wrong length would show in the 64 hex digits expected below.
        fingerprint[i] = static_cast<uint8_t>(0xF0 - i);
    }
    Put(record, 1592, fingerprint, 32);
    // The word "data" shows that the handler received a non-null pointer. No failure operation
    // follows this code, so OnError is the application's one chance to look at the certificate.
    EXPECT_EQ(Feed(0, 17, 0, record.data()), (Calls{"OnError 17 '' data"}));
    const CertInfo &cert = Recorder().lastCert;
    EXPECT_EQ(cert.fingerprint, "f0efeeedecebeae9e8e7e6e5e4e3e2e1e0dfdedddcdbdad9d8d7d6d5d4d3d2d1");
    EXPECT_EQ(cert.subject, "room-4.example");
    EXPECT_EQ(cert.issuer, "Corvalink Root CA");
    EXPECT_EQ(cert.startTime.year, 2025);
    EXPECT_EQ(cert.startTime.day, 2);
    EXPECT_EQ(cert.startTime.time, startTime);
    EXPECT_EQ(cert.endTime.month, 3);
    EXPECT_EQ(cert.endTime.time, endTime);
    EXPECT_EQ(cert.endTime.hour, 0);
}

TEST(NotifyTranslation, SharingFlagFollowsPlayStopAndStatus)
{
    ShareServiceController &c = Controller();
    // Steps run in order on one controller, and the flag carries over between them. Each step
    // expected to clear it starts from 1, set again by event 4 where needed; otherwise a clear
    // that did nothing would pass unnoticed. Status 1 leaves the flag set, while 2 and 3 clear it.
    const struct {
        uint32_t id;
        uint32_t p1;
        uint8_t sharing;
    } steps[] = {
        {4, 0, 1}, {20, 1, 1}, {20, 2, 0}, {4, 0, 1}, {5, 0, 0}, {4, 0, 1}, {3, 0, 0}, {4, 0, 1}, {20, 3, 0},
    };
    for (const auto &s : steps) {
        Feed(s.id, s.p1, 0, nullptr);
        EXPECT_EQ(c.IsSharing(), s.sharing) << s.id << " " << s.p1;
    }
}

}  // namespace
