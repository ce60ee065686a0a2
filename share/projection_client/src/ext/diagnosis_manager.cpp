/*
 * The diagnosis manager: the application's local diagnosis requests go to the diagnostics
 * service, and its results (and the network-management service's log-upload results) come back
 * to the application as events 313, 314 and 315; the library's inspection items are registered
 * with it (diagnosis_items.cpp). One per process, set up at the library's
 * first start and kept until the process ends.
 *
 * Results arrive on the clients' own threads with records of fixed slots; every text is read
 * inside its slot, whether or not the sender ended it.
 */
#include <json/json.h>

#include <cstring>
#include <mutex>
#include <string>

#include "diagnosis_manager.h"
#include "projection_client_internal.h"
#include "vyra_httptrans.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_nms_client.h"

namespace {

constexpr uint32_t kDiagSlotLen = 1024u;
constexpr uint32_t kDiagTextLen = 512u;
constexpr uint32_t kDiagHeadLen = 16u;
constexpr uint32_t kVerifyCodeDetailLen = 577u;

std::mutex g_lock;
bool g_inited = false;

std::string Bounded(const uint8_t *p, size_t size)
{
    const char *text = reinterpret_cast<const char *>(p);
    return std::string(text, strnlen(text, size));
}

}  // namespace

uint32_t ProjectionClientDiagnosisInit(void)
{
    (void)vyra_http_init();
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_inited) {
        PC_LOGI("Diagnosis manager has been initialized.");
        return 1u;
    }
    const uint32_t items = DiagnosisItemsRegister();
    if (items != 0u) {
        return items;
    }
    const int ret = VyraOmDiagClientInit();
    if (ret != 0) {
        PC_LOGE("VyraOmDiagClientInit failed, ret[%u]", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    VyraOmDiagNotifyCallback(DiagnosisResultCallBack);
    (void)VyraOmNmsInit();
    VyraOmNmsNotifyCallback(ArdenhallNmsResultCallBack);
    g_inited = true;
    PC_LOGI("Diagnosis manager initialize succeed.");
    return 0u;
}

bool DiagnosisSerializeLocalResult(const LocalDiagResult *head, std::string *out)
{
    if (head == nullptr) {
        PC_LOGE("result is nullptr");
        return false;
    }
    /* The entries are those the data holds: a count beyond them is not read. */
    const uint32_t room = head->resultLen / kDiagSlotLen;
    const uint32_t count = head->count < room ? head->count : room;
    const uint8_t *entries = DIAG_LOCAL_RESULT_ENTRIES(head);
    Json::Value root(Json::objectValue);
    root["count"] = count;
    root["isFinal"] = head->isLast != 0u;
    Json::Value list(Json::arrayValue);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *slot = entries + static_cast<size_t>(i) * kDiagSlotLen;
        Json::Value item(Json::objectValue);
        item["name"] = Bounded(slot, kDiagTextLen);
        item["result"] = Bounded(slot + kDiagTextLen, kDiagTextLen);
        list.append(item);
    }
    root["list"] = list;
    *out = root.toStyledString();
    return true;
}

void DiagnosisResultCallBack(uint32_t type, uint32_t, uint32_t, const void *result)
{
    if (type == DIAG_CB_EVENT_5) {
        DiagnosisNetDiagResult(result);
        return;
    }
    if (type != DIAG_CB_LOCAL_RESULT) {
        return;
    }
    std::string text;
    if (!DiagnosisSerializeLocalResult(static_cast<const LocalDiagResult *>(result), &text)) {
        PC_LOGE("SerializeDiagnosisResult failed");
        return;
    }
    (void)ProjectionClientNotifyDiagnosisResult(text.c_str());
}

void ArdenhallNmsResultCallBack(uint32_t event, uint32_t value, uint32_t, void *data)
{
    if (event == NMS_EVENT_VERIFY_CODE) {
        LogUploadVerifyCodeResult rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.errCode = value;
        static_assert(sizeof(rec.user) + sizeof(rec.issuer) + sizeof(rec.notBefore) + sizeof(rec.notAfter) +
                              sizeof(rec.isOverDue) == kVerifyCodeDetailLen,
                      "the detail the result carries");
        static_assert(kVerifyCodeDetailLen <= NMS_VERIFY_CODE_DETAIL_LEN, "read inside the event's data");
        if (data != nullptr) {
            std::memcpy(rec.user, data, kVerifyCodeDetailLen);
        }
        (void)NotifyLogUploadVerifyCodeResult(&rec);
    } else if (event == NMS_EVENT_ARDENHALL_UPLOAD_LOG) {
        (void)NotifyLogUploadResult(value);
    }
}

uint32_t ProjectionClientDiagnosisStart(const uint8_t *params, uint32_t len)
{
    PC_LOGI("StartDiagnose in");
    if (params == nullptr || len < kDiagHeadLen) {
        PC_LOGE("data is nullptr");
        return 1u;
    }
    uint32_t diagType = 0;
    uint32_t dataLen = 0;
    std::memcpy(&diagType, params, sizeof(diagType));
    std::memcpy(&dataLen, params + 8, sizeof(dataLen));
    /* The text that follows the head is the parameter; its length is the head's, inside the
     * body. The head's fourth word is not read: the record the service takes has room for the
     * address of the text, which is set here. */
    if (dataLen > len - kDiagHeadLen) {
        PC_LOGE("data is nullptr");
        return 1u;
    }
    LocalDiagParam p;
    std::memset(&p, 0, sizeof(p));
    p.diagType = diagType;
    p.isAllowLocalStorage = params[4];
    p.returnInBatches = params[5];
    p.isExcludeFiltered = params[6];
    p.paramLen = dataLen;
    p.param = reinterpret_cast<const char *>(params + kDiagHeadLen);
    PC_LOGI("diagParam %u %d %d %u", diagType, static_cast<int>(params[4]), static_cast<int>(params[5]), dataLen);
    const uint32_t ret = static_cast<uint32_t>(VyraOmDiagLocalDiagnose(&p));
    PC_LOGI("StartDiagnose ret %u.", ret);
    return ret;
}

uint32_t ApplyArdenhallVerifyCode(const char *phoneNumber, uint8_t needTrustCert, uint8_t needUpdateCert)
{
    PC_LOGI("ApplyArdenhallVerifyCode in");
    if (phoneNumber == nullptr) {
        PC_LOGE("data is nullptr");
        return 1u;
    }
    const int ret = VyraOmNmsArdenhallVerifyCode(phoneNumber, needTrustCert != 0u ? 1u : 0u,
                                                 needUpdateCert != 0u ? 1u : 0u);
    PC_LOGI("ApplyArdenhallVerifyCode out ret %d", ret);
    return static_cast<uint32_t>(ret);
}

uint32_t StartArdenhallUploadLog(const char *phoneNumber, const char *verifyCode, const char *fileName)
{
    PC_LOGI("StartArdenhallUploadLog in");
    if (phoneNumber == nullptr || verifyCode == nullptr || fileName == nullptr) {
        PC_LOGE("data is nullptr");
        return 1u;
    }
    const int ret = VyraOmNmsArdenhallUploadLog(phoneNumber, verifyCode, fileName);
    PC_LOGI("StartArdenhallUploadLog out ret %d", ret);
    return static_cast<uint32_t>(ret);
}

uint32_t ProjectionClientDiagnosisStop(void)
{
    const uint32_t ret = static_cast<uint32_t>(VyraOmDiagStopLocalDiagnose());
    PC_LOGI("StopDiagnose ret %u.", ret);
    return ret;
}
