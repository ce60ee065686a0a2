// The share event handler: for every event, its lines, its checks and the bridge operation it
// calls, with and without the bridge and the controller; the discovery that leads to a connection.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ShareEventHandler.h"
#include "captured_log.h"
#include "recording_notify_ui.h"

using namespace device::vyra;

namespace {

// Pointers are compared as text, formatted with the recorder's own helper. A row passes when the
// handler hands on the very same address; a copy of the record would print another one.
std::string P(const void *p) { return RecordingNotifyUI::Ptr(p); }
// Lets the tables carry error codes as plain numbers. The cast checks nothing, so any int goes
// through to the handler as it is.
ShareAppErr E(int code) { return static_cast<ShareAppErr>(code); }

// Proxy and controller write into one journal, so their relative order shows.
std::vector<std::string> *g_journal = nullptr;

// Adds three operations of the recorder to the shared journal, where the controller's calls land
// too. The other operations of the proxy show up in calls() alone, so a test about order reads the
// journal and a test about arguments reads calls().
class JournalNotifyUI : public RecordingNotifyUI {
public:
    // The journal is written before the base class runs, and the base class still records the call
    // and decides the return value.
    bool HandleDiscoverResult(DiscoverResult *r) override
    {
        g_journal->push_back("HandleDiscoverResult(" + P(r) + ")");
        return RecordingNotifyUI::HandleDiscoverResult(r);
    }
    // The answer goes back to the handler. The discovery test sets it through the proxy's answer
    // field and expects the handler's log to follow it, while the journal entry is the same for
    // both answers.
    bool HandleResolveIPResult(DiscoverResult *r) override
    {
        g_journal->push_back("HandleResolveIPResult(" + P(r) + ")");
        return RecordingNotifyUI::HandleResolveIPResult(r);
    }
    void HandleConnectResult(DeviceInfo *d) override
    {
        g_journal->push_back("HandleConnectResult(" + P(d) + ")");
        RecordingNotifyUI::HandleConnectResult(d);
    }
};

// Takes the controller's place without connecting anything: both calls leave a journal entry and
// report 0. The journal pointer is used without a check, so these calls may run only while an
// EventHandler fixture is alive.
class RecordingController : public device::vyra::ShareServiceController {
public:
    int Connect(const std::vector<std::string> &addresses, int port, const std::string &password) override
    {
        // Each address is followed by a semicolon, the last one too, so an empty address stays
        // visible: no address gives "[]", one empty address gives "[;]". Addresses A, B, C with
        // port 0 and password P become "Connect([A;B;C;],0,P)".
        std::string s = "Connect([";
        for (const std::string &a : addresses) {
            s += a + ";";
        }
        g_journal->push_back(s + "]," + std::to_string(port) + "," + password + ")");
        return 0;
    }
    int GetSDKLatestVersion() override
    {
        g_journal->push_back("GetSDKLatestVersion()");
        return 0;
    }
};

// One event and what it must cause. The first two lists belong to a handler with both receivers.
// The last list belongs to a handler that lacks one of them, and there the proxy must hear nothing
// at all.
struct Row {
    const char *name;
    // Takes the handler as a parameter so that the same event can be sent to several handlers. The
    // lambdas refer to the fixture's members, so a row must not outlive its fixture.
    std::function<void(ShareEventHandler &)> call;
    std::vector<std::string> linesWithProxy;
    std::vector<std::string> proxyCalls;
    // Despite its name, this list is also the expectation for a handler that has the proxy but no
    // controller.
    std::vector<std::string> linesWithoutProxy;
};

// Owns the journal, both receivers and the records the events point to. GoogleTest builds a new
// fixture for each test, so nothing recorded in one test reaches the next.
class EventHandler : public ::testing::Test {
protected:
    // The values differ from each other so that a swapped or dropped field shows in the recorded
    // text: 640 and 480 must come back as "640x480", and 10 and 800 as "10,800".
    EventHandler()
    {
        // The members are already built when this body runs, so the pointer is valid from here on.
        // It has to be set before any event, because the recorders write through it unchecked.
        g_journal = &journal;
        screen.x = 10;
        screen.width = 800;
        size.width = 640;
        size.height = 480;
        // One list entry and the final flag are what the table expects back as "1/final"; the flag
        // also appears as "true" in the event's log line.
        diag.list = {{"n", "r"}};
        diag.isFinal = true;
        // This code is expected twice, in the log line as "errCode: 6" and in the proxy call as
        // "6/u", where the u is the user name set next.
        verify.errCode = 6;
        verify.expiredCertInfo.user = "u";
        // The element must exist before the next line writes its name.
        clients.resize(1);
        clients[0].clientName = "pc1";
        auth.mirrorAuthValue = 7;
    }
    // The journal dies with the fixture, so the global pointer is reset to keep it from pointing
    // at a dead vector.
    ~EventHandler() override { g_journal = nullptr; }

    // The table is built on demand and not as a constant, because several expected strings contain
    // the addresses of this fixture's own members. The lambdas capture the fixture by reference
    // for the same reason.
    std::vector<Row> Rows()
    {
        // The order inside a list counts. OnDisconnectResult without a receiver expects its own
        // line and then "#NULL", so it logs before it checks; OnConnectFailed expects "#NULL"
        // alone, so it checks first. OnError is tried on both sides of 17: that code goes to
        // HandCheckTLSFailed with the certificate, 16 and 18 go to HandleError. The ultrasound
        // code "1234567" is logged as "123" and asterisks but reaches the proxy whole, and the
        // one-character code "7" is logged as empty.
        return {
        {"OnDiscoverFailed", [&](ShareEventHandler &h) { h.OnDiscoverFailed(E(4), "t"); }, {std::string("receive OnDiscoverFailed")}, {}, {std::string("receive OnDiscoverFailed")}},
        {"OnConnectFailed", [&](ShareEventHandler &h) { h.OnConnectFailed(E(4), "t"); }, {std::string("receive OnConnectFailed")}, {}, {std::string("#NULL")}},
        {"OnDisconnectResult", [&](ShareEventHandler &h) { h.OnDisconnectResult(3); }, {std::string("receive OnDisconnectResult")}, {std::string("HandleDisConnectResult()")}, {std::string("receive OnDisconnectResult"), std::string("#NULL")}},
        {"OnDisconnectFailed", [&](ShareEventHandler &h) { h.OnDisconnectFailed(E(4), "t"); }, {std::string("receive OnDisconnectFailed")}, {}, {std::string("receive OnDisconnectFailed"), std::string("#NULL")}},
        {"OnSharePlayResult", [&](ShareEventHandler &h) { h.OnSharePlayResult(); }, {std::string("VyraUI receive OnSharePlayResult")}, {std::string("HandleStartSharingResult()")}, {std::string("VyraUI receive OnSharePlayResult"), std::string("#NULL")}},
        {"OnSharePlayFailed", [&](ShareEventHandler &h) { h.OnSharePlayFailed(E(5), "msg"); }, {std::string("VyraUI receive OnSharePlayFailed, errorCode:  5 , errorMsg:  msg")}, {}, {std::string("VyraUI receive OnSharePlayFailed, errorCode:  5 , errorMsg:  msg"), std::string("#NULL")}},
        {"OnShareStopResult", [&](ShareEventHandler &h) { h.OnShareStopResult(1); }, {std::string("receive OnShareStopResult")}, {std::string("HandleStopSharingResult()")}, {std::string("receive OnShareStopResult"), std::string("#NULL")}},
        {"OnShareStopFailed", [&](ShareEventHandler &h) { h.OnShareStopFailed(E(4), "t"); }, {std::string("receive OnShareStopFailed")}, {}, {std::string("receive OnShareStopFailed"), std::string("#NULL")}},
        {"OnGetRemoteServiceStatusResult", [&](ShareEventHandler &h) { h.OnGetRemoteServiceStatusResult(&st); }, {std::string("receive OnGetRemoteServiceStatusResult")}, {std::string("HandleGetRemoteSericeStatusResult("+P(&st)+")")}, {std::string("receive OnGetRemoteServiceStatusResult"), std::string("#NULL")}},
        {"OnGetRemoteServiceStatusResult null", [&](ShareEventHandler &h) { h.OnGetRemoteServiceStatusResult(nullptr); }, {std::string("receive OnGetRemoteServiceStatusResult"), std::string("#NULL")}, {}, {std::string("receive OnGetRemoteServiceStatusResult"), std::string("#NULL")}},
        {"OnGetRemoteServiceStatusFailed", [&](ShareEventHandler &h) { h.OnGetRemoteServiceStatusFailed(E(4), "t"); }, {std::string("receive OnGetRemoteServiceStatusFailed")}, {}, {std::string("receive OnGetRemoteServiceStatusFailed"), std::string("#NULL")}},
        {"OnSetRemoteMicMuteResult 0", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteResult(0); }, {std::string("receive OnSetRemoteMicMuteResult")}, {}, {std::string("receive OnSetRemoteMicMuteResult"), std::string("#NULL")}},
        {"OnSetRemoteMicMuteResult 5", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteResult(5); }, {std::string("receive OnSetRemoteMicMuteResult"), std::string("receive set remote mic mute failed")}, {}, {std::string("receive OnSetRemoteMicMuteResult"), std::string("#NULL")}},
        {"OnSetRemoteMicMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteFailed(E(4), "t"); }, {std::string("receive OnSetRemoteMicMuteFailed")}, {}, {std::string("receive OnSetRemoteMicMuteFailed"), std::string("#NULL")}},
        {"OnSetRemoteSpeakerVolumeResult", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerVolumeResult(2); }, {std::string("receive OnSetRemoteSpeakerVolumeResult")}, {}, {std::string("receive OnSetRemoteSpeakerVolumeResult"), std::string("#NULL")}},
        {"OnSetRemoteSpeakerVolumeFailed", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerVolumeFailed(E(4), "t"); }, {std::string("receive OnSetRemoteSpeakerVolumeFailed")}, {}, {std::string("receive OnSetRemoteSpeakerVolumeFailed"), std::string("#NULL")}},
        {"OnSetRemoteSpeakerMuteResult 1", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerMuteResult(1); }, {std::string("receive OnSetRemoteSpeakerMuteResult"), std::string("receive set remote speaker mute failed")}, {}, {std::string("receive OnSetRemoteSpeakerMuteResult"), std::string("#NULL")}},
        {"OnSetRemoteSpeakerMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerMuteFailed(E(4), "t"); }, {std::string("receive OnSetRemoteSpeakerMuteFailed")}, {}, {std::string("receive OnSetRemoteSpeakerMuteFailed"), std::string("#NULL")}},
        {"OnSetRemoteCameraMuteResult -1", [&](ShareEventHandler &h) { h.OnSetRemoteCameraMuteResult(-1); }, {std::string("receive OnSetRemoteCameraMuteResult"), std::string("receive set remote camera mute failed")}, {}, {std::string("receive OnSetRemoteCameraMuteResult"), std::string("#NULL")}},
        {"OnSetRemoteCameraMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteCameraMuteFailed(E(4), "t"); }, {std::string("receive OnSetRemoteCameraMuteFailed")}, {}, {std::string("receive OnSetRemoteCameraMuteFailed"), std::string("#NULL")}},
        {"OnSetLeaveConferenceResult", [&](ShareEventHandler &h) { h.OnSetLeaveConferenceResult(9); }, {std::string("receive OnSetLeaveConferenceResult 9")}, {std::string("HandleLeaveConference()")}, {std::string("receive OnSetLeaveConferenceResult 9"), std::string("#NULL")}},
        {"OnSetLeaveConferenceFailed", [&](ShareEventHandler &h) { h.OnSetLeaveConferenceFailed(E(4), "t"); }, {std::string("receive OnSetLeaveConferenceFailed")}, {}, {std::string("receive OnSetLeaveConferenceFailed"), std::string("#NULL")}},
        {"OnSetEndConferenceResult", [&](ShareEventHandler &h) { h.OnSetEndConferenceResult(0); }, {std::string("receive OnSetEndConferenceResult retult =  0")}, {std::string("HandleEndConference()")}, {std::string("receive OnSetEndConferenceResult retult =  0"), std::string("#NULL")}},
        {"OnSetEndConferenceFailed", [&](ShareEventHandler &h) { h.OnSetEndConferenceFailed(E(4), "t"); }, {std::string("receive OnSetEndConferenceFailed")}, {}, {std::string("receive OnSetEndConferenceFailed"), std::string("#NULL")}},
        {"OnGetSDKLatestVersionResult", [&](ShareEventHandler &h) { h.OnGetSDKLatestVersionResult("3.1"); }, {std::string("service version =  \"3.1\"")}, {std::string("HandVersionResult(3.1)")}, {std::string("service version =  \"3.1\""), std::string("#NULL")}},
        {"OnGetSDKLatestVersionFailed", [&](ShareEventHandler &h) { h.OnGetSDKLatestVersionFailed(E(4), "t"); }, {std::string("receive OnGetSDKLatestVersionFailed")}, {}, {std::string("receive OnGetSDKLatestVersionFailed"), std::string("#NULL")}},
        {"OnSetTLSFailed", [&](ShareEventHandler &h) { h.OnSetTLSFailed(E(8), "tls"); }, {std::string("receive OnSetTLSFailed")}, {std::string("HandSetTLSFailed(8,tls)")}, {std::string("receive OnSetTLSFailed"), std::string("#NULL")}},
        {"OnMouseShapeNotify", [&](ShareEventHandler &h) { h.OnMouseShapeNotify(1); }, {std::string("OnMouseShapeNotify =  1")}, {std::string("HandleMouseStyleCapability(1)")}, {std::string("OnMouseShapeNotify =  1"), std::string("#NULL")}},
        {"OnMouseSupportNotify", [&](ShareEventHandler &h) { h.OnMouseSupportNotify(0); }, {std::string("OnMouseSupportNotify =  0")}, {std::string("HandleMouseSupportCapability(0)")}, {std::string("OnMouseSupportNotify =  0"), std::string("#NULL")}},
        {"OnSetMouseShapeFailed", [&](ShareEventHandler &h) { h.OnSetMouseShapeFailed(E(4), "t"); }, {std::string("receive OnSetMouseShapeFailed")}, {}, {std::string("receive OnSetMouseShapeFailed"), std::string("#NULL")}},
        {"OnEnhancementsFailed", [&](ShareEventHandler &h) { h.OnEnhancementsFailed(E(4), "t"); }, {std::string("receive OnEnhancementsFailed")}, {}, {std::string("receive OnEnhancementsFailed"), std::string("#NULL")}},
        {"OnMirrorFailed", [&](ShareEventHandler &h) { h.OnMirrorFailed(E(4), "t"); }, {}, {}, {}},
        {"OnDevConfStateNotify", [&](ShareEventHandler &h) { h.OnDevConfStateNotify(static_cast<ConfSate>(1), static_cast<AuxState>(2)); }, {std::string("receive OnDevConfStateNotify")}, {std::string("HandleDevConfStatusNotify(1,2)")}, {std::string("receive OnDevConfStateNotify"), std::string("#NULL")}},
        {"OnRemoteDeviceCapabilityNotify", [&](ShareEventHandler &h) { h.OnRemoteDeviceCapabilityNotify(caps); }, {}, {std::string("HandRemoteDeviceCapability("+P(caps)+")")}, {std::string("#NULL")}},
        {"OnRemoteDeviceCapabilityNotify null", [&](ShareEventHandler &h) { h.OnRemoteDeviceCapabilityNotify(nullptr); }, {std::string("#NULL")}, {}, {std::string("#NULL")}},
        {"OnError 17", [&](ShareEventHandler &h) { h.OnError(E(17), "t", &cert); }, {}, {std::string("HandCheckTLSFailed("+P(&cert)+")")}, {std::string("#NULL")}},
        {"OnError 16", [&](ShareEventHandler &h) { h.OnError(E(16), "t", &cert); }, {}, {std::string("HandleError(16)")}, {std::string("#NULL")}},
        {"OnError 18", [&](ShareEventHandler &h) { h.OnError(E(18), "t", nullptr); }, {}, {std::string("HandleError(18)")}, {std::string("#NULL")}},
        {"OnReservedNotify1", [&](ShareEventHandler &h) { h.OnReservedNotify1(1); }, {}, {}, {}},
        {"OnReservedNotify2", [&](ShareEventHandler &h) { h.OnReservedNotify2(1); }, {}, {}, {}},
        {"OnStartReverseShareingResult", [&](ShareEventHandler &h) { h.OnStartReverseShareingResult(0, size); }, {std::string("OnStartReverseShareingResult")}, {std::string("HandleStartReverseShareingResult(0,640x480)")}, {std::string("OnStartReverseShareingResult"), std::string("#NULL")}},
        {"OnStopReverseSharingResult", [&](ShareEventHandler &h) { h.OnStopReverseSharingResult(2); }, {std::string("OnStopReverseSharingResult")}, {std::string("HandleStopReverseSharingResult(2)")}, {std::string("OnStopReverseSharingResult"), std::string("#NULL")}},
        {"OnMirrorControlAuthResult", [&](ShareEventHandler &h) { h.OnMirrorControlAuthResult(1); }, {std::string("OnMirrorControlAuthResult")}, {std::string("HandleOnMirrorControlAuthResult(1)")}, {std::string("OnMirrorControlAuthResult"), std::string("#NULL")}},
        {"OnMirrorStatusChanged", [&](ShareEventHandler &h) { h.OnMirrorStatusChanged(438); }, {std::string("OnMirrorStatusChanged")}, {std::string("HandleOnMirrorStatusChanged(438)")}, {std::string("OnMirrorStatusChanged"), std::string("#NULL")}},
        {"OnMirrorControlStatusResult null", [&](ShareEventHandler &h) { h.OnMirrorControlStatusResult(nullptr); }, {std::string("OnMirrorControlStatusResult")}, {std::string("HandleOnMirrorControlStatusResult(null)")}, {std::string("OnMirrorControlStatusResult"), std::string("#NULL")}},
        {"OnMirrorControlSetRemoteBrightnessResult", [&](ShareEventHandler &h) { h.OnMirrorControlSetRemoteBrightnessResult(3); }, {std::string("OnMirrorControlSetRemoteBrightnessResult")}, {std::string("HandleOnMirrorControlSetRemoteBrightnessResult(3)")}, {std::string("OnMirrorControlSetRemoteBrightnessResult"), std::string("#NULL")}},
        {"OnMirrorControlSetRemoteAnnotationResult", [&](ShareEventHandler &h) { h.OnMirrorControlSetRemoteAnnotationResult(4); }, {std::string("OnMirrorControlSetRemoteAnnotationResult")}, {std::string("HandleOnMirrorControlSetRemoteAnnotationResult(4)")}, {std::string("OnMirrorControlSetRemoteAnnotationResult"), std::string("#NULL")}},
        {"OnMirrorControlSetRemoteScreenSwitchResult", [&](ShareEventHandler &h) { h.OnMirrorControlSetRemoteScreenSwitchResult(5); }, {std::string("OnMirrorControlSetRemoteScreenSwitchResult")}, {std::string("HandleOnMirrorControlSetRemoteScreenSwitchResult(5)")}, {std::string("OnMirrorControlSetRemoteScreenSwitchResult"), std::string("#NULL")}},
        {"OnMirrorControlFailed", [&](ShareEventHandler &h) { h.OnMirrorControlFailed(E(4), "t"); }, {}, {}, {}},
        {"OnScreenPlugStatusChange", [&](ShareEventHandler &h) { h.OnScreenPlugStatusChange(screen); }, {}, {std::string("HandleScreenPlugStatusChange(10,800)")}, {std::string("#NULL")}},
        {"OnSnapshotFinish", [&](ShareEventHandler &h) { h.OnSnapshotFinish(snap); }, {}, {std::string("HandleSnapshotFinish("+P(snap)+")")}, {std::string("#NULL")}},
        {"OnSnapshotFinish null", [&](ShareEventHandler &h) { h.OnSnapshotFinish(nullptr); }, {std::string("#NULL")}, {}, {std::string("#NULL")}},
        {"OnCastClientAuthListChangeNotify", [&](ShareEventHandler &h) { h.OnCastClientAuthListChangeNotify(clients); }, {}, {std::string("HandleOnCastClientAuthListChangeNotify([pc1])")}, {std::string("#NULL")}},
        {"OnCastAuthChangeNotify", [&](ShareEventHandler &h) { h.OnCastAuthChangeNotify(auth); }, {}, {std::string("HandleOnCastAuthChangeNotify(7)")}, {std::string("#NULL")}},
        {"OnDecodeFirstFrameNotify", [&](ShareEventHandler &h) { h.OnDecodeFirstFrameNotify(); }, {}, {std::string("HandleOnDecodeFirstFrameNotify()")}, {std::string("#NULL")}},
        {"OnMirrorControlToolBarStatusNotify", [&](ShareEventHandler &h) { h.OnMirrorControlToolBarStatusNotify("{\"a\":1}"); }, {}, {std::string("HandleOnMirrorControlToolBarStatusNotify({\"a\":1})")}, {std::string("#NULL")}},
        {"OnAudioDeviceChangedNotify", [&](ShareEventHandler &h) { h.OnAudioDeviceChangedNotify(true, "Speaker"); }, {}, {std::string("HandleOnAudioDeviceStatusNotify(true,Speaker)")}, {std::string("#NULL")}},
        {"OnHardEncoderChangedNotify", [&](ShareEventHandler &h) { h.OnHardEncoderChangedNotify(false); }, {std::string("OnHardEncoderChangedNotify")}, {std::string("HandleOnHardEncoderChangedNotify(false)")}, {std::string("OnHardEncoderChangedNotify")}},
        {"OnDiagnosisResultNotify", [&](ShareEventHandler &h) { h.OnDiagnosisResultNotify(diag); }, {std::string("OnDiagnosisResultNotify true")}, {std::string("HandleDiagnosisResultNotify(1/final)")}, {std::string("OnDiagnosisResultNotify true")}},
        {"OnArdenhallLogUploadVerifyCodeResult", [&](ShareEventHandler &h) { h.OnArdenhallLogUploadVerifyCodeResult(verify); }, {std::string("OnArdenhallLogUploadVerifyCodeResult, errCode: 6")}, {std::string("HandleOnArdenhallLogUploadVerifyCodeResult(6/u)")}, {std::string("OnArdenhallLogUploadVerifyCodeResult, errCode: 6"), std::string("#NULL")}},
        {"OnArdenhallLogUploadResult", [&](ShareEventHandler &h) { h.OnArdenhallLogUploadResult(11); }, {std::string("OnArdenhallLogUploadResult: 11")}, {std::string("HandleOnArdenhallLogUploadResult(11)")}, {std::string("OnArdenhallLogUploadResult: 11"), std::string("#NULL")}},
        {"OnDiagnosisFileUploadResult", [&](ShareEventHandler &h) { h.OnDiagnosisFileUploadResult(1); }, {}, {}, {}},
        {"OnUploadCertfileResult", [&](ShareEventHandler &h) { h.OnUploadCertfileResult(0); }, {std::string("OnUploadCertfileResult: 0")}, {std::string("HandleUploadCertfileResult(0)")}, {std::string("OnUploadCertfileResult: 0")}},
        {"OnScreenChangeNotify", [&](ShareEventHandler &h) { h.OnScreenChangeNotify(2); }, {std::string("OnScreenChangeNotify: 2")}, {std::string("HandleScreenChangeNotify(2)")}, {std::string("OnScreenChangeNotify: 2")}},
        {"OnConnectionRetryNotify", [&](ShareEventHandler &h) { h.OnConnectionRetryNotify(3); }, {std::string("OnConnectionRetryNotify: 3")}, {std::string("HandleConnectionRetry(3)")}, {std::string("OnConnectionRetryNotify: 3")}},
        {"OnRemoteServiceStatusChangedNotify null", [&](ShareEventHandler &h) { h.OnRemoteServiceStatusChangedNotify(nullptr, 1); }, {std::string("receive OnRemoteServiceStatusChangedNotify"), std::string("#NULL")}, {}, {std::string("receive OnRemoteServiceStatusChangedNotify"), std::string("#NULL")}},
        {"OnShareStatusChangedNotify 1", [&](ShareEventHandler &h) { h.OnShareStatusChangedNotify(static_cast<ShareAppServerStatus>(1), E(0)); }, {}, {}, {std::string("#NULL")}},
        {"OnNearBySearchResult empty", [&](ShareEventHandler &h) { h.OnNearBySearchResult(0, {}); }, {}, {std::string("HandUpdateCodeList([])")}, {std::string("#NULL")}},
        {"OnUltrasoundScanResultNotify", [&](ShareEventHandler &h) { h.OnUltrasoundScanResultNotify(0, "1234567"); }, {std::string("OnUltrasoundScanResultNotify  \"result 0\""), std::string("UltrasoundScanResultCode   \"123\" ****")}, {std::string("HandleOnUltrasoundScanResult(1234567)")}, {std::string("OnUltrasoundScanResultNotify  \"result 0\""), std::string("UltrasoundScanResultCode   \"123\" ****"), std::string("#NULL")}},
        {"OnUltrasoundScanResultNotify short", [&](ShareEventHandler &h) { h.OnUltrasoundScanResultNotify(-2, "7"); }, {std::string("OnUltrasoundScanResultNotify  \"result -2\""), std::string("UltrasoundScanResultCode   \"\" ****")}, {std::string("HandleOnUltrasoundScanResult(7)")}, {std::string("OnUltrasoundScanResultNotify  \"result -2\""), std::string("UltrasoundScanResultCode   \"\" ****"), std::string("#NULL")}},
        // The scan has no microphone: the window hears that, not an empty code.
        {"OnUltrasoundScanResultNotify no microphone", [&](ShareEventHandler &h) { h.OnUltrasoundScanResultNotify(2, ""); }, {std::string("OnUltrasoundScanResultNotify  \"result 2\""), std::string("UltrasoundScanResultCode   \"\" ****")}, {std::string("HandleOnUltrasoundScanNoMicrophone()")}, {std::string("OnUltrasoundScanResultNotify  \"result 2\""), std::string("UltrasoundScanResultCode   \"\" ****"), std::string("#NULL")}},
        };
    }

    // Lines as written, with every null line shown as "#NULL".
    static std::vector<std::string> Normalised(const std::vector<std::string> &lines)
    {
        // The number at the start of a null line is not pinned, so the rows do not depend on it:
        // "12 have NULL ptr !!" becomes "#NULL". The anchors keep a longer line that merely
        // contains this text unchanged.
        static const QRegularExpression nullLine("^\\d+ have NULL ptr !!$");
        std::vector<std::string> out;
        for (const std::string &l : lines) {
            // Every line yields exactly one entry in the same place, so a missing, repeated or
            // misplaced null line still fails the comparison.
            out.push_back(nullLine.match(QString::fromStdString(l)).hasMatch() ? "#NULL" : l);
        }
        return out;
    }

    // Calls an event on a thread standing in for the SDK's event thread.
    static void OnEventThread(const std::function<void()> &f)
    {
        // The thread runs its own copy of the function, but what the function captured by
        // reference still belongs to the caller. An exception leaving the event would end the
        // whole test program.
        std::thread t(f);
        // Waiting here makes the call synchronous. The caller can read the log, the proxy and the
        // journal right afterwards without a lock, and its captured locals outlive the thread.
        // Destroying the thread object unjoined would terminate the program.
        t.join();
    }

    // Declared before the proxy and the controller that write to it, so it is destroyed after
    // them.
    std::vector<std::string> journal;
    // Keeps its own list of calls beside the journal. Clearing the proxy leaves the journal alone,
    // so a test that uses both has to clear both.
    JournalNotifyUI proxy;
    RecordingController controller;
    // The empty braces, here and on the records below, give plain fields a defined value, so the
    // ones the constructor does not set hold no leftover memory.
    RemoteServiceStatus st{};
    // A made-up address with no object behind it. The row checks just that the pointer is passed
    // on, so neither the handler nor the recorder may read through it. The snapshot below uses a
    // different address, so a mix-up would show.
    RemoteDeviceCapabilitys *caps = reinterpret_cast<RemoteDeviceCapabilitys *>(0x1000);
    ShareAppSnapshot *snap = reinterpret_cast<ShareAppSnapshot *>(0x2000);
    CertInfo cert{};
    ShareAppScreenInfo screen{};
    ViewSize size{};
    ShareDiagResult diag{};
    ShareVerifyCodeResult verify{};
    std::vector<ShareAppCastClientInfo> clients;
    ShareAppCastAuthInfo auth{};
};

// Sends each row's event to three handlers: one complete, one without the proxy and one without
// the controller. A missing controller is enough to keep an event from the proxy, even where the
// event has no business with the controller.
TEST_F(EventHandler, EveryEventWithAndWithoutItsReceivers)
{
    // Has to stand before the handlers, because the lines their constructors write are checked
    // too.
    CapturedLog log;
    ShareEventHandler full(&proxy, &controller);
    ShareEventHandler noProxy(nullptr, &controller);
    ShareEventHandler noController(&proxy, nullptr);
    // Three handlers are built and two null lines are expected, as many as there are handlers
    // lacking a receiver.
    EXPECT_EQ(Normalised(log.lines()), (std::vector<std::string>{"#NULL", "#NULL"}));
    for (const Row &row : Rows()) {
        // The expectations below are shared by the whole table, so the row's name is what tells
        // which event failed.
        SCOPED_TRACE(row.name);
        // Drops the lines of the constructors or of the previous row. Without both clears, the
        // exact comparisons would see old entries.
        log.clear();
        proxy.clear();
        OnEventThread([&] { row.call(full); });
        EXPECT_EQ(Normalised(log.lines()), row.linesWithProxy);
        EXPECT_EQ(proxy.calls(), row.proxyCalls);
        // Both incomplete handlers are held to the same list, so a row cannot describe a
        // difference between a missing proxy and a missing controller.
        for (ShareEventHandler *h : {&noProxy, &noController}) {
            log.clear();
            proxy.clear();
            OnEventThread([&] { row.call(*h); });
            EXPECT_EQ(Normalised(log.lines()), row.linesWithoutProxy);
            // For the handler without a controller the proxy is present and would record a call;
            // this proves that the handler held it back.
            EXPECT_TRUE(proxy.calls().empty());
        }
    }
    // The journal is never cleared in the loop, so this one check covers the whole table: no row
    // reached the controller or one of the three journalled proxy operations. The events that do
    // so have their own tests below.
    EXPECT_TRUE(journal.empty());
}

// Follows a discovery through both receivers. Only the shared journal can show that the window
// hears of the device before the connection starts, because the two record separately otherwise.
TEST_F(EventHandler, DiscoveryTellsTheGuiFirstThenConnectsWithTheResultsData)
{
    CapturedLog log;
    ShareEventHandler handler(&proxy, &controller);
    DiscoverResult r{};
    // No port is set here, and the expected call below shows 0 in the port's place.
    r.addresses = {"A", "B", "C"};
    r.password = "P";
    OnEventThread([&] { handler.OnDiscoverResult(&r); });
    // The addresses must arrive complete and in their order, and the window must get the pointer
    // to this very record.
    EXPECT_EQ(journal, (std::vector<std::string>{"HandleDiscoverResult(" + P(&r) + ")", "Connect([A;B;C;],0,P)"}));
    // The raw lines are compared here without Normalised, so an unexpected null line would fail as
    // well.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"receive onDiscorver"});
    EXPECT_EQ(r.password, "P"); // the record stays the SDK's

    // A resolve result never connects; the window's answer only chooses a line.
    journal.clear();
    // The log is cleared in each round but the journal is not, so after the loop it holds the
    // entries of both answers.
    for (bool answer : {true, false}) {
        log.clear();
        proxy.answer = answer;
        OnEventThread([&] { handler.OnResolveIPResult(&r); });
        std::vector<std::string> expected{"receive onDiscorver"};
        if (answer) {
            // The blanks around the words belong to the line and are compared too.
            expected.push_back(" ONLY DISCOVER ");
        }
        EXPECT_EQ(log.lines(), expected);
    }
    // One entry for each answer: a Connect after either of them would raise the count.
    EXPECT_EQ(journal.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the entry begins with the name, whatever pointer follows it.
    EXPECT_EQ(journal[0].rfind("HandleResolveIPResult", 0), 0u);

    // Without a controller neither the GUI nor the controller hears of it.
    journal.clear();
    log.clear();
    ShareEventHandler noController(&proxy, nullptr);
    // Building a handler that lacks a receiver writes a null line, as the first test checks. This
    // second clear removes it, so only the lines of the two events remain.
    log.clear();
    OnEventThread([&] {
        noController.OnDiscoverResult(&r);
        noController.OnResolveIPResult(&r);
    });
    // These events report the missing controller in words and not with the numbered null line, so
    // the lines are compared as written.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"receive onDiscorver", "share controller is null",
                                                      "receive onDiscorver", "share controller is null"}));
    EXPECT_TRUE(journal.empty());
}

// Pins the order inside the event: the version query goes out first, and the device record is
// checked afterwards. Moving the check to the front would lose the query for a null record.
TEST_F(EventHandler, ConnectResultAsksForTheLatestVersionBeforeAnyCheck)
{
    CapturedLog log;
    ShareEventHandler handler(&proxy, &controller);
    DeviceInfo dev{};
    OnEventThread([&] {
        // The null record comes first: it must cause the query and nothing more. The valid record
        // then causes a query and the call to the window, which makes three journal entries in
        // all.
        handler.OnConnectResult(nullptr);
        handler.OnConnectResult(&dev);
    });
    EXPECT_EQ(journal, (std::vector<std::string>{"GetSDKLatestVersion()", "GetSDKLatestVersion()",
                                                  "HandleConnectResult(" + P(&dev) + ")"}));
    // The line about the null record appears once, between the two event lines, so it belongs to
    // the first call.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"receive OnConnectResult", "deviceInfo is null, so return",
                                                      "receive OnConnectResult"}));
    journal.clear();
    log.clear();
    // With both receivers missing, the event must neither query the version nor tell the window.
    // Its constructor may write lines of its own, so the log is cleared once more before the
    // event.
    ShareEventHandler none(nullptr, nullptr);
    log.clear();
    none.OnConnectResult(&dev);
    // One null line is expected although both receivers are missing: the event stops at its first
    // failed check.
    EXPECT_EQ(Normalised(log.lines()), (std::vector<std::string>{"receive OnConnectResult", "#NULL"}));
    EXPECT_TRUE(journal.empty());
}

// The mask is compared as a whole value, not bit by bit. Mask 3 contains the bits of 1 and 2, and
// -1 has every bit set, yet both must cause no call.
TEST_F(EventHandler, StatusChangeActsOnExactMasksOnly)
{
    CapturedLog log;
    ShareEventHandler handler(&proxy, &controller);
    RemoteServiceStatus s{};
    // The flags hold 2, 0, 1 and 5 on purpose: any value other than zero must reach the proxy as
    // true, so a handler comparing with 1 would fail on the microphone and the chairman. The
    // volume is passed on as the number 37.
    s.isMute = 2;
    s.isCameraMute = 0;
    s.volume = 37;
    s.isSpeakerMute = 1;
    s.isChairman = 5;
    // Line and call are either both set or both null. The loop tests the line alone and then makes
    // a string of the call, which must not be null at that point.
    const struct {
        int mask;
        const char *line;
        const char *call;
    } cases[] = {{1, "receive OnUpdateRemoteMicMuteNotify", "HandleUpdateMicMuteNotify(true)"},
                 {2, "receive OnUpdateRemoteCameraMuteNotify", "HandleUpdateCameraMuteNotfiy(false)"},
                 {4, "receive OnUpdateRemoteSpeakerVloumeNotify", "HandleUpdateSpeakerVolumeNotify(37)"},
                 {8, "receive OnUpdateRemoteSpeakerMuteNotify", "HandleUpdateSpeakerMuteNotify(true)"},
                 {16, "receive OnUpdateRemoteChariManNotify", "HandleUpdateChairManNotify(true)"},
                 {3, nullptr, nullptr},
                 {0, nullptr, nullptr},
                 {32, nullptr, nullptr},
                 {-1, nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        log.clear();
        proxy.clear();
        handler.OnRemoteServiceStatusChangedNotify(&s, c.mask);
        // This line is expected for every mask, also for those that cause nothing else, because
        // the event announces itself before it looks at the mask.
        std::vector<std::string> lines{"receive OnRemoteServiceStatusChangedNotify"};
        std::vector<std::string> calls;
        if (c.line != nullptr) {
            lines.push_back(c.line);
            calls.push_back(c.call);
        }
        EXPECT_EQ(log.lines(), lines);
        EXPECT_EQ(proxy.calls(), calls);
    }
}

// The status picks the branch, and for status 3 the code splits it again: code 2 is reported as a
// network loss, code 5 as a disconnect by the server. Code 2 with status 1 does nothing, so the
// code alone never decides.
TEST_F(EventHandler, ShareStatusSplitsIntoStopShareNetworkAndServerDisconnect)
{
    CapturedLog log;
    ShareEventHandler handler(&proxy, &controller);
    const struct {
        int status;
        int code;
        const char *line;
        const char *call;
    } cases[] = {{2, 7, "receive STOP SHARE", "HandleServerStopShare(7)"},
                 {3, 2, "Network STOP connect", "HandleDisconnectbyNetwork(2)"},
                 {3, 5, "receive STOP connect", "HandleServerDisconnect(5)"},
                 {1, 2, nullptr, nullptr},
                 {4, 0, nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        log.clear();
        proxy.clear();
        handler.OnShareStatusChangedNotify(static_cast<ShareAppServerStatus>(c.status), E(c.code));
        // A null line in the table stands for silence: the expected list is then empty, and this
        // event has no general line of its own to allow for.
        EXPECT_EQ(log.lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(proxy.calls(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The text must equal "1" exactly. Reading it as a number would also accept "01" and "1 ", and
// looking at the first character would also accept "10"; all of these must give type 0, like the
// empty text.
TEST_F(EventHandler, SnapshotFailureNamesTheExtendedScreenOnlyForExactlyOne)
{
    ShareEventHandler handler(&proxy, &controller);
    const struct {
        const char *text;
        int type;
    } cases[] = {{"1", 1}, {"2", 0}, {"", 0}, {"10", 0}, {"01", 0}, {"1 ", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        proxy.clear();
        // The error code stays the same in all cases, so the text is the only thing that can
        // change the recorded type.
        handler.OnSnapshotFailed(E(36), c.text);
        EXPECT_EQ(proxy.calls(), std::vector<std::string>{"HandleSnapshotFailed(" + std::to_string(c.type) + ")"});
    }
}

// The codes are deliberately not in ascending order, so a handler that sorted them would fail. The
// empty code must keep its place too: it is what follows the last comma in "[333333,111111,]".
TEST_F(EventHandler, NearbyCodesPassedInOrderAsCopies)
{
    ShareEventHandler handler(&proxy, &controller);
    std::vector<RemoteDeviceInfo> devices(3);
    devices[0].castCode = "333333";
    devices[1].castCode = "111111";
    devices[2].castCode = "";
    // The first argument is 7 here and 0 in the table's row for an empty list; in both cases the
    // codes, or their absence, go to the window.
    handler.OnNearBySearchResult(7, devices);
    EXPECT_EQ(proxy.calls(), std::vector<std::string>{"HandUpdateCodeList([333333,111111,])"});
    // The caller's list must keep its strings. A handler that moved them out would normally leave
    // this one empty.
    EXPECT_EQ(devices[0].castCode, "333333");
}

} // namespace
