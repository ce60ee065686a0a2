// An application's event handler that writes down every call it receives, one line per call,
// so that tests compare what the SDK delivered with what they expect.
#ifndef SDK_RECORDING_HANDLER_H
#define SDK_RECORDING_HANDLER_H

#include <mutex>
#include <string>
#include <vector>

#include "corvalink_sdk_interfaces.h"

namespace sdktest {

using namespace device::vyra;
// The SDK's records by these names, also where the projection library's records are in sight.
using device::vyra::DeviceInfo;
using device::vyra::DiscoverResult;
using device::vyra::RemoteServiceStatus;

// Every operation ends in Add, directly or through Fail, so the order of the lines is the order of
// the calls. The base supplies bodies for its operations, so a method whose signature no longer
// matched would just never be called; override turns that mismatch into a compile error. The exact
// wording of each line is part of the tests' expectations and must change together with them.
class RecordingHandler : public IShareEventHandler {
public:
    // Hands over the recorded lines and leaves the list empty, so a second call right away returns
    // nothing. The last... fields are left as they are.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        // Swapping moves the whole list out in one step under the lock. A line added from another
        // thread lands either in this result or in the next one, and is neither lost nor returned
        // twice.
        out.swap(calls_);
        return out;
    }
    // What the last call carried, for the records that need more than one line.
    RemoteServiceStatus lastStatus{};
    // Shared by OnDiscoverResult and OnResolveIPResult, so it holds whichever came last; the
    // recorded line tells which one it was. These fields are not guarded by lock_, so read them
    // once delivery has finished.
    DiscoverResult lastDiscover{};
    DeviceInfo lastDevice{};
    CertInfo lastCert{};
    // Replaced as a whole by each nearby search result, so an empty result leaves an empty list
    // and not the previous one.
    std::vector<RemoteDeviceInfo> lastNearby;
    std::vector<ShareAppCastClientInfo> lastClients;
    ShareDiagResult lastDiag{};
    ShareVerifyCodeResult lastVerify{};
    // Just the address that was delivered. Nothing is copied or owned, so it is meant for
    // comparison and must not be dereferenced after the block is gone.
    const void *lastCapability = nullptr;

    // The record is copied before the line is added, and r must not be null. The order matters:
    // Add releases the lock that Take acquires, so whoever has taken this line can also see the
    // record written before it.
    void OnDiscoverResult(DiscoverResult *r) override { lastDiscover = *r; Add("OnDiscoverResult"); }
    void OnDiscoverFailed(ShareAppErr e, const std::string &t) override { Fail("OnDiscoverFailed", e, t); }
    void OnResolveIPResult(DiscoverResult *r) override { lastDiscover = *r; Add("OnResolveIPResult"); }
    void OnConnectResult(DeviceInfo *d) override { lastDevice = *d; Add("OnConnectResult"); }
    void OnConnectFailed(ShareAppErr e, const std::string &t) override { Fail("OnConnectFailed", e, t); }
    void OnDisconnectResult(int r) override { Add("OnDisconnectResult " + std::to_string(r)); }
    void OnDisconnectFailed(ShareAppErr e, const std::string &t) override { Fail("OnDisconnectFailed", e, t); }
    void OnSharePlayResult() override { Add("OnSharePlayResult"); }
    void OnSharePlayFailed(ShareAppErr e, const std::string &t) override { Fail("OnSharePlayFailed", e, t); }
    void OnShareStopResult(int r) override { Add("OnShareStopResult " + std::to_string(r)); }
    void OnShareStopFailed(ShareAppErr e, const std::string &t) override { Fail("OnShareStopFailed", e, t); }
    // lastStatus is also written by OnRemoteServiceStatusChangedNotify and
    // OnMirrorControlStatusResult. The assignment replaces the whole record, so fields the SDK
    // left at zero overwrite older values.
    void OnGetRemoteServiceStatusResult(RemoteServiceStatus *s) override { lastStatus = *s; Add("OnGetRemoteServiceStatusResult"); }
    void OnGetRemoteServiceStatusFailed(ShareAppErr e, const std::string &t) override { Fail("OnGetRemoteServiceStatusFailed", e, t); }
    void OnSetRemoteMicMuteResult(int r) override { Add("OnSetRemoteMicMuteResult " + std::to_string(r)); }
    void OnSetRemoteMicMuteFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetRemoteMicMuteFailed", e, t); }
    void OnSetRemoteSpeakerVolumeResult(int r) override { Add("OnSetRemoteSpeakerVolumeResult " + std::to_string(r)); }
    void OnSetRemoteSpeakerVolumeFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetRemoteSpeakerVolumeFailed", e, t); }
    void OnSetRemoteSpeakerMuteResult(int r) override { Add("OnSetRemoteSpeakerMuteResult " + std::to_string(r)); }
    void OnSetRemoteSpeakerMuteFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetRemoteSpeakerMuteFailed", e, t); }
    void OnSetRemoteCameraMuteResult(int r) override { Add("OnSetRemoteCameraMuteResult " + std::to_string(r)); }
    void OnSetRemoteCameraMuteFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetRemoteCameraMuteFailed", e, t); }
    void OnSetLeaveConferenceResult(int r) override { Add("OnSetLeaveConferenceResult " + std::to_string(r)); }
    void OnSetLeaveConferenceFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetLeaveConferenceFailed", e, t); }
    void OnSetEndConferenceResult(int r) override { Add("OnSetEndConferenceResult " + std::to_string(r)); }
    void OnSetEndConferenceFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetEndConferenceFailed", e, t); }
    void OnGetSDKLatestVersionResult(const std::string &v) override { Add("OnGetSDKLatestVersionResult " + v); }
    void OnGetSDKLatestVersionFailed(ShareAppErr e, const std::string &t) override { Fail("OnGetSDKLatestVersionFailed", e, t); }
    void OnSetTLSFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetTLSFailed", e, t); }
    void OnMouseShapeNotify(int s) override { Add("OnMouseShapeNotify " + std::to_string(s)); }
    void OnMouseSupportNotify(int s) override { Add("OnMouseSupportNotify " + std::to_string(s)); }
    void OnSetMouseShapeFailed(ShareAppErr e, const std::string &t) override { Fail("OnSetMouseShapeFailed", e, t); }
    void OnEnhancementsFailed(ShareAppErr e, const std::string &t) override { Fail("OnEnhancementsFailed", e, t); }
    void OnMirrorFailed(ShareAppErr e, const std::string &t) override { Fail("OnMirrorFailed", e, t); }
    // The mask goes into the line because the events that lead here are told apart by nothing
    // else: event 15 is recorded with 4, event 16 with 8.
    void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *s, int mask) override
    {
        lastStatus = *s;
        Add("OnRemoteServiceStatusChangedNotify " + std::to_string(mask));
    }
    void OnDevConfStateNotify(ConfSate c, AuxState a) override
    {
        // The states are written as numbers, so the expected lines do not depend on enumerator
        // names: a record of 2 and 3 becomes "OnDevConfStateNotify 2 3".
        Add("OnDevConfStateNotify " + std::to_string(c) + " " + std::to_string(a));
    }
    void OnShareStatusChangedNotify(ShareAppServerStatus s, ShareAppErr r) override
    {
        Add("OnShareStatusChangedNotify " + std::to_string(s) + " " + std::to_string(r));
    }
    void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *c) override
    {
        // Keeps the pointer itself, unlike the other records, because the test asks whether the
        // library's own block is passed through.
        lastCapability = c;
        Add("OnRemoteDeviceCapabilityNotify");
    }
    void OnError(ShareAppErr e, const std::string &t, void *data) override
    {
        // What data points to depends on the code. It is read as a CertInfo for 17 and for no
        // other code, since a cast from a void pointer is not checked and a wrong type would read
        // unrelated memory.
        if (data != nullptr && e == 17) {
            lastCert = *static_cast<CertInfo *>(data);
        }
        // The suffix is added for any non-null pointer, whatever the code. A test thus notices
        // data that arrives unexpectedly as well as data that is missing: "OnError 17 '' data"
        // against "OnError 36 ''".
        Add("OnError " + std::to_string(e) + " '" + t + "'" + (data != nullptr ? " data" : ""));
    }
    void OnNearBySearchResult(int r, std::vector<RemoteDeviceInfo> list) override
    {
        lastNearby = list;
        // Writes the result and then the number of devices. Two codes with result 0 give
        // "OnNearBySearchResult 0 2"; the codes themselves are read from lastNearby.
        Add("OnNearBySearchResult " + std::to_string(r) + " " + std::to_string(list.size()));
    }
    // The value passed in is not recorded, here or in the next operation; the line shows only that
    // the call took place.
    void OnReservedNotify1(int32_t) override { Add("OnReservedNotify1"); }
    void OnReservedNotify2(int32_t) override { Add("OnReservedNotify2"); }
    void OnStartReverseShareingResult(int r, ViewSize s) override
    {
        // Joins width and height with an x so that the size reads as one item: 1920 and 1080 after
        // result 0 give "0 1920x1080".
        Add("OnStartReverseShareingResult " + std::to_string(r) + " " + std::to_string(s.width) + "x" +
            std::to_string(s.height));
    }
    void OnStopReverseSharingResult(int r) override { Add("OnStopReverseSharingResult " + std::to_string(r)); }
    void OnMirrorControlAuthResult(int r) override { Add("OnMirrorControlAuthResult " + std::to_string(r)); }
    void OnMirrorStatusChanged(int r) override { Add("OnMirrorStatusChanged " + std::to_string(r)); }
    void OnMirrorControlStatusResult(RemoteServiceStatus *s) override { lastStatus = *s; Add("OnMirrorControlStatusResult"); }
    void OnMirrorControlSetRemoteBrightnessResult(int r) override { Add("OnMirrorControlSetRemoteBrightnessResult " + std::to_string(r)); }
    void OnMirrorControlSetRemoteAnnotationResult(int r) override { Add("OnMirrorControlSetRemoteAnnotationResult " + std::to_string(r)); }
    void OnMirrorControlSetRemoteScreenSwitchResult(int r) override { Add("OnMirrorControlSetRemoteScreenSwitchResult " + std::to_string(r)); }
    void OnMirrorControlFailed(ShareAppErr e, const std::string &t) override { Fail("OnMirrorControlFailed", e, t); }
    void OnScreenPlugStatusChange(ShareAppScreenInfo i) override
    {
        // The line keeps four fields of the record: link state, width, height and installed flag.
        // The event whose words are 1, 0, 0, 1920, 1080, 0, 0, 1 becomes "1 1920x1080 1".
        Add("OnScreenPlugStatusChange " + std::to_string(i.linkState) + " " + std::to_string(i.width) + "x" +
            std::to_string(i.height) + " " + std::to_string(i.screenInstalled));
    }
    void OnSnapshotFinish(ShareAppSnapshot *s) override
    {
        // Records the picture's type, size and length but neither reads nor keeps its bytes. A
        // test that wants the picture itself must copy it here, during the call.
        Add("OnSnapshotFinish " + std::to_string(s->screenType) + " " + std::to_string(s->width) + "x" +
            std::to_string(s->height) + " " + std::to_string(s->dataLen));
    }
    void OnSnapshotFailed(ShareAppErr e, const std::string &t) override { Fail("OnSnapshotFailed", e, t); }
    void OnUltrasoundScanResultNotify(int r, const std::string &t) override
    {
        Add("OnUltrasoundScanResultNotify " + std::to_string(r) + " " + t);
    }
    void OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list) override
    {
        // Keeps the full list while the line shows just its length, so individual client fields
        // have to be checked through lastClients.
        lastClients = list;
        Add("OnCastClientAuthListChangeNotify " + std::to_string(list.size()));
    }
    void OnCastAuthChangeNotify(ShareAppCastAuthInfo i) override
    {
        // The four values are written without separators, so 1, 2, 3, 4 becomes "1234". This stays
        // unambiguous as long as each value is a single digit.
        Add("OnCastAuthChangeNotify " + std::to_string(i.mirrorControlType) + std::to_string(i.projectionControlType) +
            std::to_string(i.mirrorAuthValue) + std::to_string(i.projectionAuthValue));
    }
    void OnDecodeFirstFrameNotify() override { Add("OnDecodeFirstFrameNotify"); }
    void OnMirrorControlToolBarStatusNotify(const std::string &t) override { Add("OnMirrorControlToolBarStatusNotify " + t); }
    void OnAudioDeviceChangedNotify(bool a, const std::string &n) override
    {
        // A bool passed to std::to_string is promoted to int, so the line shows 1 or 0 and not
        // true or false: "OnAudioDeviceChangedNotify 1 Speakers".
        Add("OnAudioDeviceChangedNotify " + std::to_string(a) + " " + n);
    }
    void OnHardEncoderChangedNotify(bool a) override { Add("OnHardEncoderChangedNotify " + std::to_string(a)); }
    void OnDiagnosisResultNotify(ShareDiagResult r) override
    {
        lastDiag = r;
        // The first number is the count of list entries and the second the final flag, so one
        // entry in a final result gives "1 1".
        Add("OnDiagnosisResultNotify " + std::to_string(r.list.size()) + " " + std::to_string(r.isFinal));
    }
    void OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult r) override
    {
        lastVerify = r;
        // Only the error code reaches the line; the rest of the result can be read from
        // lastVerify.
        Add("OnArdenhallLogUploadVerifyCodeResult " + std::to_string(r.errCode));
    }
    void OnArdenhallLogUploadResult(int32_t r) override { Add("OnArdenhallLogUploadResult " + std::to_string(r)); }
    void OnDiagnosisFileUploadResult(int r) override { Add("OnDiagnosisFileUploadResult " + std::to_string(r)); }
    void OnUploadCertfileResult(int32_t r) override { Add("OnUploadCertfileResult " + std::to_string(r)); }
    void OnScreenChangeNotify(int32_t v) override { Add("OnScreenChangeNotify " + std::to_string(v)); }
    void OnConnectionRetryNotify(int32_t n) override { Add("OnConnectionRetryNotify " + std::to_string(n)); }

private:
    // The one place that appends to calls_. The caller has finished building the line by now, so
    // the lock is held just for the append. std::mutex is not recursive, so nothing that already
    // holds lock_ may call this.
    void Add(const std::string &line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(line);
    }
    // Gives all failure operations except OnError one format: name, code, then the text in quotes.
    // The quotes make an empty text visible, as in "OnDiscoverFailed 15 ''".
    void Fail(const char *name, ShareAppErr e, const std::string &t)
    {
        Add(std::string(name) + " " + std::to_string(e) + " '" + t + "'");
    }

    // Guards calls_ alone, so that notifications may be recorded on one thread while a test takes
    // the lines on another.
    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace sdktest

#endif  // SDK_RECORDING_HANDLER_H
