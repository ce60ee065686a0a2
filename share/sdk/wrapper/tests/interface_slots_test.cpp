// The virtual tables of the SDK's interfaces are the contract with applications built against
// them: each operation's slot is checked through its member pointer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "corvalink_sdk_interfaces.h"

namespace {

using device::vyra::IShareEventHandler;

// The virtual-table slot a member pointer names (the Itanium ABI stores 1 + the byte offset).
template <typename M>
size_t SlotOf(M member)
{
    static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t), "member pointer layout");
    ptrdiff_t raw[2];
    memcpy(raw, &member, sizeof(raw));
    EXPECT_EQ(raw[0] & 1, 1) << "not a virtual member";
    return static_cast<size_t>(raw[0] - 1) / sizeof(void *);
}

// Slot 0 and 1 are the destructor pair; the operations follow in this order.
TEST(EventHandlerSlots, OperationsKeepTheirOrder)
{
    struct Row {
        size_t slot;
        size_t got;
    };
    size_t next = 2;
    auto row = [&next](size_t got) { return Row{next++, got}; };
    const Row rows[] = {
        row(SlotOf(&IShareEventHandler::OnDiscoverResult)),
        row(SlotOf(&IShareEventHandler::OnDiscoverFailed)),
        row(SlotOf(&IShareEventHandler::OnResolveIPResult)),
        row(SlotOf(&IShareEventHandler::OnConnectResult)),
        row(SlotOf(&IShareEventHandler::OnConnectFailed)),
        row(SlotOf(&IShareEventHandler::OnDisconnectResult)),
        row(SlotOf(&IShareEventHandler::OnDisconnectFailed)),
        row(SlotOf(&IShareEventHandler::OnSharePlayResult)),
        row(SlotOf(&IShareEventHandler::OnSharePlayFailed)),
        row(SlotOf(&IShareEventHandler::OnShareStopResult)),
        row(SlotOf(&IShareEventHandler::OnShareStopFailed)),
        row(SlotOf(&IShareEventHandler::OnGetRemoteServiceStatusResult)),
        row(SlotOf(&IShareEventHandler::OnGetRemoteServiceStatusFailed)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteMicMuteResult)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteMicMuteFailed)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteSpeakerVolumeResult)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteSpeakerVolumeFailed)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteSpeakerMuteResult)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteSpeakerMuteFailed)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteCameraMuteResult)),
        row(SlotOf(&IShareEventHandler::OnSetRemoteCameraMuteFailed)),
        row(SlotOf(&IShareEventHandler::OnSetLeaveConferenceResult)),
        row(SlotOf(&IShareEventHandler::OnSetLeaveConferenceFailed)),
        row(SlotOf(&IShareEventHandler::OnSetEndConferenceResult)),
        row(SlotOf(&IShareEventHandler::OnSetEndConferenceFailed)),
        row(SlotOf(&IShareEventHandler::OnGetSDKLatestVersionResult)),
        row(SlotOf(&IShareEventHandler::OnGetSDKLatestVersionFailed)),
        row(SlotOf(&IShareEventHandler::OnSetTLSFailed)),
        row(SlotOf(&IShareEventHandler::OnMouseShapeNotify)),
        row(SlotOf(&IShareEventHandler::OnMouseSupportNotify)),
        row(SlotOf(&IShareEventHandler::OnSetMouseShapeFailed)),
        row(SlotOf(&IShareEventHandler::OnEnhancementsFailed)),
        row(SlotOf(&IShareEventHandler::OnMirrorFailed)),
        row(SlotOf(&IShareEventHandler::OnRemoteServiceStatusChangedNotify)),
        row(SlotOf(&IShareEventHandler::OnDevConfStateNotify)),
        row(SlotOf(&IShareEventHandler::OnShareStatusChangedNotify)),
        row(SlotOf(&IShareEventHandler::OnRemoteDeviceCapabilityNotify)),
        row(SlotOf(&IShareEventHandler::OnError)),
        row(SlotOf(&IShareEventHandler::OnNearBySearchResult)),
        row(SlotOf(&IShareEventHandler::OnReservedNotify1)),
        row(SlotOf(&IShareEventHandler::OnReservedNotify2)),
        row(SlotOf(&IShareEventHandler::OnStartReverseShareingResult)),
        row(SlotOf(&IShareEventHandler::OnStopReverseSharingResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlAuthResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorStatusChanged)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlStatusResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlSetRemoteBrightnessResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlSetRemoteAnnotationResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlSetRemoteScreenSwitchResult)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlFailed)),
        row(SlotOf(&IShareEventHandler::OnScreenPlugStatusChange)),
        row(SlotOf(&IShareEventHandler::OnSnapshotFinish)),
        row(SlotOf(&IShareEventHandler::OnSnapshotFailed)),
        row(SlotOf(&IShareEventHandler::OnUltrasoundScanResultNotify)),
        row(SlotOf(&IShareEventHandler::OnCastClientAuthListChangeNotify)),
        row(SlotOf(&IShareEventHandler::OnCastAuthChangeNotify)),
        row(SlotOf(&IShareEventHandler::OnDecodeFirstFrameNotify)),
        row(SlotOf(&IShareEventHandler::OnMirrorControlToolBarStatusNotify)),
        row(SlotOf(&IShareEventHandler::OnAudioDeviceChangedNotify)),
        row(SlotOf(&IShareEventHandler::OnHardEncoderChangedNotify)),
        row(SlotOf(&IShareEventHandler::OnDiagnosisResultNotify)),
        row(SlotOf(&IShareEventHandler::OnArdenhallLogUploadVerifyCodeResult)),
        row(SlotOf(&IShareEventHandler::OnArdenhallLogUploadResult)),
        row(SlotOf(&IShareEventHandler::OnDiagnosisFileUploadResult)),
        row(SlotOf(&IShareEventHandler::OnUploadCertfileResult)),
        row(SlotOf(&IShareEventHandler::OnScreenChangeNotify)),
    };
    ASSERT_EQ(next, 68u);
    for (const Row &r : rows) {
        EXPECT_EQ(r.got, r.slot);
    }
}

TEST(ServiceControllerSlots, CreateAndDestoryComeBeforeTheDestructor)
{
    const struct {
        size_t got;
        size_t slot;
    } rows[] = {
        {SlotOf(&IServiceController::Create), 0},
        {SlotOf(&IServiceController::Destory), 1},
        {SlotOf(&IServiceController::GetInterfaceVersion), 4},
        {SlotOf(&IServiceController::IsAvailable), 5},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.got, r.slot);
    }
}

// A handler that overrides nothing takes every event and does nothing.
class SilentHandler : public IShareEventHandler {};

TEST(EventHandlerDefaults, EveryOperationIsCallableAndEmpty)
{
    SilentHandler handler;
    IEventHandler *base = &handler;
    EXPECT_NE(dynamic_cast<IShareEventHandler *>(base), nullptr);
    handler.OnError(static_cast<device::vyra::ShareAppErr>(17), "", nullptr);
    handler.OnNearBySearchResult(0, {});
    handler.OnSetTLSFailed(static_cast<device::vyra::ShareAppErr>(0), "");
    handler.OnReservedNotify1(1);
    handler.OnReservedNotify2(2);
}

// The interfaces' type information is exported by the wrapper, so the whole process binds one
// object: a dynamic cast made inside the wrapper recognises a handler defined by the application.
TEST(EventHandlerTypeInfo, IsOneObjectInTheProcess)
{
    const struct {
        const char *symbol;
        const std::type_info *info;
    } rows[] = {
        {"_ZTIN6device4vyra18IShareEventHandlerE", &typeid(IShareEventHandler)},
        {"_ZTI13IEventHandler", &typeid(IEventHandler)},
        {"_ZTI18IServiceController", &typeid(IServiceController)},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(dlsym(RTLD_DEFAULT, r.symbol), static_cast<const void *>(r.info)) << r.symbol;
    }
}

}  // namespace
