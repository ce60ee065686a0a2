// Events of the session and the conference: connect, discovery, sharing, the device's
// conference state, versions, the mouse, capabilities and nearby devices.
#include "corvalink_callback.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>

#include "callback_common.h"
#include "corvalink_projection_records.h"

namespace device {
namespace vyra {

using namespace callback;

// ---- Events -------------------------------------------------------------------------------

void CorvalinkCallBack::OnConnectNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("onEvtConnect....");
    if (data == nullptr) {
        LOGE("southDeviceInfo is null");
        return;
    }
    // The leading :: picks the library's C record. Without it the name would mean the SDK's
    // DeviceInfo of this namespace, whose std::string members must not be filled by a raw copy.
    const ::DeviceInfo block = ReadRecord<::DeviceInfo>(data);
    LOGD("southDeviceInfo: issupport remote = %d, terminatype = %d", block.supportRemote, block.terminalType);
    DeviceInfo info{};
    // Each text is bounded by its own field, so one that fills the field without a final zero byte
    // ends at the field's edge instead of running into the next.
    info.deviceAddress = Text(block.address, sizeof(block.address));
    info.siteName = Text(block.siteName, sizeof(block.siteName));
    info.supportRemote = block.supportRemote;
    info.terminalType = block.terminalType;
    // The handler gets a pointer to a local record, valid until it returns.
    handler->OnConnectResult(&info);
}

// Shared by discovery and address resolution, which deliver the same library record. Returns false
// for a null block, and then leaves the caller's record untouched.
static bool DiscoverRecord(const void *data, DiscoverResult &out)
{
    if (data == nullptr) {
        LOGE("southdiscoverResult is null");
        return false;
    }
    ::DiscoverResult block = ReadRecord<::DiscoverResult>(data);
    // The number of addresses is logged, but not the key that sits in the same record.
    LOGD("southdiscoverResult is %d", static_cast<int>(block.addrNum));
    // Any record that arrives counts as a success.
    out.result = 0;
    // Straight into the record: a temporary text would leave a copy of the password behind.
    out.password.assign(block.key, strnlen(block.key, sizeof(block.key)));
    // The count comes from the block, so the loop is bounded by the array as well. A count of 2
    // gives two addresses; one above DISCOVER_ADDR_NUM stops at the array's end.
    for (uint32_t i = 0; i < block.addrNum && i < DISCOVER_ADDR_NUM; ++i) {
        out.addresses.push_back(Text(block.addr[i], sizeof(block.addr[i])));
    }
    // This local copy holds the key too, which is why it is not const like the other records here.
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on a variable that is
    // about to go out of scope.
    OPENSSL_cleanse(&block, sizeof(block));
    return true;
}

// The connection password leaves the SDK only through the handler's call; the record's copy is
// wiped as soon as the call returns.
static void WipeDiscoverResult(DiscoverResult &result)
{
    // The whole buffer is wiped, not just the current length, and the wipe must come before the
    // string is destroyed and its memory given back.
    if (result.password.capacity() != 0u) {
        OPENSSL_cleanse(result.password.data(), result.password.capacity());
    }
    // The wipe overwrites the bytes but leaves the length as it was; clearing makes the record
    // read as having no password.
    result.password.clear();
}

// The handler must copy the password during the call if it needs it later, because the record is
// emptied right after. For a null block the handler is skipped and the wipe finds an empty record.
void CorvalinkCallBack::OnDiscoverNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("onSearchProjectionCode....");
    DiscoverResult result{};
    if (DiscoverRecord(data, result)) {
        handler->OnDiscoverResult(&result);
    }
    WipeDiscoverResult(result);
}

// Follows the same steps as OnDiscoverNotify, with the same limit on the password's life; only the
// handler operation differs.
void CorvalinkCallBack::OnResolveIPNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("OnResolveIPResult....");
    DiscoverResult result{};
    if (DiscoverRecord(data, result)) {
        handler->OnResolveIPResult(&result);
    }
    WipeDiscoverResult(result);
}

// The first parameter is passed on unchanged as the result; the block is ignored, so the
// application hears of the disconnect even when it is null.
void CorvalinkCallBack::OnDisconnectNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onDisconnectResult....");
    handler->OnDisconnectResult(static_cast<int>(p1));
}

// Carries no result: the handler's operation has no argument, and the event itself says that
// sharing plays.
void CorvalinkCallBack::OnSharePlayNotify(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onSharePlayResult....");
    handler->OnSharePlayResult();
}

// The handler expects a result, but none is taken from this event, so it is told 0.
void CorvalinkCallBack::OnShareStopNotify(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onShareStopResult....");
    handler->OnShareStopResult(0);
}

void CorvalinkCallBack::OnRemoteServiceStatusNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *handler)
{
    LOGD("onGetRemoteServiceStatus....");
    if (data == nullptr) {
        LOGE("RemoteServiceStatus is null");
        return;
    }
    const CorvalinkRemoteServiceStatus record = ReadRecord<CorvalinkRemoteServiceStatus>(data);
    // Zeroed first, as this record fills six fields. Brightness, screen number and the other
    // mirror fields stay 0 and say nothing about the device; OnMirrorControlStatusNotify supplies
    // those.
    RemoteServiceStatus status{};
    status.isMute = static_cast<int>(record.isMute);
    status.isCameraMute = static_cast<int>(record.isCameraMute);
    status.volume = static_cast<int>(record.volume);
    status.isSpeakerMute = static_cast<int>(record.isSpeakerMute);
    status.isChairman = static_cast<int>(record.isChairman);
    status.isBase = static_cast<int>(record.isBase);
    LOGI("status isMute=%d,isCameraMute=%d,volume=%d,isSpeakerMute=%d,isChairman=%d,isBase=%d", status.isMute,
         status.isCameraMute, status.volume, status.isSpeakerMute, status.isChairman, status.isBase);
    // No mask goes with this status, in contrast to StatusUpdate, where one field counts.
    handler->OnGetRemoteServiceStatusResult(&status);
}

// Events 7 to 12: one 32-bit result for one handler operation.
static void ResultEvent(const void *data, const char *entry, const char *valueLine, const char *nullLine,
                        IShareEventHandler *handler, void (IShareEventHandler::*op)(int))
{
    // The entry and null lines are printed through %s as plain text, while valueLine is itself the
    // format. It must hold exactly one %d, for the result.
    LOGD("%s", entry);
    if (data == nullptr) {
        LOGE("%s", nullLine);
        return;
    }
    // Read by copy through Value, so the block's alignment does not matter. The member pointer
    // below then selects the handler operation, which lets six events share one body.
    int result = Value(data);
    CB_LOG(CORVALINK_LOG_INFO, valueLine, result);
    (handler->*op)(result);
}

// Reports how a request went, not whether the microphone is muted now; that state comes through
// OnUpdateRemoteMicMute.
void CorvalinkCallBack::OnMicMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteMicMuteResult....", "mic mute result = %d", "SetRemoteMicMuteResult is null", h,
                &IShareEventHandler::OnSetRemoteMicMuteResult);
}

// The number is a result code and not the volume, which arrives through
// OnUpdateRemoteSpeakerVolume.
void CorvalinkCallBack::OnSpeakerVolumeResultNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteSpeakerVolumeResult...", "speaker volume result = %d",
                "SetRemoteSpeakerVolumeResult is null", h, &IShareEventHandler::OnSetRemoteSpeakerVolumeResult);
}

void CorvalinkCallBack::OnSpeakerMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteSpeakerMuteResult...", "speaker mute result = %d",
                "SetRemoteSpeakerMuteResult is null", h, &IShareEventHandler::OnSetRemoteSpeakerMuteResult);
}

void CorvalinkCallBack::OnCameraMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteCameraMuteResult...", "camera mute result = %d",
                "SetRemoteCameraMuteResult is null", h, &IShareEventHandler::OnSetRemoteCameraMuteResult);
}

// Leaving and ending the conference are separate events with separate handler operations, so the
// application can tell which of its requests was answered.
void CorvalinkCallBack::OnLeaveConferenceNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onLeaveConferenceResult...", "leave conference result = %d", "SetLeaveConferenceResult is null",
                h, &IShareEventHandler::OnSetLeaveConferenceResult);
}

void CorvalinkCallBack::OnEndConferenceNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onEndConferenceResult...", "end conference result = %d", "SetEndConferenceResult is null", h,
                &IShareEventHandler::OnSetEndConferenceResult);
}

// Events 13 to 17: one field of the status and the mask that names it.
static void StatusUpdate(const void *data, const char *entry, const char *valueLine, const char *nullLine, int mask,
                         int RemoteServiceStatus::*field, IShareEventHandler *handler)
{
    // The mask and the field pointer must name the same field, because the mask is all that tells
    // the handler which one counts. A volume of 35 arrives as status.volume 35 with mask 4; the
    // zeros in the other fields are not states of the device.
    LOGD("%s", entry);
    if (data == nullptr) {
        LOGE("%s", nullLine);
        return;
    }
    // Built afresh for each event: nothing is remembered from earlier updates, so the handler has
    // to merge the field into its own picture of the device.
    RemoteServiceStatus status{};
    status.*field = Value(data);
    CB_LOG(CORVALINK_LOG_INFO, valueLine, status.*field);
    handler->OnRemoteServiceStatusChangedNotify(&status, mask);
}

// The masks of these five events are single bits, 1, 2, 4, 8 and 16, so no two of them can be
// confused. A new field needs a bit of its own.
void CorvalinkCallBack::OnUpdateRemoteMicMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteMicMute...", "update micMute isMute1 = %d", "UpdateRemoteMicMute is null", 1,
                 &RemoteServiceStatus::isMute, h);
}

void CorvalinkCallBack::OnUpdateRemoteCameraMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteCameraMute...", "update cammeramute isCameraMute = %d",
                 "UpdateRemoteCameraMute is null", 2, &RemoteServiceStatus::isCameraMute, h);
}

// The value is the volume as the device reports it; it is neither scaled nor limited here.
void CorvalinkCallBack::OnUpdateRemoteSpeakerVolume(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteSpeakerVolume...", "update speaker volume volume = %d",
                 "UpdateRemoteSpeakerVolume is null", 4, &RemoteServiceStatus::volume, h);
}

void CorvalinkCallBack::OnUpdateRemoteSpeakerMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteSpeakerMute", "update speaker mute isSpeakerMute = %d",
                 "UpdateRemoteSpeakerMute is null", 8, &RemoteServiceStatus::isSpeakerMute, h);
}

// The last of the five single-field updates. The isBase field has none and arrives with the full
// status in OnRemoteServiceStatusNotify.
void CorvalinkCallBack::OnUpdateRemoteChairman(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteChariman Notify", "update remote chairman isChairMan = %d",
                 "UpdateRemoteChariman is null", 16, &RemoteServiceStatus::isChairman, h);
}

// Both states come in one record and go out in one call, so the handler sees a matching pair.
void CorvalinkCallBack::OnDevConfStateChanged(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    LOGD("OnDevConfSateNotify.....");
    if (data == nullptr) {
        LOGE("ConfState Notify is null");
        return;
    }
    const ConfAuxState record = ReadRecord<ConfAuxState>(data);
    LOGI("conf state is %d, aux stzate is %d", static_cast<int>(record.confState), static_cast<int>(record.auxState));
    // ConfSate and AuxState name no values, so the casts change the type and leave the numbers as
    // the library sent them.
    h->OnDevConfStateNotify(static_cast<ConfSate>(record.confState), static_cast<AuxState>(record.auxState));
}

// The event is logged and goes no further; the handler hears of changes through the single-field
// updates above.
void CorvalinkCallBack::OnRemoteServiceStatusChanged(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *)
{
    LOGI("OnRemoteServiceStatus changed Notify...");
}

// The first parameter is the status, the second the reason. Example: 3 and 31 arrive as
// SHARE_SERVER_STOP_CONNECT with CORVALINK_PLAY_BAD_NETWORK. Codes without a name pass through as
// numbers.
void CorvalinkCallBack::OnShareStatusChanged(uint32_t, uint32_t p1, uint32_t p2, const void *, IShareEventHandler *h)
{
    LOGD("OnShareStatus changed Notify...");
    LOGI("status = %d,reason = %d", static_cast<int>(p1), static_cast<int>(p2));
    h->OnShareStatusChangedNotify(static_cast<ShareAppServerStatus>(static_cast<int32_t>(p1)), Err(p2));
}

void CorvalinkCallBack::OnSdkLatestVersionNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    LOGD("GetSDKLatestVersion Notify");
    if (data == nullptr) {
        LOGE("GetSDKLatestVersion Notify is null");
        return;
    }
    // The block gives no length for the text, so Text ends it at the first zero byte or at its
    // general bound of 65536 bytes.
    h->OnGetSDKLatestVersionResult(Text(static_cast<const char *>(data)));
}

// These four have the same signature as the other events and an empty body: an event that lands
// here leaves no log line and does not reach the handler.
void CorvalinkCallBack::OnUnreachable1(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable2(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable3(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable4(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}

// The shape is handed on as a plain number, not as ShareMouseShape, so the application does its
// own mapping.
void CorvalinkCallBack::OnMouseShapeChanged(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnMouseShapeNotify... param [%u]", p1);
    h->OnMouseShapeNotify(static_cast<int>(p1));
}

// The number is passed on as it is instead of being reduced to true or false, so the handler can
// see more than two values.
void CorvalinkCallBack::OnMouseSupportChanged(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnMouseSupportNotify... param [%u]", p1);
    h->OnMouseSupportNotify(static_cast<int>(p1));
}

void CorvalinkCallBack::OnRemoteDeviceCapability(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("RemoteDeviceCapability Notify is null");
        return;
    }
    LOGI("OnRemoteDeviceCapabilityNotify... data");
    // The copy serves the log line below. The handler receives the event's block itself, not this
    // copy.
    const RemoteDeviceCapabilitys caps = ReadRecord<RemoteDeviceCapabilitys>(data);
    LOGI("remote dev cap:hasCam is %d, hasMic is %d, supportBYOM is %d, maxvolum is %d, transcode is %dBYOMSwitchStatus "
         "is %d, BYOMDriverStatus is %d, mirrorControlStatus[%d]",
         static_cast<int>(caps.camera), static_cast<int>(caps.microphone), static_cast<int>(caps.isSupportBYOM),
         static_cast<int>(caps.volume), static_cast<int>(caps.transcode), static_cast<int>(caps.byomSwitchStatus),
         static_cast<int>(caps.byomDriverStatus), static_cast<int>(caps.imageCtlStatus));
    // The library's own record, passed on unchanged.
    h->OnRemoteDeviceCapabilityNotify(static_cast<RemoteDeviceCapabilitys *>(const_cast<void *>(data)));
}

// Splits a comma-separated text into cast codes. Example: "123,456,78" gives 123 and 456, while 78
// has no comma after it and is left out.
void CorvalinkCallBack::OnNearbySearchNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("Nearby search is null.");
        return;
    }
    std::vector<RemoteDeviceInfo> list;
    std::string token;
    // Each ',' ends one code; text after the last ',' is not a code.
    for (char c : Text(static_cast<const char *>(data))) {
        // The comma is what stores a code, whether or not characters came before it, so two commas
        // in a row produce an entry with an empty code.
        if (c == ',') {
            RemoteDeviceInfo info;
            // The reserved texts of the entry stay empty, as the event carries codes alone.
            info.castCode = token;
            list.push_back(info);
            // Without this the next entry would begin with the code just stored.
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    // Called for an empty list too, so the application learns that a search found nothing. The
    // result is 0 whenever a block was there to read.
    h->OnNearBySearchResult(0, list);
}

}  // namespace vyra
}  // namespace device
