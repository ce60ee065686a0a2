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

// The handler also keeps the picture of a snapshot, which lives only for the call.
class LayoutHandler : public RecordingHandler {
public:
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
    ASSERT_EQ(ProjectionClientNotifyCertCheckFailed(&cert), 0u);
    ASSERT_TRUE(Saw(WaitCall("OnError 17"), "OnError 17 '' data"));
    const device::vyra::CertInfo &got = Handler().lastCert;
    EXPECT_EQ("device", got.subject);
    EXPECT_EQ("Other Test CA", got.issuer);
    EXPECT_EQ(2026, got.startTime.year);
    EXPECT_EQ(12, got.startTime.month);
    EXPECT_EQ(17, got.startTime.day);
    EXPECT_EQ(1797465600, got.startTime.time);
    EXPECT_EQ(2027, got.endTime.year);
    EXPECT_EQ(16, got.endTime.day);
    EXPECT_EQ(1800057600, got.endTime.time);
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

}  // namespace
