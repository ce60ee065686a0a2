// An INotifyUI that records every call with its arguments as text, for the tests of the bridge
// and of the share event handler. Calls may come from any thread.
#ifndef CORVALINK_TEST_RECORDING_NOTIFY_UI_H
#define CORVALINK_TEST_RECORDING_NOTIFY_UI_H

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "INotifyUI.h"

// Stands in for the window behind INotifyUI: an override turns its arguments into one line of the
// form "Name(arg,arg)" and hands it to add, which appends it to a list under a mutex. Tests read
// the list back with calls() and compare it with texts they wrote themselves, so the exact format
// is a contract with those tests. Pointers are written as addresses and never read through, and
// structs are reduced to a few fields, so a difference in another field goes unnoticed. The two
// bool operations also return the preset answer.
class RecordingNotifyUI : public INotifyUI {
public:
    // Public and static so that tests can build their expected text with the same code; what %p
    // prints differs between platforms, so a hand-written address would not be portable.
    static std::string Ptr(const void *p)
    {
        // Room enough for a 64-bit address: "0x", 16 digits and the terminator take 19 characters.
        // snprintf would cut a longer text rather than overrun.
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%p", p);
        // Null gets a fixed word, because libraries print a null %p in different ways.
        return p == nullptr ? std::string("null") : std::string(buf);
    }
    // Gives "[111111,222222]" for two codes and "[]" for an empty list. Entries aren't escaped, so
    // one entry "a,b" looks the same as the two entries "a" and "b".
    static std::string Join(const std::vector<std::string> &v)
    {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            // The comma goes before an entry, from the second one on, which leaves none at the
            // end.
            s += (i ? "," : "") + v[i];
        }
        return s + "]";
    }
    // Same format as Join, with clientName standing for the whole client; clients that differ in
    // other fields give the same text.
    static std::string JoinClients(const std::vector<device::vyra::ShareAppCastClientInfo> &v)
    {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            s += (i ? "," : "") + v[i].clientName;
        }
        return s + "]";
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // recording. Not const, because locking changes mutex_.
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Empties the list for a new phase of a test; the preset answer stays as it is.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // The slots are counted from zero and are HandleDiscoverResult and HandleResolveIPResult. It
    // is read without the lock, so set it before other threads start calling.
    bool answer = true; // what slots 15 and 16 answer

    void HandleConnectResult(device::vyra::DeviceInfo *deviceInfo) override
    {
        // Writes the address alone, so a test can tell that the very same object arrived, but not
        // what was in it.
        add(std::string("HandleConnectResult(") + Ptr(deviceInfo) + ")");
    }
    void HandleDisConnectResult() override
    {
        // No arguments leave empty brackets, which keeps the "Name()" form.
        add(std::string("HandleDisConnectResult(") + "" + ")");
    }
    void HandleStartSharingResult() override
    {
        add(std::string("HandleStartSharingResult(") + "" + ")");
    }
    void HandleStopSharingResult() override
    {
        add(std::string("HandleStopSharingResult(") + "" + ")");
    }
    void HandleGetRemoteSericeStatusResult(device::vyra::RemoteServiceStatus *status) override
    {
        add(std::string("HandleGetRemoteSericeStatusResult(") + Ptr(status) + ")");
    }
    void HandleUpdateMicMuteNotify(bool isMute) override
    {
        add(std::string("HandleUpdateMicMuteNotify(") + (isMute ? "true" : "false") + ")");
    }
    void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) override
    {
        add(std::string("HandleUpdateSpeakerMuteNotify(") + (isSpeakerMute ? "true" : "false") + ")");
    }
    void HandleUpdateCameraMuteNotfiy(bool isMute) override
    {
        add(std::string("HandleUpdateCameraMuteNotfiy(") + (isMute ? "true" : "false") + ")");
    }
    void HandleUpdateSpeakerVolumeNotify(int volume) override
    {
        add(std::string("HandleUpdateSpeakerVolumeNotify(") + std::to_string(volume) + ")");
    }
    void HandleUpdateChairManNotify(bool isChairMan) override
    {
        add(std::string("HandleUpdateChairManNotify(") + (isChairMan ? "true" : "false") + ")");
    }
    void HandleDevConfStatusNotify(device::vyra::ConfSate confState, device::vyra::AuxState auxState) override
    {
        // Enums are written as their numbers, so values without a named constant work too: 2 and 5
        // give "(2,5)".
        add(std::string("HandleDevConfStatusNotify(") + std::to_string(static_cast<int>(confState)) + "," + std::to_string(static_cast<int>(auxState)) + ")");
    }
    void HandleServerStopShare(device::vyra::ShareAppErr code) override
    {
        add(std::string("HandleServerStopShare(") + std::to_string(static_cast<int>(code)) + ")");
    }
    void HandleServerDisconnect(device::vyra::ShareAppErr code) override
    {
        add(std::string("HandleServerDisconnect(") + std::to_string(static_cast<int>(code)) + ")");
    }
    void HandleDisconnectbyNetwork(device::vyra::ShareAppErr code) override
    {
        add(std::string("HandleDisconnectbyNetwork(") + std::to_string(static_cast<int>(code)) + ")");
    }
    void HandleError(device::vyra::ShareAppErr code) override
    {
        add(std::string("HandleError(") + std::to_string(static_cast<int>(code)) + ")");
    }
    bool HandleDiscoverResult(device::vyra::DiscoverResult *result) override
    {
        // Recorded before answering, so the call shows up in the list whatever the answer is.
        add(std::string("HandleDiscoverResult(") + Ptr(result) + ")");
        return answer;
    }
    bool HandleResolveIPResult(device::vyra::DiscoverResult *result) override
    {
        add(std::string("HandleResolveIPResult(") + Ptr(result) + ")");
        return answer;
    }
    void HandleLeaveConference() override
    {
        add(std::string("HandleLeaveConference(") + "" + ")");
    }
    void HandleEndConference() override
    {
        add(std::string("HandleEndConference(") + "" + ")");
    }
    void HandleMouseStyleCapability(int value) override
    {
        add(std::string("HandleMouseStyleCapability(") + std::to_string(value) + ")");
    }
    void HandleMouseSupportCapability(int value) override
    {
        add(std::string("HandleMouseSupportCapability(") + std::to_string(value) + ")");
    }
    void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys) override
    {
        // The pointer is not followed, which lets a test pass an address with no object behind it.
        add(std::string("HandRemoteDeviceCapability(") + Ptr(capabilitys) + ")");
    }
    void HandVersionResult(std::string version) override
    {
        add(std::string("HandVersionResult(") + version + ")");
    }
    void HandSetTLSFailed(device::vyra::ShareAppErr code, std::string text) override
    {
        // Code first, then the text as received: 9 and "tls" give "(9,tls)".
        add(std::string("HandSetTLSFailed(") + std::to_string(static_cast<int>(code)) + "," + text + ")");
    }
    void HandCheckTLSFailed(device::vyra::CertInfo *cert) override
    {
        add(std::string("HandCheckTLSFailed(") + Ptr(cert) + ")");
    }
    void HandUpdateCodeList(std::vector<std::string> codes) override
    {
        add(std::string("HandUpdateCodeList(") + Join(codes) + ")");
    }
    void HandleStartReverseShareingResult(int result, device::vyra::ViewSize size) override
    {
        // The size is written as width, "x", height, so result 0 with 1920 by 1080 gives
        // "(0,1920x1080)" and swapped sides would show.
        add(std::string("HandleStartReverseShareingResult(") + std::to_string(result) + "," + std::to_string(size.width) + "x" + std::to_string(size.height) + ")");
    }
    void HandleStopReverseSharingResult(int result) override
    {
        add(std::string("HandleStopReverseSharingResult(") + std::to_string(result) + ")");
    }
    void HandleOnMirrorControlAuthResult(int result) override
    {
        add(std::string("HandleOnMirrorControlAuthResult(") + std::to_string(result) + ")");
    }
    void HandleOnMirrorStatusChanged(int code) override
    {
        add(std::string("HandleOnMirrorStatusChanged(") + std::to_string(code) + ")");
    }
    void HandleOnMirrorControlStatusResult(device::vyra::RemoteServiceStatus *status) override
    {
        add(std::string("HandleOnMirrorControlStatusResult(") + Ptr(status) + ")");
    }
    void HandleOnMirrorControlSetRemoteBrightnessResult(int value) override
    {
        add(std::string("HandleOnMirrorControlSetRemoteBrightnessResult(") + std::to_string(value) + ")");
    }
    void HandleOnMirrorControlSetRemoteAnnotationResult(int value) override
    {
        add(std::string("HandleOnMirrorControlSetRemoteAnnotationResult(") + std::to_string(value) + ")");
    }
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int value) override
    {
        add(std::string("HandleOnMirrorControlSetRemoteScreenSwitchResult(") + std::to_string(value) + ")");
    }
    void HandleOnUltrasoundScanResult(std::string code) override
    {
        add(std::string("HandleOnUltrasoundScanResult(") + code + ")");
    }
    void HandleScreenPlugStatusChange(device::vyra::ShareAppScreenInfo info) override
    {
        // Of the screen info, x and width are written; y, height or other fields would have to be
        // added here before a test could check them.
        add(std::string("HandleScreenPlugStatusChange(") + std::to_string(info.x) + "," + std::to_string(info.width) + ")");
    }
    void HandleSnapshotFinish(device::vyra::ShareAppSnapshot *snapshot) override
    {
        add(std::string("HandleSnapshotFinish(") + Ptr(snapshot) + ")");
    }
    void HandleSnapshotFailed(device::vyra::ShareAppScreenType type) override
    {
        add(std::string("HandleSnapshotFailed(") + std::to_string(static_cast<int>(type)) + ")");
    }
    void HandleOnDecodeFirstFrameNotify() override
    {
        add(std::string("HandleOnDecodeFirstFrameNotify(") + "" + ")");
    }
    void HandleOnMirrorControlToolBarStatusNotify(std::string json) override
    {
        add(std::string("HandleOnMirrorControlToolBarStatusNotify(") + json + ")");
    }
    void HandleDiagnosisResultNotify(device::vyra::ShareDiagResult result) override
    {
        // Writes how many entries came and whether more follow: two entries with isFinal set give
        // "2/final", without it "2/more". The contents of the entries are not shown.
        add(std::string("HandleDiagnosisResultNotify(") + std::to_string(result.list.size()) + (result.isFinal ? "/final" : "/more") + ")");
    }
    void HandleUploadCertfileResult(int32_t result) override
    {
        add(std::string("HandleUploadCertfileResult(") + std::to_string(result) + ")");
    }
    void HandleScreenChangeNotify(int32_t value) override
    {
        add(std::string("HandleScreenChangeNotify(") + std::to_string(value) + ")");
    }
    void HandleOnArdenhallLogUploadVerifyCodeResult(device::vyra::ShareVerifyCodeResult result) override
    {
        // Joins the error code with the user from the nested expiredCertInfo, so 5 and "someone"
        // give "5/someone".
        add(std::string("HandleOnArdenhallLogUploadVerifyCodeResult(") + std::to_string(result.errCode) + "/" + result.expiredCertInfo.user + ")");
    }
    void HandleOnArdenhallLogUploadResult(int32_t result) override
    {
        add(std::string("HandleOnArdenhallLogUploadResult(") + std::to_string(result) + ")");
    }
    void HandleOnCastClientAuthListChangeNotify(std::vector<device::vyra::ShareAppCastClientInfo> list) override
    {
        add(std::string("HandleOnCastClientAuthListChangeNotify(") + JoinClients(list) + ")");
    }
    void HandleOnCastAuthChangeNotify(device::vyra::ShareAppCastAuthInfo info) override
    {
        // mirrorAuthValue stands for the whole struct; a change in another field would leave the
        // text the same.
        add(std::string("HandleOnCastAuthChangeNotify(") + std::to_string(info.mirrorAuthValue) + ")");
    }
    void HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName) override
    {
        // The flag comes first, then the device name, as in "(false,mic)".
        add(std::string("HandleOnAudioDeviceStatusNotify(") + (isAvailable ? "true" : "false") + "," + devName + ")");
    }
    void HandleOnHardEncoderChangedNotify(bool isAvailable) override
    {
        add(std::string("HandleOnHardEncoderChangedNotify(") + (isAvailable ? "true" : "false") + ")");
    }
    void HandleOnDecDisplayAbnormalNotify(std::string text) override
    {
        add(std::string("HandleOnDecDisplayAbnormalNotify(") + text + ")");
    }
    void HandleConnectionRetry(int32_t failedTries) override
    {
        add(std::string("HandleConnectionRetry(") + std::to_string(failedTries) + ")");
    }
    // With nothing to format, the text is a plain literal; it must be kept in step with the method
    // name by hand.
    void HandleOnUltrasoundScanNoMicrophone() override { add("HandleOnUltrasoundScanNoMicrophone()"); }

private:
    // The one place that appends. The text is built before the lock is taken, so the lock is held
    // just for the push, and calls from several threads are listed in the order in which they got
    // the lock.
    void add(const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    // Guards calls_ and nothing else. It isn't recursive, so code that holds it must not call add,
    // calls or clear.
    std::mutex mutex_;
    // Oldest call first, with repeated calls kept, so tests can check both order and number.
    std::vector<std::string> calls_;
};

#endif
