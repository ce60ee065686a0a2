// The mirror of the device's screen, the PC's screens, ultrasound, cast permissions, diagnosis and
// certificate updates.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "controller_common.h"
#include "corvalink_adapt.h"
#include "corvalink_callback.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "tls_trust.h"
#include "windows_share_service_controller.h"

namespace device {
namespace vyra {

using namespace controller;

int ShareServiceController::StartReverseShareing()
{
    return Raw("StartReverseShareing", CorvalinkStartReverseShareingAdapt);
}

int ShareServiceController::StopReverseShareing()
{
    return Raw("StopReverseShareing", CorvalinkStopReverseShareingAdapt);
}

int ShareServiceController::BindRender(uintptr_t window)
{
    LOGI("BindRender %lx", static_cast<unsigned long>(window));
    return CORVALINK_SUCCESS;
}

int ShareServiceController::UnBindRender(uintptr_t window)
{
    LOGI("UnBindRender %lx", static_cast<unsigned long>(window));
    return CORVALINK_SUCCESS;
}

int ShareServiceController::MirrorSwitchScreen(int screen)
{
    LOGI("MirrorSwitchScreen start %d", screen);
    return static_cast<int>(CorvalinkMirrorSwitchScreenAdapt(static_cast<uint32_t>(screen)));
}

int ShareServiceController::MirrorRollback()
{
    return Raw("MirrorRollback start ", CorvalinkMirrorRollbackAdapt);
}

int ShareServiceController::MirrorBackHomePage()
{
    return Raw("MirrorBackHomePage start ", CorvalinkMirrorBackHomePageAdapt);
}

int ShareServiceController::CorvalinkMirrorTouchSwitch(bool on)
{
    LOGI("CorvalinkMirrorTouchSwitch %d ", on ? 1 : 0);
    return CORVALINK_SUCCESS;
}

int ShareServiceController::OpenCorvalinkMirrorAnnotation()
{
    return Raw("OpenCorvalinkMirrorAnnotation", CorvalinkMirrorAnnotationAdapt);
}

int ShareServiceController::SetRemoteBrightness(int brightness)
{
    LOGI("SetRemoteBrightness %d ", brightness);
    return static_cast<int>(CorvalinkSetRemoteBrightnessAdapt(static_cast<uint32_t>(brightness)));
}

int ShareServiceController::QueryCorvalinkByomStatus()
{
    uint32_t status = 0u;
    uint32_t ret = CorvalinkGetByomStatusAdapt(&status);
    LOGI("QueryCorvalinkByomStatus: status = %d; ret = %d", static_cast<int>(status), static_cast<int>(ret));
    return static_cast<int>(status);
}

int ShareServiceController::GetNetworkMode()
{
    return Raw("GetNetworkMode called", CorvalinkGetNetworkModeAdapt);
}

bool ShareServiceController::GetScreenInfo(std::vector<ShareAppScreenInfo> &list)
{
    LOGI("GetScreenInfo");
    list.clear();
    CorvalinkScreenCaptureInfo info;
    memset(&info, 0, sizeof(info));
    if (CorvalinkGetScreenCaptureInfoAdapt(&info) != 0u) {
        LOGE("Get Screen info error");
        return false;
    }
    LOGI("GetScreenInfo succeed, screen count: %d", static_cast<int>(info.count));
    // The record holds three screens whatever its count says.
    uint32_t count = info.count > CORVALINK_CAPTURE_SCREENS ? CORVALINK_CAPTURE_SCREENS : info.count;
    for (uint32_t i = 0; i < count; ++i) {
        const CorvalinkScreenCaptureEntry &e = info.screens[i];
        LOGI("screen linkState: %d, x: %d, y: %d, :width: %d,height: %d, screenType: %d, screenTypeChoise: %d, "
             "screenInstalled:%d.",
             e.linkState, e.x, e.y, e.width, e.height, e.screenType, e.screenTypeChoise, e.screenInstalled);
        ShareAppScreenInfo out{};
        out.linkState = e.linkState;
        out.x = e.x;
        out.y = e.y;
        out.width = e.width;
        out.height = e.height;
        out.screenType = static_cast<ShareAppScreenType>(e.screenType);
        out.screenTypeChoise = static_cast<ShareAppScreenTypeChoice>(e.screenTypeChoise);
        out.screenInstalled = e.screenInstalled != 0;
        list.push_back(out);
    }
    return true;
}

bool ShareServiceController::GetScreenThumnail(ShareAppScreenType type, ShareAppRawFormat format, uint32_t width,
                                               uint32_t height)
{
    LOGI("GetScreenThumnail, screen type: %d, format:%d, target width: %d, height: %d", static_cast<int>(type),
         static_cast<int>(format), static_cast<int>(width), static_cast<int>(height));
    if (static_cast<int>(type) >= kScreenTypeLimit) {
        LOGE("screen type is invalid");
        return false;
    }
    if (static_cast<int>(format) >= kRawFormatLimit) {
        LOGE("snapshot format is invalid");
        return false;
    }
    if (width > kThumbWidthMax || height > kThumbHeightMax) {
        LOGE("snapshot target size is invalid");
        return false;
    }
    if (CorvalinkSnapshotScreenAdapt(static_cast<uint32_t>(type), static_cast<uint32_t>(format), width, height) != 0u) {
        LOGE("Get screen thumnail error, screen type: %d", static_cast<int>(type));
        return false;
    }
    return true;
}

int ShareServiceController::StartUltrasoundScan()
{
    return Raw("StartUltrasoundScan called", CorvalinkStartUltrasoundScanAdapt);
}

int ShareServiceController::StopUltrasoundScan()
{
    return Raw("StopUltrasoundScan called", CorvalinkStopUltrasoundScanAdapt);
}

int ShareServiceController::IsSupportUltrasoundScan()
{
    return Raw("IsSupportUltrasoundScan called", CorvalinkIsSupportUltrasoundScanAdapt);
}

int ShareServiceController::SetCastAuth(uint32_t clientId, int actionType, int value)
{
    LOGI("SetCastAuth called %u, %d, %d", clientId, actionType, value);
    return static_cast<int>(
        CorvalinkSetCastAuthAdapt(clientId, static_cast<uint32_t>(actionType), static_cast<uint32_t>(value)));
}

int ShareServiceController::GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &list)
{
    LOGI("GetCastClientAuthList called");
    list = WindowsCorvalinkCallBack::Instance()->CastClients();
    if (list.empty()) {
        return static_cast<int>(CorvalinkGetCastClientAuthListAdapt());
    }
    LOGE("get client list succeed, size %u", static_cast<unsigned>(list.size()));
    return static_cast<int>(list.size());
}

int ShareServiceController::CancelHandleCheckTlsFailed()
{
    TlsTrust::Instance().Decline();
    return Raw("CancelHandleCheckTlsFailed call", CorvalinkCancelHandleCheckTlsFailedAdapt);
}

int ShareServiceController::ApplyArdenhallVerifyCode(const std::string &code, bool first, bool second)
{
    LOGI("ApplyArdenhallVerifyCode");
    // The library takes the phone number's text by its address.
    return static_cast<int>(
        CorvalinkApplyArdenhallVerifyCodeAdapt(reinterpret_cast<uintptr_t>(code.c_str()), first ? 1u : 0u, second ? 1u : 0u));
}

int ShareServiceController::StartArdenhallUploadLog(const std::string &a, const std::string &b, const std::string &c)
{
    LOGI("StartArdenhallUploadLog called");
    auto text = [](const std::string &s) { return reinterpret_cast<uintptr_t>(s.c_str()); };
    return static_cast<int>(CorvalinkStartArdenhallUploadLogAdapt(text(a), text(b), text(c)));
}

int ShareServiceController::StartDiagnosis(ShareDiagParam &param)
{
    LOGI("StartDiagnosis %u, %d, %d", param.diagType, param.isAllowLocalStorage, param.returnInBatches);
    // One block: the library's head, then the text with its zero right behind it (the block is
    // copied onto the bus, so the text travels inside it rather than behind a pointer).
    size_t textSize = param.param.size() + 1;
    size_t total = sizeof(CorvalinkDiagnosisHead) + textSize;
    auto *block = static_cast<uint8_t *>(calloc(1, total));
    if (block == nullptr) {
        LOGE("new transParam failed");
        return CORVALINK_LENGTH_ERROR;
    }
    auto *head = reinterpret_cast<CorvalinkDiagnosisHead *>(block);
    head->first = param.diagType;
    head->second = static_cast<uint32_t>(param.isAllowLocalStorage) | (static_cast<uint32_t>(param.returnInBatches) << 8) |
                   (static_cast<uint32_t>(param.diagOption) << 16);
    head->dataLen = static_cast<uint32_t>(textSize);
    memcpy(block + sizeof(CorvalinkDiagnosisHead), param.param.c_str(), textSize);
    uint32_t ret = CorvalinkStartDiagnosisAdapt(head);
    free(block);
    return static_cast<int>(ret);
}

int ShareServiceController::StopDiagnosis()
{
    return Raw("StopDiagnosis", CorvalinkStopDiagnosisAdapt);
}

int ShareServiceController::StartDiagnosisFileTransfer(const std::string &path)
{
    LOGI("StartDiagnosisFileTransfer called");
    if (path.empty()) {
        LOGE("file path is empty");
        return CORVALINK_ARG_MISSING;
    }
    uint32_t ret = CorvalinkStartDiagnosisFileTransferAdapt(path.c_str());
    if (ret != 0u) {
        LOGE("StartDiagnosisFileTransfer failed, result: %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    LOGI("StartDiagnosisFileTransfer succeed");
    return CORVALINK_SUCCESS;
}

int ShareServiceController::UpdateCertificate()
{
    LOGI("UpdateCertificate called");
    uint32_t ret = CorvalinkUpdateCertificateAdapt();
    if (ret != 0u) {
        LOGE("UpdateCertificate failed, result: %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    LOGI("UpdateCertificate succeed");
    return CORVALINK_SUCCESS;
}

}  // namespace vyra
}  // namespace device
