// The translator's virtual table: destructor pair, the error dispatcher, 53 event members (four
// that no event reaches) and 20 failure members, in a fixed order.
#include <gtest/gtest.h>

#include "corvalink_callback.h"
#include "vtable_slot.h"

namespace {

using device::vyra::CorvalinkCallBack;
using vyra::test::SlotOf;

TEST(CallBackSlots, MembersKeepTheirOrder)
{
    const size_t slots[] = {
        SlotOf(&CorvalinkCallBack::OnErrorNotify),
        SlotOf(&CorvalinkCallBack::OnConnectNotify),
        SlotOf(&CorvalinkCallBack::OnDiscoverNotify),
        SlotOf(&CorvalinkCallBack::OnResolveIPNotify),
        SlotOf(&CorvalinkCallBack::OnDisconnectNotify),
        SlotOf(&CorvalinkCallBack::OnSharePlayNotify),
        SlotOf(&CorvalinkCallBack::OnShareStopNotify),
        SlotOf(&CorvalinkCallBack::OnRemoteServiceStatusNotify),
        SlotOf(&CorvalinkCallBack::OnMicMuteResultNotify),
        SlotOf(&CorvalinkCallBack::OnSpeakerVolumeResultNotify),
        SlotOf(&CorvalinkCallBack::OnSpeakerMuteResultNotify),
        SlotOf(&CorvalinkCallBack::OnCameraMuteResultNotify),
        SlotOf(&CorvalinkCallBack::OnLeaveConferenceNotify),
        SlotOf(&CorvalinkCallBack::OnEndConferenceNotify),
        SlotOf(&CorvalinkCallBack::OnUpdateRemoteMicMute),
        SlotOf(&CorvalinkCallBack::OnUpdateRemoteCameraMute),
        SlotOf(&CorvalinkCallBack::OnUpdateRemoteSpeakerVolume),
        SlotOf(&CorvalinkCallBack::OnUpdateRemoteSpeakerMute),
        SlotOf(&CorvalinkCallBack::OnUpdateRemoteChairman),
        SlotOf(&CorvalinkCallBack::OnDevConfStateChanged),
        SlotOf(&CorvalinkCallBack::OnRemoteServiceStatusChanged),
        SlotOf(&CorvalinkCallBack::OnShareStatusChanged),
        SlotOf(&CorvalinkCallBack::OnSdkLatestVersionNotify),
        SlotOf(&CorvalinkCallBack::OnUnreachable1),
        SlotOf(&CorvalinkCallBack::OnMouseShapeChanged),
        SlotOf(&CorvalinkCallBack::OnMouseSupportChanged),
        SlotOf(&CorvalinkCallBack::OnUnreachable2),
        SlotOf(&CorvalinkCallBack::OnRemoteDeviceCapability),
        SlotOf(&CorvalinkCallBack::OnNearbySearchNotify),
        SlotOf(&CorvalinkCallBack::OnUnreachable3),
        SlotOf(&CorvalinkCallBack::OnUnreachable4),
        SlotOf(&CorvalinkCallBack::OnStartReverseShareNotify),
        SlotOf(&CorvalinkCallBack::OnStopReverseShareNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorControlAuthNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorStatusChangeNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorControlStatusNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorBrightnessNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorAnnotationNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorScreenSwitchNotify),
        SlotOf(&CorvalinkCallBack::OnScreenPlugNotify),
        SlotOf(&CorvalinkCallBack::OnSnapshotNotify),
        SlotOf(&CorvalinkCallBack::OnUltrasoundScanNotify),
        SlotOf(&CorvalinkCallBack::OnCastAuthNotify),
        SlotOf(&CorvalinkCallBack::OnMirrorToolBarNotify),
        SlotOf(&CorvalinkCallBack::OnAudioDeviceNotify),
        SlotOf(&CorvalinkCallBack::OnHardEncoderNotify),
        SlotOf(&CorvalinkCallBack::OnDecodeFirstFrame),
        SlotOf(&CorvalinkCallBack::OnCastClientListNotify),
        SlotOf(&CorvalinkCallBack::OnDiagnosisResult),
        SlotOf(&CorvalinkCallBack::OnVerifyCodeResult),
        SlotOf(&CorvalinkCallBack::OnLogUploadResult),
        SlotOf(&CorvalinkCallBack::OnDiagnosisFileUploadNotify),
        SlotOf(&CorvalinkCallBack::OnUploadCertfileNotify),
        SlotOf(&CorvalinkCallBack::OnScreenChange),
        SlotOf(&CorvalinkCallBack::OnDiscoverFailed),
        SlotOf(&CorvalinkCallBack::OnConnectFailed),
        SlotOf(&CorvalinkCallBack::OnTlsCheckFailed),
        SlotOf(&CorvalinkCallBack::OnDisconnectFailed),
        SlotOf(&CorvalinkCallBack::OnPlayFailed),
        SlotOf(&CorvalinkCallBack::OnStopFailed),
        SlotOf(&CorvalinkCallBack::OnRemoteStatusFailed),
        SlotOf(&CorvalinkCallBack::OnMicMuteFailed),
        SlotOf(&CorvalinkCallBack::OnSpeakerVolumeFailed),
        SlotOf(&CorvalinkCallBack::OnSpeakerMuteFailed),
        SlotOf(&CorvalinkCallBack::OnCameraMuteFailed),
        SlotOf(&CorvalinkCallBack::OnLeaveFailed),
        SlotOf(&CorvalinkCallBack::OnEndFailed),
        SlotOf(&CorvalinkCallBack::OnLatestVersionFailed),
        SlotOf(&CorvalinkCallBack::OnMouseShapeFailed),
        SlotOf(&CorvalinkCallBack::OnEnhancementsFailed),
        SlotOf(&CorvalinkCallBack::OnMirrorFailed),
        SlotOf(&CorvalinkCallBack::OnSnapshotFailed),
        SlotOf(&CorvalinkCallBack::OnMirrorControlFailed),
        SlotOf(&CorvalinkCallBack::OnMediaCaptureFailed),
        SlotOf(&CorvalinkCallBack::OnConnectionRetry),
    };
    ASSERT_EQ(sizeof(slots) / sizeof(slots[0]), 75u);
    for (size_t i = 0; i < 75u; ++i) {
        EXPECT_EQ(slots[i], i + 2u) << "member " << i;
    }
}

}  // namespace
