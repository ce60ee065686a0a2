// The virtual tables of the SDK's interfaces are the contract with applications built against
// them: each operation's slot is checked through its member pointer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "corvalink_sdk_interfaces.h"
#include "vtable_slot.h"

namespace {

using device::vyra::IShareEventHandler;
using vyra::test::SlotOf;

// Slot 0 and 1 are the destructor pair; the operations follow in this order.
TEST(EventHandlerSlots, OperationsKeepTheirOrder)
{
    // Each row pairs the slot an operation should occupy with the slot SlotOf reports for it.
    // Nothing is compared while the table is being built, so a single run can report all the
    // operations that have moved and not just the first.
    struct Row {
        size_t slot;
        size_t got;
    };
    // Counting starts at 2 because the destructor pair takes the first two slots. After the table
    // is built, next is one past the last expected slot, and the length check below relies on
    // that.
    size_t next = 2;
    // next is captured by reference and incremented after use, so each call hands out the
    // following slot. The first row gets 2 and leaves next at 3.
    auto row = [&next](size_t got) { return Row{next++, got}; };
    // The elements of a braced list are evaluated left to right, a language guarantee, so the
    // order of these lines is itself the expected slot order. OnDiscoverResult gets 2,
    // OnDiscoverFailed 3, and OnError, the 38th line, gets 39. Moving a line changes the
    // expectation for every line between its old and new places, while a new operation at the end
    // of the interface needs just one more line at the end here.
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
        row(SlotOf(&IShareEventHandler::OnConnectionRetryNotify)),
    };
    // The table has 67 rows and counting began at 2, so next must end at 69. A line dropped or
    // doubled while editing the table is caught here, and the fatal assertion stops the test
    // before it compares rows that are numbered wrongly.
    ASSERT_EQ(next, 69u);
    // The pattern of failures tells what happened to the interface. Two swapped operations fail in
    // exactly two rows, whereas one inserted in the middle makes every row from that point on
    // fail, each off by one.
    for (const Row &r : rows) {
        EXPECT_EQ(r.got, r.slot);
    }
}

// Here the destructor pair does not come first. A virtual table follows declaration order, so two
// operations declared ahead of the destructor take slots 0 and 1 and push the pair to 2 and 3.
// Moving the destructor to the top of the class would shift both operations and break applications
// already built.
TEST(ServiceControllerSlots, CreateAndDestoryComeBeforeTheDestructor)
{
    // The slots are written out by hand because they are not contiguous: 2 and 3 belong to the
    // destructor pair and have no member pointer to check. GetInterfaceVersion and IsAvailable
    // therefore resume at 4 and 5, which makes six slots in all for the base.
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

// The controller's own operations follow the service base's six slots.
TEST(ShareServiceControllerSlots, OperationsKeepTheirOrder)
{
    using device::vyra::ShareServiceController;
    // The derived controller must keep the base's first two operations where they were, since a
    // caller holding a base pointer reaches them through the same slots. A derived class that
    // overrides a virtual function reuses its slot and does not add a new one.
    EXPECT_EQ(SlotOf(&ShareServiceController::Create), 0u);
    EXPECT_EQ(SlotOf(&ShareServiceController::Destory), 1u);
    // Only the reported slots are stored; the expected slot comes from the position in this array.
    // SetLog at index 0 belongs in slot 6 and DetectShareHandle at index 67 in slot 73, so the
    // order of these lines matters as much as their number.
    const size_t slots[] = {
        SlotOf(&ShareServiceController::SetLog),
        SlotOf(&ShareServiceController::SetTLS),
        SlotOf(&ShareServiceController::SetDeviceType),
        SlotOf(&ShareServiceController::SetPolicy),
        SlotOf(&ShareServiceController::ResolveIP),
        SlotOf(&ShareServiceController::Discover),
        SlotOf(&ShareServiceController::Connect),
        SlotOf(&ShareServiceController::Disconnect),
        SlotOf(&ShareServiceController::SetDisplayScreen),
        SlotOf(&ShareServiceController::GetHwnd),
        SlotOf(&ShareServiceController::SetSharingInfo),
        SlotOf(&ShareServiceController::StartSharing),
        SlotOf(&ShareServiceController::StopSharing),
        SlotOf(&ShareServiceController::GetRemoteServiceStatus),
        SlotOf(&ShareServiceController::SetRemoteMicMute),
        SlotOf(&ShareServiceController::SetRemoteSpeakerVolume),
        SlotOf(&ShareServiceController::SetRemoteSpeakerMute),
        SlotOf(&ShareServiceController::SetRemoteCameraMute),
        SlotOf(&ShareServiceController::LeaveConference),
        SlotOf(&ShareServiceController::EndConference),
        SlotOf(&ShareServiceController::GetShareStatus),
        SlotOf(&ShareServiceController::GetSDKVersion),
        SlotOf(&ShareServiceController::GetSDKLatestVersion),
        SlotOf(&ShareServiceController::SetMouseShape),
        SlotOf(&ShareServiceController::ChannelRegisterApp),
        SlotOf(&ShareServiceController::ChannelSendMsg),
        SlotOf(&ShareServiceController::ChannelUnRegisterApp),
        SlotOf(&ShareServiceController::VyraSetNearbySearch),
        SlotOf(&ShareServiceController::VyraSetNetWorkMode),
        SlotOf(&ShareServiceController::VyraEnableServices),
        SlotOf(&ShareServiceController::IsSupportHardEncoder),
        SlotOf(&ShareServiceController::IsSupportMouseShape),
        SlotOf(&ShareServiceController::SetEncodeMode),
        SlotOf(&ShareServiceController::StartReverseShareing),
        SlotOf(&ShareServiceController::StopReverseShareing),
        SlotOf(&ShareServiceController::BindRender),
        SlotOf(&ShareServiceController::UnBindRender),
        SlotOf(&ShareServiceController::MirrorSwitchScreen),
        SlotOf(&ShareServiceController::MirrorRollback),
        SlotOf(&ShareServiceController::MirrorBackHomePage),
        SlotOf(&ShareServiceController::CorvalinkMirrorTouchSwitch),
        SlotOf(&ShareServiceController::OpenCorvalinkMirrorAnnotation),
        SlotOf(&ShareServiceController::QueryCorvalinkByomStatus),
        SlotOf(&ShareServiceController::GetNetworkMode),
        SlotOf(&ShareServiceController::GetScreenInfo),
        SlotOf(&ShareServiceController::GetScreenThumnail),
        SlotOf(&ShareServiceController::StartUltrasoundScan),
        SlotOf(&ShareServiceController::StopUltrasoundScan),
        SlotOf(&ShareServiceController::IsSupportUltrasoundScan),
        SlotOf(&ShareServiceController::SetCastAuth),
        SlotOf(&ShareServiceController::GetCastClientAuthList),
        SlotOf(&ShareServiceController::CancelHandleCheckTlsFailed),
        SlotOf(&ShareServiceController::ApplyArdenhallVerifyCode),
        SlotOf(&ShareServiceController::StartArdenhallUploadLog),
        SlotOf(&ShareServiceController::StartDiagnosis),
        SlotOf(&ShareServiceController::StopDiagnosis),
        SlotOf(&ShareServiceController::StartDiagnosisFileTransfer),
        SlotOf(&ShareServiceController::UpdateCertificate),
        SlotOf(&ShareServiceController::GetConfigFolderPath),
        SlotOf(&ShareServiceController::GetWorkFolderPath),
        SlotOf(&ShareServiceController::GetLogFolderPath),
        SlotOf(&ShareServiceController::OperBeforeDisconnectResCallback),
        SlotOf(&ShareServiceController::OperBeforePlayResCallback),
        SlotOf(&ShareServiceController::OperBeforeStopResCallback),
        SlotOf(&ShareServiceController::OperBeforeShareStatusChangedCallback),
        SlotOf(&ShareServiceController::OperBeforeSetScreenShotStateCallback),
        SlotOf(&ShareServiceController::OperBeforeMirrorCtlStatusCallback),
        SlotOf(&ShareServiceController::DetectShareHandle),
    };
    // This guards the literal 68 used as the loop bound below. A shorter array would be read past
    // its end and the tail of a longer one would go unchecked, so the test stops here unless the
    // two agree.
    ASSERT_EQ(sizeof(slots) / sizeof(slots[0]), 68u);
    for (size_t i = 0; i < 68u; ++i) {
        // Each index is moved up by the six base slots. The index is printed on failure because
        // the array holds no names: "operation 4" means the fifth line, ResolveIP, which is
        // expected in slot 10.
        EXPECT_EQ(slots[i], i + 6u) << "operation " << i;
    }
}

// A handler that overrides nothing takes every event and does nothing.
class SilentHandler : public IShareEventHandler {};

// Applications may override just the events they care about, so the base has to supply a body for
// each operation. The calls below have no result to check; the test passes when they return
// normally.
TEST(EventHandlerDefaults, EveryOperationIsCallableAndEmpty)
{
    // That this object can be created at all is a compile-time check: one operation left pure
    // virtual in either interface would make the class abstract and the line would not build.
    SilentHandler handler;
    IEventHandler *base = &handler;
    // A cast down from the base works at run time only when the base is polymorphic and the type
    // information matches. Here both ends live in the test itself; the next test covers type
    // information shared with the wrapper.
    EXPECT_NE(dynamic_cast<IShareEventHandler *>(base), nullptr);
    // 17 is the code for which the recording handler reads the data pointer as a certificate, so
    // passing null with it shows that the default body does not depend on that data.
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
    // dlsym knows symbols by their mangled names, so the names are spelled as the Itanium C++ ABI
    // encodes type information objects. Renaming an interface or moving it to another namespace
    // changes its symbol, and the row must follow.
    const struct {
        const char *symbol;
        const std::type_info *info;
    } rows[] = {
        {"_ZTIN6device4vyra18IShareEventHandlerE", &typeid(IShareEventHandler)},
        {"_ZTI13IEventHandler", &typeid(IEventHandler)},
        {"_ZTI18IServiceController", &typeid(IServiceController)},
    };
    for (const auto &r : rows) {
        // Addresses are compared, not type names. RTLD_DEFAULT yields the first definition in the
        // process's global search order, and typeid yields the object this test binary uses. If
        // the test carried a private copy, the two would differ even though the types look alike.
        // A symbol that is not exported gives null, which also fails, as the address of a typeid
        // is never null.
        EXPECT_EQ(dlsym(RTLD_DEFAULT, r.symbol), static_cast<const void *>(r.info)) << r.symbol;
    }
}

}  // namespace
