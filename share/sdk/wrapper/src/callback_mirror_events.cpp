// Events of the mirror and the PC's screens, snapshots, ultrasound, cast permissions, the tool
// bar, audio and encoder changes, and the results of uploads.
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

// The result comes in the first parameter and the view's size in the data block. Without a block
// the event is dropped, result included, because the handler takes both.
void CorvalinkCallBack::OnStartReverseShareNotify(uint32_t, uint32_t p1, uint32_t, const void *data,
                                                  IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnStartReverseShareingResult data is null.");
        return;
    }
    const CorvalinkMirrorViewSize record = ReadRecord<CorvalinkMirrorViewSize>(data);
    // Filled by position, so the order must stay that of ViewSize: width, then height.
    ViewSize size{record.width, record.height};
    LOGI("OnStartReverseShareingResult result : %d , w*h = %d*%d", static_cast<int>(p1), size.width, size.height);
    h->OnStartReverseShareingResult(static_cast<int>(p1), size);
}

// The result travels in the parameter itself. The data block is not read, so there is no null
// check.
void CorvalinkCallBack::OnStopReverseShareNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    h->OnStopReverseSharingResult(static_cast<int>(p1));
}

// The parameter is unsigned, but the handler takes a signed number: 0xFFFFFFFF arrives as -1.
void CorvalinkCallBack::OnMirrorControlAuthNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnMirrorControlAuthNotify: %d", static_cast<int>(p1));
    h->OnMirrorControlAuthResult(static_cast<int>(p1));
}

// Hands on the new state as a plain number without checking its range, so the handler has to cope
// with values it does not know.
void CorvalinkCallBack::OnMirrorStatusChangeNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnMirrorStatusChangeNotify: %d", static_cast<int>(p1));
    h->OnMirrorStatusChanged(static_cast<int>(p1));
}

// Translates the device's full mirror status into the SDK's record. The fields are copied one by
// one because the two records differ in layout.
void CorvalinkCallBack::OnMirrorControlStatusNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnMirrorControlStatusNotify data is null.");
        return;
    }
    const CorvalinkMirrorStatus record = ReadRecord<CorvalinkMirrorStatus>(data);
    // Starts from zero. This record supplies nothing for isSpeakerMute, isChairman and isBase, so
    // a 0 there means not reported rather than off.
    RemoteServiceStatus status{};
    // The device sends the camera state first and the microphone state second.
    status.isMute = record.micMute;
    status.isCameraMute = record.cameraMute;
    status.volume = record.volume;
    status.brightness = record.brightness;
    // Passed on as received, even when it is negative or larger than the number of pairs copied
    // below. It is therefore not a count of the filled entries in screenProperty.
    status.screenNum = record.screenNum;
    status.mirrorProjectScreen = record.mirrorProjectScreen;
    status.annotationState = record.annotationState;
    status.screenShotState = record.screenShotState;
    status.homePageState = record.homePageState;
    status.rollBackState = record.rollBackState;
    LOGI("Remote Device Status isMute=[%d],isCameraMute=[%d],Brightness=[%d],volume=[%d],         ScreenNum=[%d],"
         "mirrorProjectScreen=[%d],annotationState=[%d] homePageState=[%d] rollBackState=[%d]",
         status.isMute, status.isCameraMute, status.brightness, status.volume, status.screenNum,
         status.mirrorProjectScreen, status.annotationState, status.homePageState, status.rollBackState);
    // The record holds 32 pairs whatever the count says.
    size_t pairs = status.screenNum < 0 ? 0 : static_cast<size_t>(status.screenNum);
    // A negative count was turned into 0 before the cast, since as size_t it would become huge.
    // With 32 pairs in the record, -1 copies none, 5 copies 5 and 40 copies 32. The target has 128
    // entries, so the source sets the limit.
    pairs = pairs > CORVALINK_MIRROR_SCREEN_PAIRS ? CORVALINK_MIRROR_SCREEN_PAIRS : pairs;
    for (size_t i = 0; i < pairs; ++i) {
        status.screenProperty[i].index = record.screens[i].index;
        status.screenProperty[i].screenProperty = record.screens[i].property;
        LOGI("screenPropertye = [%d], [%d]", static_cast<int>(i), status.screenProperty[i].index);
        LOGI("screenPropertye = [%d], [%d]", static_cast<int>(i), status.screenProperty[i].screenProperty);
    }
    // The status lives on this function's stack. A handler that needs it after the call must copy
    // it.
    h->OnMirrorControlStatusResult(&status);
}

// The value goes to the handler as it came; no range is applied to it here.
void CorvalinkCallBack::OnMirrorBrightnessNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("brightness: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteBrightnessResult(static_cast<int>(p1));
}

// As with the brightness, one number in the first parameter is the whole message and the data
// block is ignored.
void CorvalinkCallBack::OnMirrorAnnotationNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("annotate: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteAnnotationResult(static_cast<int>(p1));
}

// This reports a single change, whereas OnMirrorControlStatusNotify delivers mirrorProjectScreen
// as part of the full status.
void CorvalinkCallBack::OnMirrorScreenSwitchNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("mirrorProjectScreen: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteScreenSwitchResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnScreenPlugNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnScreenPlugStatusChange, screen data is null.");
        return;
    }
    const CorvalinkScreenCaptureEntry e = ReadRecord<CorvalinkScreenCaptureEntry>(data);
    ShareAppScreenInfo info{};
    info.linkState = e.linkState;
    info.x = e.x;
    info.y = e.y;
    info.width = e.width;
    info.height = e.height;
    // Both enumerations have a fixed 32-bit base, so a number without a named enumerator is still
    // a valid value and reaches the handler unchanged.
    info.screenType = static_cast<ShareAppScreenType>(e.screenType);
    info.screenTypeChoise = static_cast<ShareAppScreenTypeChoice>(e.screenTypeChoise);
    // Any non-zero number counts as installed; the log line below still shows the raw number.
    info.screenInstalled = e.screenInstalled != 0;
    LOGI("OnScreenPlugStatusChange, screen type:%d, linkstate: %d, x: %d, y: %d, width: %dheight: %d, "
         "screenTypeChoice: %d, screenInstalled: %d.",
         e.screenType, info.linkState, info.x, info.y, info.width, info.height, e.screenTypeChoise, e.screenInstalled);
    h->OnScreenPlugStatusChange(info);
}

// The first parameter names the screen and the second gives the picture's length. Format and size
// come from the head of the block.
void CorvalinkCallBack::OnSnapshotNotify(uint32_t, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnSnapshotFinish, snapshot data is null.");
        return;
    }
    // The head, then the picture's bytes right behind it (param2 says how many).
    const CorvalinkSnapshotInfo block = ReadRecord<CorvalinkSnapshotInfo>(data);
    // The length is given twice, and both must agree before the handler is told it. With 1000 in
    // the head and 400 in the event, a handler trusting the head would read 600 bytes past what
    // the event announced.
    if (block.dataLen != p2) {
        LOGE("OnSnapshotFinish, picture length %u is not the event's %u.", block.dataLen, p2);
        return;
    }
    ShareAppSnapshot snapshot{};
    snapshot.screenType = static_cast<ShareAppScreenType>(static_cast<int32_t>(p1));
    snapshot.format = static_cast<ShareAppRawFormat>(static_cast<int32_t>(block.format));
    snapshot.width = block.width;
    snapshot.height = block.height;
    snapshot.dataLen = block.dataLen;
    // Points into the event's own block; the picture is not copied. The handler must take its own
    // copy if it needs the pixels after the call.
    snapshot.data = static_cast<const uint8_t *>(data) + sizeof(CorvalinkSnapshotInfo);
    LOGI("OnSnapshotFinish, screen type: %d, format: %d, width: %d, height: %d, dataLen: %d", static_cast<int>(p1),
         static_cast<int>(block.format), static_cast<int>(block.width), static_cast<int>(block.height),
         static_cast<int>(block.dataLen));
    h->OnSnapshotFinish(&snapshot);
}

// The scan status is passed on as a bare number with no translation, so the two values have to be
// equal. If the library renumbers its constant, the build stops here instead of the application
// misreading the status.
static_assert(SHARE_ULTRASOUND_NO_MICROPHONE == static_cast<int32_t>(CORVALINK_ULTRASOUND_NO_MICROPHONE),
              "the application's ultrasound status is the library's");

// The block is a 32-bit status followed directly by a text that ends in a zero byte. With status 2
// in bytes 0 to 3, the text is read from byte 4 on.
void CorvalinkCallBack::OnUltrasoundScanNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnUltrasoundScanResultNotify, data is null.");
        return;
    }
    // Word copies the status out instead of casting the pointer, as the block may be unaligned.
    h->OnUltrasoundScanResultNotify(Word(data, 0), Text(static_cast<const char *>(data) + sizeof(int32_t)));
}

void CorvalinkCallBack::OnCastAuthNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnCastAuthChangeNotify, data is null.");
        return;
    }
    const CorvalinkCastAuthReport r = ReadRecord<CorvalinkCastAuthReport>(data);
    // Filled by position: the two control types first, then the two authorization values. All four
    // are 32-bit numbers, so a swapped pair would compile without complaint.
    ShareAppCastAuthInfo info{r.mirrorControlType, r.projectionControlType, r.mirrorAuthValue, r.projectionAuthValue};
    h->OnCastAuthChangeNotify(info);
}

// The text is handed on as it stands; it is not parsed here, so the application has to interpret
// it.
void CorvalinkCallBack::OnMirrorToolBarNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnMirrorToolBarStatusChangeNotify, data is null.");
        return;
    }
    std::string text = Text(static_cast<const char *>(data));
    LOGI("OnMirrorToolBarStatusChangeNotify, data %s.", text.c_str());
    h->OnMirrorControlToolBarStatusNotify(text);
}

// Non-zero in the first parameter means that the device is available, and the block holds its
// name. An event without a name is dropped whatever the first parameter says.
void CorvalinkCallBack::OnAudioDeviceNotify(uint32_t, uint32_t p1, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnAudioDeviceChangedNotify, data is null");
        return;
    }
    std::string name = Text(static_cast<const char *>(data));
    LOGI("OnAudioDeviceChangedNotify, isAvailable %u, devName %s.", p1, name.c_str());
    h->OnAudioDeviceChangedNotify(p1 != 0u, name);
}

// Any non-zero value counts as available, so 1 and 2 look the same to the handler.
void CorvalinkCallBack::OnHardEncoderNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("Hard encoder isAvailable %u,", p1);
    h->OnHardEncoderChangedNotify(p1 != 0u);
}

// The number counts the failed tries so far, so the application can decide for itself when to give
// up or tell the user.
void CorvalinkCallBack::OnConnectionRetry(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnConnectionRetryNotify, failed tries %u", p1);
    h->OnConnectionRetryNotify(static_cast<int32_t>(p1));
}

// The arrival of the event is the whole message; neither parameters nor block are used.
void CorvalinkCallBack::OnDecodeFirstFrame(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnDecodeFirstFrameNotify");
    h->OnDecodeFirstFrameNotify();
}

// The result is read from the data block, not from the first parameter, so a null block leaves
// nothing to report.
void CorvalinkCallBack::OnLogUploadResult(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnArdenhallLogUploadResultNotify, data is null.");
        return;
    }
    LOGD("OnArdenhallLogUploadResultNotify, result=%d", Value(data));
    h->OnArdenhallLogUploadResult(Value(data));
}

// Same form as OnLogUploadResult, but for a diagnosis file, with its own handler call so that the
// application can tell the two uploads apart.
void CorvalinkCallBack::OnDiagnosisFileUploadNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnDiagnosisFileUploadResultNotify, data is null.");
        return;
    }
    LOGD("OnDiagnosisFileUploadResultNotify, result=%d", Value(data));
    h->OnDiagnosisFileUploadResult(Value(data));
}

// Here the result is in the first parameter, unlike the two upload results above, so the event is
// delivered even without a block.
void CorvalinkCallBack::OnUploadCertfileNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnUploadCertfileResult: %u", p1);
    h->OnUploadCertfileResult(static_cast<int32_t>(p1));
}

// The number is not interpreted here; the handler receives it as a signed 32-bit value.
void CorvalinkCallBack::OnScreenChange(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnScreenChangeNotify %u", p1);
    h->OnScreenChangeNotify(static_cast<int32_t>(p1));
}

}  // namespace vyra
}  // namespace device
