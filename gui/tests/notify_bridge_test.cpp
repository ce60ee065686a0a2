// The notification bridge: every operation's entry line, forwarding to the attached window on
// the calling thread, and the null-window line before a window is attached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NotifyUIEvent.h"
#include "captured_log.h"
#include "recording_notify_ui.h"

using namespace device::vyra;

namespace {

// Runs a table of 52 operations against one NotifyUIEvent twice, first with no window set and then
// with a RecordingNotifyUI attached, and compares the log lines, the bool answers and the recorded
// calls with what the table holds. The fixture owns the arguments, and the table's lambdas and
// expected texts refer to them, so a table is valid only while its fixture lives. Pointer
// arguments are compared as text, which works because this helper and the recorder share one
// formatter. Three smaller tests cover answers passed back from the window, the Qt meta-object
// names and the independence of values passed by copy.
std::string P(const void *p) { return RecordingNotifyUI::Ptr(p); }

// One row of the table: how to invoke an operation and what it must leave in the log and in the
// window.
struct Op {
    // Also used to build the expected null-window line, so it must match the method name in the
    // log, odd spellings included.
    const char *name;
    // Takes the bridge as a parameter, so the table can be built before the bridge exists.
    std::function<void(NotifyUIEvent &)> call;
    const char *entry; // null: no entry line
    // Must equal, character for character, what RecordingNotifyUI writes for this call, for
    // example "HandleDevConfStatusNotify(2,5)".
    std::string forwarded;
};

// Holds the arguments as members so that their addresses stay fixed from building the table to the
// last comparison. GoogleTest makes a new fixture for each test, so changes made in one test don't
// reach another.
class Bridge : public ::testing::Test {
protected:
    Bridge()
    {
        dev.siteName = "room";
        dr.password = "pw";
        dr.addresses = {"10.0.0.1"};
        cert.subject = "s";
        // The two screen fields that the recorder prints; they give
        // "HandleScreenPlugStatusChange(10,800)" in the table.
        screen.x = 10;
        screen.width = 800;
        size.width = 1920;
        size.height = 1080;
        // The recorder prints the number of entries and the final flag, so two entries with
        // isFinal true become "2/final".
        diag.list = {{"a", "ok"}, {"b", "ok"}};
        diag.isFinal = true;
        // Seen twice: in the entry line as "errCode: 5", and in the forwarded text together with
        // the user as "5/someone".
        verify.errCode = 5;
        verify.expiredCertInfo.user = "someone";
        // Two default clients that differ by the names set below, so a lost or swapped entry
        // changes the recorded "[pc1,pc2]".
        clients = {ShareAppCastClientInfo(), ShareAppCastClientInfo()};
        clients[0].clientName = "pc1";
        clients[1].clientName = "pc2";
        auth.mirrorAuthValue = 5;
    }

    std::vector<Op> Ops()
    {
        return {
        {"HandleConnectResult", [&](NotifyUIEvent &b) { b.HandleConnectResult(&dev); }, nullptr, std::string("HandleConnectResult("+P(&dev)+")")},
        {"HandleDisConnectResult", [&](NotifyUIEvent &b) { b.HandleDisConnectResult(); }, nullptr, std::string("HandleDisConnectResult()")},
        {"HandleStartSharingResult", [&](NotifyUIEvent &b) { b.HandleStartSharingResult(); }, "HandleStartSharingResult start", std::string("HandleStartSharingResult()")},
        {"HandleStopSharingResult", [&](NotifyUIEvent &b) { b.HandleStopSharingResult(); }, "HandleStopSharingResult start", std::string("HandleStopSharingResult()")},
        {"HandleGetRemoteSericeStatusResult", [&](NotifyUIEvent &b) { b.HandleGetRemoteSericeStatusResult(&st); }, "HandleGetRemoteSericeStatusResult: ", std::string("HandleGetRemoteSericeStatusResult("+P(&st)+")")},
        {"HandleUpdateMicMuteNotify", [&](NotifyUIEvent &b) { b.HandleUpdateMicMuteNotify(true); }, "HandleUpdateMicMuteNotify isMute= true", std::string("HandleUpdateMicMuteNotify(true)")},
        {"HandleUpdateSpeakerMuteNotify", [&](NotifyUIEvent &b) { b.HandleUpdateSpeakerMuteNotify(false); }, "HandleUpdateSpeakerMuteNotify isSpeakerMute= false", std::string("HandleUpdateSpeakerMuteNotify(false)")},
        {"HandleUpdateCameraMuteNotfiy", [&](NotifyUIEvent &b) { b.HandleUpdateCameraMuteNotfiy(true); }, "HandleUpdateCameraMuteNotfiy: ", std::string("HandleUpdateCameraMuteNotfiy(true)")},
        {"HandleUpdateSpeakerVolumeNotify", [&](NotifyUIEvent &b) { b.HandleUpdateSpeakerVolumeNotify(35); }, "HandleUpdateSpeakerVolumeNotify: volume = 35", std::string("HandleUpdateSpeakerVolumeNotify(35)")},
        {"HandleUpdateChairManNotify", [&](NotifyUIEvent &b) { b.HandleUpdateChairManNotify(true); }, "HandleUpdateChairManNotify: handle update chairman notify isChairMan = true", std::string("HandleUpdateChairManNotify(true)")},
        {"HandleDevConfStatusNotify", [&](NotifyUIEvent &b) { b.HandleDevConfStatusNotify(static_cast<ConfSate>(2), static_cast<AuxState>(5)); }, "HandleDevConfStatusNotify: handle dev conf status notify,confState = 2", std::string("HandleDevConfStatusNotify(2,5)")},
        {"HandleServerStopShare", [&](NotifyUIEvent &b) { b.HandleServerStopShare(static_cast<ShareAppErr>(7)); }, "HandleServerStopShare:", std::string("HandleServerStopShare(7)")},
        {"HandleServerDisconnect", [&](NotifyUIEvent &b) { b.HandleServerDisconnect(static_cast<ShareAppErr>(5)); }, "HandleServerDisconnect:", std::string("HandleServerDisconnect(5)")},
        {"HandleDisconnectbyNetwork", [&](NotifyUIEvent &b) { b.HandleDisconnectbyNetwork(static_cast<ShareAppErr>(2)); }, "HandleDisconnectbyNetwork:", std::string("HandleDisconnectbyNetwork(2)")},
        {"HandleError", [&](NotifyUIEvent &b) { b.HandleError(static_cast<ShareAppErr>(16)); }, "HandleError:", std::string("HandleError(16)")},
        {"HandleDiscoverResult", [&](NotifyUIEvent &b) { answers.push_back(b.HandleDiscoverResult(&dr)); }, "HandleDiscoverResult:", std::string("HandleDiscoverResult("+P(&dr)+")")},
        {"HandleResolveIPResult", [&](NotifyUIEvent &b) { answers.push_back(b.HandleResolveIPResult(&dr)); }, "HandleResolveIPResult:", std::string("HandleResolveIPResult("+P(&dr)+")")},
        {"HandleLeaveConference", [&](NotifyUIEvent &b) { b.HandleLeaveConference(); }, "HandleLeaveConference:", std::string("HandleLeaveConference()")},
        {"HandleEndConference", [&](NotifyUIEvent &b) { b.HandleEndConference(); }, "HandleEndConference:", std::string("HandleEndConference()")},
        {"HandleMouseStyleCapability", [&](NotifyUIEvent &b) { b.HandleMouseStyleCapability(1); }, "HandleMouseStyleCapability:", std::string("HandleMouseStyleCapability(1)")},
        {"HandleMouseSupportCapability", [&](NotifyUIEvent &b) { b.HandleMouseSupportCapability(0); }, "HandleMouseSupportCapability:", std::string("HandleMouseSupportCapability(0)")},
        {"HandRemoteDeviceCapability", [&](NotifyUIEvent &b) { b.HandRemoteDeviceCapability(caps); }, "HandRemoteDeviceCapability:", std::string("HandRemoteDeviceCapability("+P(caps)+")")},
        {"HandVersionResult", [&](NotifyUIEvent &b) { b.HandVersionResult(version); }, "HandVersionResult:", std::string("HandVersionResult(3.2.1.0)")},
        {"HandSetTLSFailed", [&](NotifyUIEvent &b) { b.HandSetTLSFailed(static_cast<ShareAppErr>(9), "tls"); }, "HandSetTLSFailed:", std::string("HandSetTLSFailed(9,tls)")},
        {"HandCheckTLSFailed", [&](NotifyUIEvent &b) { b.HandCheckTLSFailed(&cert); }, "HandCheckTLSFailed:", std::string("HandCheckTLSFailed("+P(&cert)+")")},
        {"HandUpdateCodeList", [&](NotifyUIEvent &b) { b.HandUpdateCodeList(codes); }, nullptr, std::string("HandUpdateCodeList([111111,222222])")},
        {"HandleStartReverseShareingResult", [&](NotifyUIEvent &b) { b.HandleStartReverseShareingResult(0, size); }, "HandleStartReverseShareingResult:", std::string("HandleStartReverseShareingResult(0,1920x1080)")},
        {"HandleStopReverseSharingResult", [&](NotifyUIEvent &b) { b.HandleStopReverseSharingResult(3); }, "HandleStopReverseSharingResult:", std::string("HandleStopReverseSharingResult(3)")},
        {"HandleOnMirrorControlAuthResult", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlAuthResult(1); }, "HandleOnMirrorControlAuthResult:", std::string("HandleOnMirrorControlAuthResult(1)")},
        {"HandleOnMirrorStatusChanged", [&](NotifyUIEvent &b) { b.HandleOnMirrorStatusChanged(412); }, "HandleOnMirrorStatusChanged:", std::string("HandleOnMirrorStatusChanged(412)")},
        {"HandleOnMirrorControlStatusResult", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlStatusResult(&st); }, "HandleOnMirrorControlStatusResult:", std::string("HandleOnMirrorControlStatusResult("+P(&st)+")")},
        {"HandleOnMirrorControlSetRemoteBrightnessResult", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlSetRemoteBrightnessResult(4); }, "HandleOnMirrorControlSetRemoteBrightnessResult:", std::string("HandleOnMirrorControlSetRemoteBrightnessResult(4)")},
        {"HandleOnMirrorControlSetRemoteAnnotationResult", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlSetRemoteAnnotationResult(5); }, "HandleOnMirrorControlSetRemoteAnnotationResult:", std::string("HandleOnMirrorControlSetRemoteAnnotationResult(5)")},
        {"HandleOnMirrorControlSetRemoteScreenSwitchResult", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlSetRemoteScreenSwitchResult(6); }, "HandleOnMirrorControlSetRemoteScreenSwitchResult:", std::string("HandleOnMirrorControlSetRemoteScreenSwitchResult(6)")},
        {"HandleOnUltrasoundScanResult", [&](NotifyUIEvent &b) { b.HandleOnUltrasoundScanResult("654321"); }, nullptr, std::string("HandleOnUltrasoundScanResult(654321)")},
        {"HandleScreenPlugStatusChange", [&](NotifyUIEvent &b) { b.HandleScreenPlugStatusChange(screen); }, "HandleScreenPlugStatusChange:", std::string("HandleScreenPlugStatusChange(10,800)")},
        {"HandleSnapshotFinish", [&](NotifyUIEvent &b) { b.HandleSnapshotFinish(snap); }, "HandleSnapshotFinish:", std::string("HandleSnapshotFinish("+P(snap)+")")},
        {"HandleSnapshotFailed", [&](NotifyUIEvent &b) { b.HandleSnapshotFailed(SHARE_SCREEN_1); }, "HandleSnapshotFailed:", std::string("HandleSnapshotFailed(1)")},
        {"HandleOnDecodeFirstFrameNotify", [&](NotifyUIEvent &b) { b.HandleOnDecodeFirstFrameNotify(); }, "HandleOnDecodeFirstFrameNotify:", std::string("HandleOnDecodeFirstFrameNotify()")},
        {"HandleOnMirrorControlToolBarStatusNotify", [&](NotifyUIEvent &b) { b.HandleOnMirrorControlToolBarStatusNotify("{}"); }, "HandleOnMirrorControlToolBarStatusNotify:", std::string("HandleOnMirrorControlToolBarStatusNotify({})")},
        {"HandleDiagnosisResultNotify", [&](NotifyUIEvent &b) { b.HandleDiagnosisResultNotify(diag); }, "HandleDiagnosisResultNotify", std::string("HandleDiagnosisResultNotify(2/final)")},
        {"HandleUploadCertfileResult", [&](NotifyUIEvent &b) { b.HandleUploadCertfileResult(0); }, "HandleUploadCertfileResult", std::string("HandleUploadCertfileResult(0)")},
        {"HandleScreenChangeNotify", [&](NotifyUIEvent &b) { b.HandleScreenChangeNotify(7); }, "HandleScreenChangeNotify: 7", std::string("HandleScreenChangeNotify(7)")},
        {"HandleOnArdenhallLogUploadVerifyCodeResult", [&](NotifyUIEvent &b) { b.HandleOnArdenhallLogUploadVerifyCodeResult(verify); }, "HandleOnArdenhallLogUploadVerifyCodeResult, errCode: 5", std::string("HandleOnArdenhallLogUploadVerifyCodeResult(5/someone)")},
        {"HandleOnArdenhallLogUploadResult", [&](NotifyUIEvent &b) { b.HandleOnArdenhallLogUploadResult(9); }, "HandleOnArdenhallLogUploadResult: 9", std::string("HandleOnArdenhallLogUploadResult(9)")},
        {"HandleOnCastClientAuthListChangeNotify", [&](NotifyUIEvent &b) { b.HandleOnCastClientAuthListChangeNotify(clients); }, "HandleOnCastClientAuthListChangeNotify:", std::string("HandleOnCastClientAuthListChangeNotify([pc1,pc2])")},
        {"HandleOnCastAuthChangeNotify", [&](NotifyUIEvent &b) { b.HandleOnCastAuthChangeNotify(auth); }, "HandleOnCastAuthChangeNotify:", std::string("HandleOnCastAuthChangeNotify(5)")},
        {"HandleOnAudioDeviceStatusNotify", [&](NotifyUIEvent &b) { b.HandleOnAudioDeviceStatusNotify(false, "mic"); }, "HandleOnAudioDeviceStatusNotify:", std::string("HandleOnAudioDeviceStatusNotify(false,mic)")},
        {"HandleOnHardEncoderChangedNotify", [&](NotifyUIEvent &b) { b.HandleOnHardEncoderChangedNotify(true); }, "HandleOnHardEncoderChangedNotify:", std::string("HandleOnHardEncoderChangedNotify(true)")},
        {"HandleOnDecDisplayAbnormalNotify", [&](NotifyUIEvent &b) { b.HandleOnDecDisplayAbnormalNotify("x"); }, "HandleOnDecDisplayAbnormalNotify:", std::string("HandleOnDecDisplayAbnormalNotify(x)")},
        {"HandleConnectionRetry", [&](NotifyUIEvent &b) { b.HandleConnectionRetry(1); }, "HandleConnectionRetry:", std::string("HandleConnectionRetry(1)")},
        {"HandleOnUltrasoundScanNoMicrophone", [&](NotifyUIEvent &b) { b.HandleOnUltrasoundScanNoMicrophone(); }, "HandleOnUltrasoundScanNoMicrophone:", std::string("HandleOnUltrasoundScanNoMicrophone()")},
        };
    }

    DeviceInfo dev{};
    RemoteServiceStatus st{};
    DiscoverResult dr{};
    CertInfo cert{};
    // A made-up address with no object behind it. It may be passed on and printed, but nothing on
    // the way may read through it.
    RemoteDeviceCapabilitys *caps = reinterpret_cast<RemoteDeviceCapabilitys *>(0x1000);
    // Made up like caps, with a different value so the two can't be mistaken for one another in
    // the recorded text.
    ShareAppSnapshot *snap = reinterpret_cast<ShareAppSnapshot *>(0x2000);
    std::string version = "3.2.1.0";
    std::vector<std::string> codes = {"111111", "222222"};
    ViewSize size{};
    ShareAppScreenInfo screen{};
    ShareDiagResult diag{};
    ShareVerifyCodeResult verify{};
    std::vector<ShareAppCastClientInfo> clients;
    ShareAppCastAuthInfo auth{};
    // Filled by the HandleDiscoverResult and HandleResolveIPResult rows, in that order, so one
    // pass over the table adds two entries.
    std::vector<bool> answers;
};

// Runs one operation on a thread standing in for the SDK's event thread.
void OnEventThread(const std::function<void()> &f)
{
    // Joining before returning makes the log, the answers and the recorded calls ready to read,
    // with no race against the thread. The test runs no event loop in between, so a forward that
    // was merely queued for another thread would not show up as a recorded call.
    std::thread t(f);
    t.join();
}

TEST_F(Bridge, EveryOperationInOrderAndEachForwardsOnceAttached)
{
    const std::vector<Op> ops = Ops();
    // Stops the test at once if a row was added or dropped without updating the count, before any
    // loop runs on a wrong table.
    ASSERT_EQ(ops.size(), 52u);
    // Must exist before the bridge, or the line logged by the bridge's constructor would be
    // missed.
    CapturedLog log;
    NotifyUIEvent bridge;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"NotifyUIEvent construct!"});
    // Created now but not attached until the second pass, so the check after the first loop can
    // show that it received nothing.
    RecordingNotifyUI window;

    // First pass, with no window set: expects the entry line, if the row has one, followed by the
    // null-window line. HandleError gives "HandleError:" and then "HandleError: m_mainWindow is
    // null ", while HandleConnectResult gives the null-window line alone.
    for (const Op &op : ops) {
        // Adds the operation's name to failure messages, since the checks in this loop share the
        // same source lines.
        SCOPED_TRACE(op.name);
        // Without this, lines of the previous operation, or the constructor's line on the first
        // round, would be part of the comparison.
        log.clear();
        OnEventThread([&] { op.call(bridge); });
        std::vector<std::string> expected;
        // The null check has to come first, because a std::string can't be built from a null
        // pointer.
        if (op.entry != nullptr) {
            expected.push_back(op.entry);
        }
        // HandleUploadCertfileResult is the one row expected to log no null-window line; its entry
        // line is the whole output. The trailing space in the text below is part of the expected
        // line.
        if (std::string(op.name) != "HandleUploadCertfileResult") {
            expected.push_back(std::string(op.name) + ": m_mainWindow is null ");
        }
        EXPECT_EQ(log.lines(), expected);
    }
    EXPECT_TRUE(window.calls().empty());
    // With no window to ask, both bool operations answer false, the opposite of the recorder's
    // default, so the two passes can be told apart.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));

    // From here on, the same bridge forwards. Attaching after a full pass also shows that earlier
    // calls without a window leave nothing behind that is delivered later.
    bridge.setMainWindow(&window);
    // Drops the two false answers of the first pass; otherwise the last check would see four
    // entries.
    answers.clear();
    std::vector<std::string> forwarded;
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        log.clear();
        OnEventThread([&] { op.call(bridge); });
        // Once a window is attached, the null-window line must be gone, and rows without an entry
        // line must log nothing.
        EXPECT_EQ(log.lines(), op.entry ? std::vector<std::string>{op.entry} : std::vector<std::string>{});
        forwarded.push_back(op.forwarded);
    }
    // Comparing whole lists catches a missing call, a double one, a wrong argument and a wrong
    // order in one check.
    EXPECT_EQ(window.calls(), forwarded);
    // Both are true because window.answer keeps its default.
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

// Shows that the result comes from the window and is not fixed in the bridge: with the pass above,
// HandleDiscoverResult is seen returning both true and false.
TEST_F(Bridge, AnswersOfTheWindowComeBack)
{
    NotifyUIEvent bridge;
    RecordingNotifyUI window;
    window.answer = false;
    bridge.setMainWindow(&window);
    EXPECT_FALSE(bridge.HandleDiscoverResult(&dr));
    window.answer = true;
    EXPECT_TRUE(bridge.HandleResolveIPResult(&dr));
}

// Guards the names under which Qt's string-based casts find the object.
TEST_F(Bridge, KnownToTheMetaObjectSystemUnderBothNames)
{
    NotifyUIEvent bridge;
    EXPECT_STREQ(bridge.metaObject()->className(), "NotifyUIEvent");
    EXPECT_EQ(bridge.qt_metacast("NotifyUIEvent"), static_cast<void *>(&bridge));
    // Cast to INotifyUI first and to void after that, because the interface part of an object with
    // several bases can lie at another address than the object itself.
    EXPECT_EQ(bridge.qt_metacast("INotifyUI"), static_cast<void *>(static_cast<INotifyUI *>(&bridge)));
    // Built without a parent, so no other QObject deletes it; its scope does.
    EXPECT_EQ(bridge.parent(), nullptr);
}

// Checks that the window may take over what it receives without changing the caller's objects.
TEST_F(Bridge, ValuesReachTheWindowAsSeparateEqualCopies)
{
    // A window that keeps what it got, to compare with the caller's objects afterwards.
    struct Keeper : RecordingNotifyUI {
        // Moving empties just this method's own by-value parameter. The override also skips the
        // recorder, so the call doesn't appear in calls().
        void HandUpdateCodeList(std::vector<std::string> c) override { got = std::move(c); }
        void HandVersionResult(std::string v) override { text = std::move(v); }
        std::vector<std::string> got;
        std::string text;
    } keeper;
    NotifyUIEvent bridge;
    bridge.setMainWindow(&keeper);
    bridge.HandUpdateCodeList(codes);
    bridge.HandVersionResult(version);
    EXPECT_EQ(keeper.got, codes);
    EXPECT_EQ(keeper.text, version);
    // Compared with literals as well, because the check against keeper.got would also pass if both
    // sides had ended up empty.
    EXPECT_EQ(codes, (std::vector<std::string>{"111111", "222222"}));
    EXPECT_EQ(version, "3.2.1.0");
}

} // namespace
