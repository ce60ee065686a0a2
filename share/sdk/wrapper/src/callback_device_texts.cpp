// The room device's JSON texts (cast-client pages, diagnosis pages, verify-code answers), read
// through the one device-JSON reader: a hostile text is refused like a broken one.
#include "corvalink_callback.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <new>

#include "callback_common.h"
#include "corvalink_device_json.h"
#include "corvalink_projection_records.h"

namespace device {
namespace vyra {

using namespace callback;

namespace {

// Device texts go through the one reader of device JSON: depth-limited, strict, never throwing.
std::unique_ptr<Json::Value> ParseJson(const char *text, size_t len)
{
    // The tree is built on the heap so that a null pointer can stand for a refused text; each
    // caller tests for null before touching the root.
    auto root = std::make_unique<Json::Value>();
    corvalink::DeviceJsonStatus status = corvalink::DeviceJsonParseObject(text, len, root.get());
    if (status != corvalink::DeviceJsonStatus::kOk) {
        // The log gets the name of the reader's status, not the device's text.
        LOGE("device json refused: %s", corvalink::DeviceJsonStatusName(status));
        return nullptr;
    }
    return root;
}

// The read must succeed and the value must be true. A member that the reader cannot deliver as a
// boolean therefore counts as false, without an error to the caller.
bool IsTrue(const Json::Value &object, const char *name)
{
    bool value = false;
    return corvalink::DeviceJsonGetBool(object, name, &value) && value;
}

// The reader's verdict is dropped on purpose: this serves optional texts, where a failed read must
// not stop the event.
std::string StringMember(const Json::Value &object, const char *name)
{
    std::string value;
    (void)corvalink::DeviceJsonGetString(object, name, &value);
    return value;
}

}  // namespace

// Adds one page to the list kept in castClients_ and hands out a copy once the last page is in.
// Example: a page with status 0 and two clients returns false; the next with status 1 and one
// client returns true with three clients. The page after that starts a new list.
bool CorvalinkCallBack::TakeCastClientPage(const char *text, size_t len, std::vector<ShareAppCastClientInfo> &complete)
{
    std::unique_ptr<Json::Value> root = ParseJson(text, len);
    // The text is parsed before the lock is taken, so a long page does not hold up another thread.
    // From here to the return the lock covers both castClients_ and castComplete_, which must
    // change together.
    std::lock_guard<std::mutex> guard(castLock_);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
    } else {
        // Here castComplete_ still tells how the previous page ended. The test must come before
        // the new status is stored, or a single-page list would not clear the one before it.
        if (castComplete_) {
            LOGI("clear list");
            castClients_.clear();
        }
        const Json::Value &root_ = *root;
        int64_t status = 0;
        // The count has to be present, but its value is not compared with the number of clients.
        if (corvalink::DeviceJsonMember(root_, "count") == nullptr ||
            !corvalink::DeviceJsonGetInt64(root_, "status", &status)) {
            LOGE("missing count or status");
        } else {
            // Status 1 closes the list, any other value keeps it open for more pages. It is stored
            // before the clients are looked at, so a closing page without a usable array still
            // ends the list.
            castComplete_ = (status == 1);
            const Json::Value *clients = corvalink::DeviceJsonMember(root_, "clients");
            if (clients == nullptr || !clients->isArray()) {
                LOGE("clients member invalid");
            } else {
                for (const Json::Value &c : *clients) {
                    ShareAppCastClientInfo info;
                    std::string name;
                    int32_t type = 0;
                    int32_t auth = 0;
                    int32_t service = 0;
                    // All five members are required. An entry that lacks one is skipped alone, and
                    // the others on the page are kept.
                    if (!c.isObject() || !corvalink::DeviceJsonGetUInt32(c, "clientID", &info.clientID) ||
                        !corvalink::DeviceJsonGetString(c, "clientName", &name) ||
                        !corvalink::DeviceJsonGetInt32(c, "clientType", &type) ||
                        !corvalink::DeviceJsonGetInt32(c, "castAuthValue", &auth) ||
                        !corvalink::DeviceJsonGetInt32(c, "serviceStatus", &service)) {
                        LOGE("client info invalid");
                        continue;
                    }
                    // The name goes through a 256-byte buffer: what fits is kept.
                    if (name.size() > 255u) {
                        LOGE("strcpy_s failed");
                        // A name of 300 bytes keeps its first 255, the limit that
                        // ShareAppCastClientInfo promises to the application.
                        name.resize(255u);
                    }
                    // Text stops at the first zero byte, so a name with a zero inside is cut
                    // there, as it would be in a C string.
                    info.clientName = Text(name.c_str(), name.size());
                    info.clientType = type;
                    info.castAuthValue = auth;
                    info.serviceStatus = service;
                    castClients_.push_back(info);
                }
            }
        }
    }
    if (castComplete_) {
        LOGE("g_clientList size %d", static_cast<int>(castClients_.size()));
        // The caller gets a copy, so it can use the list after the lock is gone while new pages
        // change castClients_.
        complete = castClients_;
        return true;
    }
    return false;
}

// The text's length comes in the first parameter here, while the two other JSON events of this
// file take it from the second. The handler is called after TakeCastClientPage has released
// castLock_, so a slow handler does not block the next page.
void CorvalinkCallBack::OnCastClientListNotify(uint32_t, uint32_t p1, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnCastClientAuthListChangeNotify, data is null.");
        return;
    }
    std::vector<ShareAppCastClientInfo> complete;
    if (TakeCastClientPage(static_cast<const char *>(data), p1, complete)) {
        h->OnCastClientAuthListChangeNotify(complete);
    }
}

// Apart from a null block, each event reaches the handler: a text that fails a check is reported
// as an empty list that is not final.
void CorvalinkCallBack::OnDiagnosisResult(uint32_t, uint32_t, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnDiagnosisResultNotify, data is null.");
        return;
    }
    ShareDiagResult result{};
    result.isFinal = false;
    std::unique_ptr<Json::Value> root = ParseJson(static_cast<const char *>(data), p2);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
    } else if (corvalink::DeviceJsonMember(*root, "count") == nullptr ||
               corvalink::DeviceJsonMember(*root, "isFinal") == nullptr) {
        LOGE("missing count or isFinal");
    } else {
        const Json::Value *list = corvalink::DeviceJsonMember(*root, "list");
        uint32_t count = 0u;
        if (!corvalink::DeviceJsonGetUInt32(*root, "count", &count)) {
            LOGE("count member invalid");
        } else if (list == nullptr || !list->isArray()) {
            // The announced count must match the array, or the whole page is dropped. Example:
            // count 3 with two items gives the handler an empty list.
            LOGE("resultList member invalid");
        } else if (list->size() != count) {
            LOGE("countValue %u is not equle to listSize %u", count, static_cast<unsigned>(list->size()));
        } else {
            // Read after the checks have passed, so a page refused above cannot end the diagnosis.
            result.isFinal = IsTrue(*root, "isFinal");
            for (const Json::Value &item : *list) {
                ShareDiagItem entry;
                if (!item.isObject() || !corvalink::DeviceJsonGetString(item, "name", &entry.name) ||
                    !corvalink::DeviceJsonGetString(item, "result", &entry.result)) {
                    // Items are checked after the count, so the delivered list can be shorter than
                    // the count the device sent.
                    LOGE("resultItem info invalid");
                    continue;
                }
                result.list.push_back(entry);
            }
        }
    }
    h->OnDiagnosisResultNotify(result);
}

// Unlike OnDiagnosisResult, a broken text or a missing errCode ends here and the handler is not
// called, since there is no result to report.
void CorvalinkCallBack::OnVerifyCodeResult(uint32_t, uint32_t, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnArdenhallLogUploadVerifyCodeResultNotify, data is null.");
        return;
    }
    std::unique_ptr<Json::Value> root = ParseJson(static_cast<const char *>(data), p2);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
        return;
    }
    // Value-initialized, so without a certificate object the handler sees empty texts and
    // isOverDue false.
    ShareVerifyCodeResult result{};
    int32_t errCode = 0;
    if (!corvalink::DeviceJsonGetInt32(*root, "errCode", &errCode)) {
        LOGE("missing count or status");
        return;
    }
    result.errCode = errCode;
    const Json::Value *certMember = corvalink::DeviceJsonMember(*root, "expiredCertInfo");
    // The certificate is optional. When it is absent or not an object, the error code is still
    // delivered.
    if (certMember != nullptr && certMember->isObject()) {
        const Json::Value &cert = *certMember;
        result.expiredCertInfo.user = StringMember(cert, "user");
        result.expiredCertInfo.issuer = StringMember(cert, "issuer");
        result.expiredCertInfo.notBefore = StringMember(cert, "notBefore");
        result.expiredCertInfo.notAfter = StringMember(cert, "notAfter");
        result.expiredCertInfo.isOverDue = IsTrue(cert, "isOverDue");
    }
    LOGD("OnArdenhallLogUploadVerifyCodeResultNotify, result=%d", result.errCode);
    h->OnArdenhallLogUploadVerifyCodeResult(result);
}

}  // namespace vyra
}  // namespace device
