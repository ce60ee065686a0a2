// Each notification that carries a record, posted by the projection library's own poster (or
// its posting function where the poster lives in a session step) and read by the SDK's
// translator on the library's notification thread: both sides use the library's record
// definitions, so what the application receives is what the library meant.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corvalink_callback.h"
#include "corvalink_projection_records.h"
#include "projection_client_internal.h"
#include "projection_env.h"
#include "recording_handler.h"

namespace {

using sdktest::RecordingHandler;

// The handler also keeps the picture of a snapshot and the capability record, which live only
// for the call.
class LayoutHandler : public RecordingHandler {
public:
    void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *c) override
    {
        {
            std::lock_guard<std::mutex> guard(pictureLock);
            capability = *c;
        }
        RecordingHandler::OnRemoteDeviceCapabilityNotify(c);
    }
    RemoteDeviceCapabilitys capability{};
    void OnSnapshotFinish(device::vyra::ShareAppSnapshot *s) override
    {
        {
            std::lock_guard<std::mutex> guard(pictureLock);
            picture.assign(s->data, s->data + s->dataLen);
        }
        RecordingHandler::OnSnapshotFinish(s);
    }
    std::mutex pictureLock;
    std::vector<uint8_t> picture;
};

LayoutHandler &Handler()
{
    static auto *handler = new LayoutHandler;  // the notification thread may outlive a test
    return *handler;
}

device::vyra::CorvalinkCallBack &Translator()
{
    static auto *translator = new device::vyra::CorvalinkCallBack;
    return *translator;
}

void ToTranslator(uint32_t id, uint32_t p1, uint32_t p2, void *data)
{
    Translator().Dispatch(id, p1, p2, data, &Handler());
}

class EventLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        CorvalinkAppInfo info;
        std::memset(&info, 0, sizeof(info));
        std::strcpy(info.clientName, "layout test");
        ASSERT_EQ(CorvalinkInitialize(&info, ToTranslator), 0u);
        ASSERT_NE(ProjectionClientGetGlbCfg(), nullptr);
        (void)Handler().Take();
    }
    void TearDown() override { EXPECT_EQ(CorvalinkUninitialize(), 0u); }

    // Waits for the handler's call named by want; the calls seen on the way.
    static std::vector<std::string> WaitCall(const std::string &want)
    {
        std::vector<std::string> seen;
        projtest::WaitFor([&] {
            for (std::string &line : Handler().Take()) {
                seen.push_back(line);
            }
            for (const std::string &line : seen) {
                if (line.compare(0, want.size(), want) == 0) {
                    return true;
                }
            }
            return false;
        });
        return seen;
    }
    static bool Saw(const std::vector<std::string> &seen, const std::string &line)
    {
        for (const std::string &s : seen) {
            if (s == line) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(EventLayout, DiscoverAndResolveResults)
{
    DiscoverResult rec{};
    std::strcpy(rec.addr[0], "192.0.2.1");
    std::strcpy(rec.addr[1], "192.0.2.2");
    std::strcpy(rec.key, "pw-31");
    rec.addrNum = 2;
    rec.result = 0;
    const struct {
        uint32_t event;
        std::string call;
    } rows[] = {{2u, "OnDiscoverResult"}, {307u, "OnResolveIPResult"}};
    for (const auto &r : rows) {
        ASSERT_EQ(ProjectionClientNotifyDiscoverResult(0u, &rec, r.event), 0u);
        ASSERT_TRUE(Saw(WaitCall(r.call), r.call)) << r.event;
        EXPECT_EQ((std::vector<std::string>{"192.0.2.1", "192.0.2.2"}), Handler().lastDiscover.addresses);
        EXPECT_EQ("pw-31", Handler().lastDiscover.password);
    }
}

TEST_F(EventLayout, ConnectedDevice)
{
    DeviceInfo info{};
    std::strcpy(info.address, "192.0.2.7");
    std::strcpy(info.siteName, "Room 4");
    info.supportRemote = 1;
    info.terminalType = 5;
    ASSERT_EQ(ProjectionClientPostEvent(CORVALINK_ON_CONNECTED, 0u, 0u, 0u, &info, sizeof(info), 1u), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnConnectResult"), "OnConnectResult"));
    EXPECT_EQ("192.0.2.7", Handler().lastDevice.deviceAddress);
    EXPECT_EQ("Room 4", Handler().lastDevice.siteName);
    EXPECT_EQ(1, Handler().lastDevice.supportRemote);
    EXPECT_EQ(5, Handler().lastDevice.terminalType);
}

TEST_F(EventLayout, RefusedCertificate)
{
    CertfileIssuerInfo cert{};
    std::strcpy(cert.subject_name, "device");
    std::strcpy(cert.comon_name, "Other Test CA");
    cert.startYear = 2026;
    cert.startMonth = 12;
    cert.startDay = 17;
    cert.startTimeT = 1797465600;
    cert.endYear = 2027;
    cert.endMonth = 1;
    cert.endDay = 16;
    cert.endTimeT = 1800057600;
    cert.verifyReason = CERT_REASON_UNTRUSTED;
    for (size_t i = 0; i < sizeof(cert.leafSha256); ++i) {
        cert.leafSha256[i] = static_cast<uint8_t>(i * 9 + 0xA0);
    }
    ASSERT_EQ(ProjectionClientNotifyCertCheckFailed(&cert), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnError 17"), "OnError 17 '' data"));
    const device::vyra::CertInfo &got = Handler().lastCert;
    EXPECT_EQ("a0a9b2bbc4cdd6dfe8f1fa030c151e273039424b545d666f78818a939ca5aeb7", got.fingerprint);
    EXPECT_EQ("device", got.subject);
    EXPECT_EQ("Other Test CA", got.issuer);
    EXPECT_EQ(2026, got.startTime.year);
    EXPECT_EQ(12, got.startTime.month);
    EXPECT_EQ(17, got.startTime.day);
    EXPECT_EQ(1797465600, got.startTime.time);
    EXPECT_EQ(2027, got.endTime.year);
    EXPECT_EQ(16, got.endTime.day);
    EXPECT_EQ(1800057600, got.endTime.time);
    EXPECT_EQ(device::vyra::CertReason::Untrusted, got.reason);

    // A reason the application does not know counts as unknown.
    cert.verifyReason = 77;
    ASSERT_EQ(ProjectionClientNotifyCertCheckFailed(&cert), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnError 17"), "OnError 17 '' data"));
    EXPECT_EQ(device::vyra::CertReason::Unknown, Handler().lastCert.reason);

    // A record without a fingerprint gives none (nothing may be trusted by it).
    std::memset(cert.leafSha256, 0, sizeof(cert.leafSha256));
    ASSERT_EQ(ProjectionClientNotifyCertCheckFailed(&cert), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnError 17"), "OnError 17 '' data"));
    EXPECT_EQ("", Handler().lastCert.fingerprint);
}

TEST_F(EventLayout, SnapshotCarriesItsPicture)
{
    std::vector<uint8_t> picture(4 * 2 * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const CorvalinkSnapshotInfo info = {1u, 4u, 2u, static_cast<uint32_t>(picture.size()), picture.data()};
    ASSERT_EQ(ProjectionClientNotifySnapshotResult(2u, &info), 0u);
    // The caller's picture may go as soon as the poster returns.
    std::vector<uint8_t> expected = picture;
    std::fill(picture.begin(), picture.end(), 0);
    ASSERT_TRUE(Saw(WaitCall("OnSnapshotFinish"), "OnSnapshotFinish 2 4x2 32"));
    std::lock_guard<std::mutex> guard(Handler().pictureLock);
    EXPECT_EQ(expected, Handler().picture);
}

TEST_F(EventLayout, MirrorStatusRecord)
{
    CorvalinkMirrorStatus st{};
    st.cameraMute = 1;
    st.micMute = 0;
    st.volume = 40;
    st.brightness = 70;
    st.screenNum = 2;
    st.screens[0] = {0, 3};
    st.screens[1] = {1, 9};
    st.screenShotState = 1;
    st.homePageState = 1;
    st.rollBackState = 2;
    ASSERT_EQ(ProjectionClientNotifyMirrorControlStatus(&st), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnMirrorControlStatusResult"), "OnMirrorControlStatusResult"));
    const device::vyra::RemoteServiceStatus &got = Handler().lastStatus;
    EXPECT_EQ(0, got.isMute);
    EXPECT_EQ(1, got.isCameraMute);
    EXPECT_EQ(40, got.volume);
    EXPECT_EQ(70, got.brightness);
    EXPECT_EQ(2, got.screenNum);
    EXPECT_EQ(1, got.screenShotState);
    EXPECT_EQ(1, got.screenProperty[1].index);
    EXPECT_EQ(9, got.screenProperty[1].screenProperty);
    EXPECT_EQ(1, got.homePageState);
    EXPECT_EQ(2, got.rollBackState);
}

TEST_F(EventLayout, TextAndSmallRecords)
{
    CorvalinkScreenCaptureEntry plug{1, 0, 0, 1920, 1080, 0, 0, 1};
    const int32_t auth[4] = {1, 2, 3, 4};
    const struct {
        std::function<uint32_t()> post;
        std::string call;
    } rows[] = {
        {[] { return ProjectionClientNotifyMirrorToolbarStatus("{\"pen\":1}"); },
         "OnMirrorControlToolBarStatusNotify {\"pen\":1}"},
        {[&plug] { return ProjectionClientNotifyScreenPlugin(&plug); }, "OnScreenPlugStatusChange 1 1920x1080 1"},
        {[&auth] { return ProjectionClientNotifyCastAuth(auth); }, "OnCastAuthChangeNotify 1234"},
        {[] { return NotifyAudioDeviceStatus(1u, "Speaker"); }, "OnAudioDeviceChangedNotify 1 Speaker"},
        {[] {
             return ProjectionClientNotifyDiagnosisResult(
                 "{\"count\":1,\"isFinal\":false,\"list\":[{\"name\":\"net\",\"result\":\"ok\"}]}");
         },
         "OnDiagnosisResultNotify 1 0"},
    };
    for (const auto &r : rows) {
        ASSERT_EQ(r.post(), 0u) << r.call;
        EXPECT_TRUE(Saw(WaitCall(r.call), r.call)) << r.call;
    }
}

// The device's conference state (event 6), as the library builds it from the device's record:
// the microphone and camera as 16-bit values, then volume, speaker, chairman and base words.
TEST_F(EventLayout, ConferenceStateRecord)
{
    uint8_t device[20] = {};
    const uint16_t micOn = 0, cameraOn = 1;
    const uint32_t words[] = {33u, 1u, 1u, 1u};  // volume, speaker on, chairman, base
    std::memcpy(device, &micOn, 2);
    std::memcpy(device + 2, &cameraOn, 2);
    std::memcpy(device + 4, words, sizeof(words));
    ASSERT_EQ(ProjectionClientNotifyConferenceStatus(device, sizeof(device)), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnGetRemoteServiceStatusResult"), "OnGetRemoteServiceStatusResult"));
    const device::vyra::RemoteServiceStatus &got = Handler().lastStatus;
    EXPECT_EQ(1, got.isMute);
    EXPECT_EQ(1, got.isCameraMute);
    EXPECT_EQ(33, got.volume);
    EXPECT_EQ(0, got.isSpeakerMute);
    EXPECT_EQ(1, got.isChairman);
    EXPECT_EQ(1, got.isBase);
}

// Events 7 to 17: the device's answer to a conference request, or one state it changed, as one
// value. The device's record: the kind in its first word, the result in the second (answers) or
// the value in the third (changes).
TEST_F(EventLayout, ConferenceValues)
{
    using device::vyra::RemoteServiceStatus;
    struct Row {
        bool change;
        uint32_t kind;
        uint32_t value;
        std::string call;
        int RemoteServiceStatus::*field;  // the changed field, for changes
        int expected;
    };
    const Row rows[] = {
        {false, 0u, 7u, "OnSetRemoteMicMuteResult 7", nullptr, 0},
        {false, 1u, 8u, "OnSetRemoteCameraMuteResult 8", nullptr, 0},
        {false, 2u, 9u, "OnSetRemoteSpeakerVolumeResult 9", nullptr, 0},
        {false, 3u, 10u, "OnSetLeaveConferenceResult 10", nullptr, 0},
        {false, 4u, 11u, "OnSetRemoteSpeakerMuteResult 11", nullptr, 0},
        {false, 5u, 12u, "OnSetEndConferenceResult 12", nullptr, 0},
        {true, 0u, 0u, "OnRemoteServiceStatusChangedNotify 1", &RemoteServiceStatus::isMute, 1},
        {true, 1u, 1u, "OnRemoteServiceStatusChangedNotify 2", &RemoteServiceStatus::isCameraMute, 1},
        {true, 2u, 17u, "OnRemoteServiceStatusChangedNotify 4", &RemoteServiceStatus::volume, 17},
        {true, 4u, 0u, "OnRemoteServiceStatusChangedNotify 8", &RemoteServiceStatus::isSpeakerMute, 1},
        {true, 5u, 6u, "OnRemoteServiceStatusChangedNotify 16", &RemoteServiceStatus::isChairman, 6},
        {true, 3u, 4u, "OnSetLeaveConferenceResult 4", nullptr, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.call);
        uint32_t device[5] = {r.kind, 0u, 0u, 0u, 0u};
        if (r.change) {
            device[2] = r.value;
            ASSERT_EQ(ProjectionClientNotifyConferenceUpdate(device, sizeof(device)), 0u);
        } else {
            device[1] = r.value;
            ASSERT_EQ(ProjectionClientNotifyConferenceSetResult(device, sizeof(device)), 0u);
        }
        ASSERT_TRUE(Saw(WaitCall(r.call), r.call));
        if (r.field != nullptr) {
            EXPECT_EQ(r.expected, Handler().lastStatus.*(r.field));
        }
    }
}

TEST_F(EventLayout, ConferenceAndAuxiliaryState)
{
    ASSERT_NE(ProjectionClientGetTcpClientGlbMngr(), nullptr);
    (void)ProjectionClientTcpSwapConfAux(0u, 0u);  // a known state: the next one is a change
    ASSERT_EQ(ProjectionClientNotifyConfAuxState(1u, 0u), 0u);
    EXPECT_TRUE(Saw(WaitCall("OnDevConfStateNotify"), "OnDevConfStateNotify 1 0"));
    ASSERT_EQ(ProjectionClientNotifyConfAuxState(0u, 1u), 0u);
    EXPECT_TRUE(Saw(WaitCall("OnDevConfStateNotify"), "OnDevConfStateNotify 0 1"));
}

// The capability record reaches the application whole, every field where it was written.
TEST_F(EventLayout, DeviceCapabilities)
{
    RemoteDeviceCapabilitys caps{};
    uint32_t *words[] = {&caps.camera, &caps.microphone, &caps.isSupportBYOM, &caps.volume, &caps.transcode,
                         &caps.byomSwitchStatus, &caps.byomDriverStatus, &caps.imageCtlSupport,
                         &caps.supportMultiDetection, &caps.imageCtlStatus, &caps.maxBrightness,
                         &caps.mirrorSupportAnnotate, &caps.supportRTPPriority, &caps.isBYOMDriverError};
    uint32_t n = 1;
    for (uint32_t *w : words) {
        *w = 100u + n++;  // each field its own value: a shifted field shows
    }
    std::strcpy(caps.deviceSn, "SN-4711");
    ASSERT_EQ(ProjectionClientNotifyRemoteDevCapabilitys(&caps, sizeof(caps)), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnRemoteDeviceCapabilityNotify"), "OnRemoteDeviceCapabilityNotify"));
    std::lock_guard<std::mutex> guard(Handler().pictureLock);
    EXPECT_EQ(0, std::memcmp(&caps, &Handler().capability, sizeof(caps)));
    EXPECT_EQ(110u, Handler().capability.imageCtlStatus);  // the mirror control status the SDK logs
}

// Records and texts of the mirror, the uploads and the device's version.
TEST_F(EventLayout, MirrorUploadAndVersionRecords)
{
    const CorvalinkMirrorViewSize size = {1280, 720};
    const CorvalinkCastAuthReport auth = {2, 1, 0, 1};
    LogUploadVerifyCodeResult verify{};
    verify.errCode = 5u;
    std::strcpy(verify.user, "user-9");
    std::strcpy(verify.notAfter, "2027-01-16");
    verify.isOverDue = 1u;
    char version[64] = "V7.06.1.80";
    const struct {
        std::function<uint32_t()> post;
        std::string call;
    } rows[] = {
        {[&size] { return ProjectionClientNotifyStartMirrorControl(&size, sizeof(size), 3u); },
         "OnStartReverseShareingResult 3 1280x720"},
        {[&auth] { return ProjectionClientNotifyCastAuth(&auth); }, "OnCastAuthChangeNotify 2101"},
        {[] { return NotifyLogUploadResult(7u); }, "OnArdenhallLogUploadResult 7"},
        {[] { return NotifyDiagnosisFileUploadResult(3u); }, "OnDiagnosisFileUploadResult 3"},
        {[&verify] { return NotifyLogUploadVerifyCodeResult(&verify); }, "OnArdenhallLogUploadVerifyCodeResult 5"},
        {[&version] { return ProjectionClientNotifyVersionResult(0u, version, sizeof(version)); },
         "OnGetSDKLatestVersionResult V7.06.1.80"},
        // A screen the snapshot missed: error 36 with the screen as its value.
        {[] { return ProjectionClientNotifySnapshotResult(1u, nullptr); }, "OnSnapshotFailed 36 '1'"},
    };
    for (const auto &r : rows) {
        ASSERT_EQ(r.post(), 0u) << r.call;
        EXPECT_TRUE(Saw(WaitCall(r.call), r.call)) << r.call;
    }
    EXPECT_EQ("user-9", Handler().lastVerify.expiredCertInfo.user);
    EXPECT_EQ("2027-01-16", Handler().lastVerify.expiredCertInfo.notAfter);
    EXPECT_TRUE(Handler().lastVerify.expiredCertInfo.isOverDue);
}

// The cast-client list: the library's sorted page of the whole list, read by the translator.
TEST_F(EventLayout, CastClientList)
{
    const std::string page =
        "{\"count\":2,\"status\":1,\"clients\":[{\"clientID\":4,\"clientName\":\"Laptop A\",\"clientType\":1,"
        "\"castAuthValue\":0,\"serviceStatus\":2},{\"clientID\":9,\"clientName\":\"Laptop B\",\"clientType\":2,"
        "\"castAuthValue\":4,\"serviceStatus\":0}]}";
    ASSERT_EQ(ProjectionClientNotifyCastClientList(page.c_str(), static_cast<uint32_t>(page.size() + 1u)), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnCastClientAuthListChangeNotify"), "OnCastClientAuthListChangeNotify 2"));
    const std::vector<device::vyra::ShareAppCastClientInfo> &got = Handler().lastClients;
    ASSERT_EQ(2u, got.size());
    // A client with permission bit 2 comes first.
    EXPECT_EQ(9u, got[0].clientID);
    EXPECT_EQ("Laptop B", got[0].clientName);
    EXPECT_EQ(4, got[0].castAuthValue);
    EXPECT_EQ(4u, got[1].clientID);
    EXPECT_EQ(1, got[1].clientType);
    EXPECT_EQ(2, got[1].serviceStatus);
}

}  // namespace
