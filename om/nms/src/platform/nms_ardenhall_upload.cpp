// The verified log upload to the device-management platform: a fault report returns where to
// put the file and a token, the file goes up as the raw body, and an event-status report after
// every completion closes the case and may name a CA archive to download. Each request carries
// its own context from the report to the status; its secrets are wiped when it ends.
#include "nms_ardenhall_upload.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <new>
#include <string>

#include "nms_https.h"
#include "nms_internal.h"
#include "nms_verify_code.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_nms_client.h"

namespace {

struct IdMgrContext {
    std::string phone;
    std::string verifyCode;
    std::string fileName;
    std::string uploadUrl;
    std::string authToken;
    std::string sn;
    std::string host;
    ~IdMgrContext()
    {
        for (std::string *s : {&verifyCode, &authToken}) {
            if (!s->empty()) {
                explicit_bzero(&(*s)[0], s->size());
            }
        }
    }
};

void Broadcast(uint32_t code)
{
    (void)OmNmsRestBroadcast(NMS_EVENT_ARDENHALL_UPLOAD_LOG, &code, sizeof(code));
}

const char *ReportType() { return NmsGetRestType() == 1 ? "CORVALINK_REPORT" : "KIT_REPORT"; }

void AddHeader(HttpHeaderEntry *list, uint32_t *n, const char *name, const std::string &value)
{
    HttpHeaderEntry &h = list[(*n)++];
    std::memset(&h, 0, sizeof(h));
    (void)NmsSafeFormat(h.name, sizeof(h.name), "%s", name);
    (void)NmsSafeFormat(h.value, sizeof(h.value), "%s", value.c_str());
}

bool ServerHost(std::string *host)
{
    if (!NmsReadConfigText("Login.Ardenhall.Server.url", host) || host->empty() || host->size() > 256u ||
        host->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) {
        NMS_LOG(NMS_LOG_ERROR, "get server info failed");
        return false;
    }
    return true;
}

// One synchronous POST of the fault or status report; the body of the answer and its status.
uint32_t Post(const std::string &url, const std::string &body, HttpHeaderEntry *headers, uint32_t n, uint32_t *status,
              std::string *answer)
{
    HttpSendParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    OmRestFillSendTls(&param, &tls, OmNmsRestGetTlsVerifyMode(), true);
    param.url = url.c_str();
    param.method = HTTPTRANS_METHOD_POST;
    param.body = body.c_str();
    param.body_len = static_cast<uint32_t>(body.size());
    param.headers = headers;
    param.header_count = n;
    const uint32_t ret = OmRestHttpSynSend(&param);
    explicit_bzero(&tls, sizeof(tls));
    *status = param.status;
    if (param.recv_body != nullptr) {
        answer->assign(param.recv_body);
        explicit_bzero(param.recv_body, std::strlen(param.recv_body));
    }
    std::free(param.recv_body);
    std::free(param.rsp_headers);
    return ret;
}

std::string ErrorCode(const cJSON *root)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "error_code");
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

// An upload or download link of the platform's answer: https, no spaces or control characters.
bool HttpsUrl(const std::string &url)
{
    if (url.compare(0, 8, "https://") != 0 || url.size() == 8u) {
        return false;
    }
    for (unsigned char c : url) {
        if (c <= 0x20u || c == 0x7Fu) {
            return false;
        }
    }
    return true;
}

uint32_t ParseUploadLogInfo(const std::string &body, IdMgrContext *ctx)
{
    uint32_t event = 0u;
    const uint32_t ret = NmsParseIdMgrAnswer(body.c_str(), &ctx->uploadUrl, &ctx->authToken, &event);
    if (event != 0u) {
        Broadcast(event);
    }
    if (ret == 0u) {
        ctx->sn = NmsReportSerial(false);
    }
    return ret;
}

void CheckEventStates(IdMgrContext *ctx)
{
    HttpHeaderEntry headers[4];
    uint32_t n = 0u;
    char access[256] = {};
    if (NmsSafeFormat(access, sizeof(access), "%s:%s", ctx->sn.c_str(), ctx->authToken.c_str()) < 0) {
        NMS_LOG(NMS_LOG_ERROR, "snprintf_s err, %d", -1);
    }
    AddHeader(headers, &n, "X-Request-ID", "");
    AddHeader(headers, &n, "Accept-Language", "en-US");
    AddHeader(headers, &n, "Content-Type", "application/json");
    AddHeader(headers, &n, "X-Access-Token", access);
    explicit_bzero(access, sizeof(access));
    char url[256] = {};
    if (NmsSafeFormat(url, sizeof(url), "https://%s:%u/v1/cts/device/hardterm/event/status", ctx->host.c_str(), 443u) <
        0) {
        NMS_LOG(NMS_LOG_ERROR, "url is empty");
        explicit_bzero(headers, sizeof(headers));
        return;
    }
    cJSON *root = cJSON_CreateObject();
    (void)cJSON_AddStringToObject(root, "sn", ctx->sn.c_str());
    (void)cJSON_AddStringToObject(root, "eventType", ReportType());
    (void)cJSON_AddStringToObject(root, "status", "0");
    (void)cJSON_AddStringToObject(root, "desc", "upload end");
    char *text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    const std::string body = text != nullptr ? text : "";
    cJSON_free(text);
    NMS_LOG(NMS_LOG_INFO, "CheckEventStates, body = %s", body.c_str());
    uint32_t status = 0u;
    std::string answer;
    const uint32_t ret = Post(url, body, headers, n, &status, &answer);
    explicit_bzero(headers, sizeof(headers));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend fail, error: %u", ret);
        NMS_LOG(NMS_LOG_ERROR, "RestIdMgrCheckEventStates fail, error: %u", ret);
        return;
    }
    (void)RestIdMgrParseEventStates(answer.c_str());
}

void UploadCallback(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *userData)
{
    auto *ctx = static_cast<IdMgrContext *>(userData);
    if (rsp != nullptr) {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u], StatusCode[%u]", handle, result, rsp->status);
    } else {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u]", handle, result);
    }
    (void)HTTPAPI_ReleaseHandle(handle);
    if ((result == 0u || result == 200u) && rsp != nullptr && rsp->status == 200u) {
        Broadcast(0u);
        NMS_LOG(NMS_LOG_INFO, "upload log to Ardenhall server succeed");
    } else {
        Broadcast(1u);
        NMS_LOG(NMS_LOG_ERROR, "upload log to Ardenhall server failed");
        if (rsp != nullptr && rsp->body != nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "body[%.512s]", rsp->body);
        }
    }
    CheckEventStates(ctx);
    delete ctx;
}

uint32_t UploadFile(IdMgrContext *ctx)
{
    NMS_LOG(NMS_LOG_INFO, "filePath = [%s], tokenLen = [%zu]", ctx->fileName.c_str(), ctx->authToken.size());
    // The platform decides where the file goes: only to an https address.
    if (!HttpsUrl(ctx->uploadUrl)) {
        NMS_LOG(NMS_LOG_ERROR, "RestIdMgrDoUpload fail, error: %u", 1u);
        return 1u;
    }
    HttpHeaderEntry headers[2];
    uint32_t n = 0u;
    AddHeader(headers, &n, "Content-Type", "text/plain");
    AddHeader(headers, &n, "X-Auth-Token", ctx->verifyCode);
    HttpSendParam send;
    std::memset(&send, 0, sizeof(send));
    HttpTlsParam tls;
    OmRestFillSendTls(&send, &tls, OmNmsRestGetTlsVerifyMode(), true);
    HttpUploadParam param;
    std::memset(&param, 0, sizeof(param));
    param.url = ctx->uploadUrl.c_str();
    param.tls = send.tls;
    param.ciphers = send.ciphers;
    param.timeout1 = 60u;
    param.timeout2 = 1800u;
    param.local_file = ctx->fileName.c_str();
    param.callback = UploadCallback;
    param.user_data = ctx;
    param.upload_mode = HTTPTRANS_UPLOAD_RAW;
    param.headers = headers;
    param.header_count = n;
    HttpHandle handle = 0u;
    const uint32_t ret = vyra_http_upload_file(&param, &handle);
    explicit_bzero(headers, sizeof(headers));
    explicit_bzero(&tls, sizeof(tls));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend fail, error: %u", ret);
        NMS_LOG(NMS_LOG_ERROR, "RestIdMgrDoUpload fail, error: %u", ret);
        return 1u;
    }
    return 0u;
}

// 0 with the upload started (ctx then belongs to it); else the result, the event sent.
uint32_t RestIdMgrReportFault(IdMgrContext *ctx)
{
    NMS_LOG(NMS_LOG_INFO, "devInfo: %s", "{}");
    const std::string sn = NmsReportSerial(false);
    if (sn.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "sn is empty");
        Broadcast(1u);
        return 3u;
    }
    const char *base = GetFileBaseName(ctx->fileName.c_str());
    if (std::strlen(base) > 255u) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s err:%u", 1u);
        return 1u;
    }
    cJSON *root = cJSON_CreateObject();
    (void)cJSON_AddStringToObject(root, "sn", sn.c_str());
    (void)cJSON_AddStringToObject(root, "type", ReportType());
    (void)cJSON_AddStringToObject(root, "phoneNumber", ctx->phone.c_str());
    (void)cJSON_AddStringToObject(root, "file_name", base);
    (void)cJSON_AddItemToObject(root, "deviceInfo", cJSON_CreateObject());
    char *text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    const std::string body = text != nullptr ? text : "";
    cJSON_free(text);
    if (body.empty() || body.size() > 1023u) {
        Broadcast(1u);
        return 1u;
    }
    if (!ServerHost(&ctx->host)) {
        NMS_LOG(NMS_LOG_ERROR, "get config fail!");
        Broadcast(1u);
        return 3u;
    }
    char url[256] = {};
    if (NmsSafeFormat(url, sizeof(url), "https://%s:%u/v1/cts/device/hardterm/inactivefaultreport", ctx->host.c_str(),
                      443u) < 0) {
        Broadcast(1u);
        return 3u;
    }
    NMS_LOG(NMS_LOG_INFO, "requestUrl len: %zu", std::strlen(url));
    HttpHeaderEntry headers[4];
    uint32_t n = 0u;
    AddHeader(headers, &n, "X-Request-ID", "");
    AddHeader(headers, &n, "Accept-Language", "en-US");
    AddHeader(headers, &n, "Content-Type", "application/json");
    AddHeader(headers, &n, "X-Auth-Token", ctx->verifyCode);
    uint32_t status = 0u;
    std::string answer;
    const uint32_t ret = Post(url, body, headers, n, &status, &answer);
    explicit_bzero(headers, sizeof(headers));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend fail, error: %u", ret);
        Broadcast(1u);
        return 1u;
    }
    if (status != 200u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestExtractSyncResponse fail, error:%u, resp_code:%u", ret, status);
        Broadcast(1u);
        return 1u;
    }
    const uint32_t pret = ParseUploadLogInfo(answer, ctx);
    if (!answer.empty()) {
        explicit_bzero(&answer[0], answer.size());
    }
    if (pret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "ParseUploadLogInfo error");
        return 1u;
    }
    if (UploadFile(ctx) != 0u) {
        Broadcast(1u);
        return 1u;
    }
    return 0u;
}

}  // namespace

uint32_t NmsParseIdMgrAnswer(const char *body, std::string *uploadUrl, std::string *authToken, uint32_t *event)
{
    *event = 0u;
    cJSON *root = body != nullptr ? cJSON_Parse(body) : nullptr;
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "cJSON_Parse failed");
        return 8u;
    }
    uint32_t ret = 0u;
    const cJSON *url = cJSON_GetObjectItemCaseSensitive(root, "uploadUrl");
    const cJSON *token = cJSON_GetObjectItemCaseSensitive(root, "authToken");
    if (cJSON_IsString(url) && url->valuestring != nullptr) {
        if (std::strlen(url->valuestring) > 511u) {
            NMS_LOG(NMS_LOG_ERROR, "strcpy_s uploadUrl failed");
            ret = 1u;
        } else {
            *uploadUrl = url->valuestring;
        }
    }
    if (ret == 0u && cJSON_IsString(token) && token->valuestring != nullptr) {
        if (std::strlen(token->valuestring) > 127u) {
            NMS_LOG(NMS_LOG_ERROR, "strcpy_s password authToken");
            ret = 1u;
        } else {
            *authToken = token->valuestring;
        }
    }
    if (ret == 0u) {
        const std::string code = ErrorCode(root);
        *event = code.find("000002006") != std::string::npos   ? 2u
                 : code.find("000002007") != std::string::npos ? 3u
                 : code.find("000002008") != std::string::npos ? 4u
                                                                : 0u;
        ret = *event != 0u ? 1u : 0u;
    }
    cJSON_Delete(root);
    return ret;
}

const char *GetFileBaseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *back = std::strrchr(path, '\\');
    const char *at = slash > back ? slash : back;
    return at != nullptr ? at + 1 : path;
}

uint32_t RestIdMgrParseEventStates(const char *body)
{
    NMS_LOG(NMS_LOG_INFO, "recv_body = %.512s", body != nullptr ? body : "");
    cJSON *root = body != nullptr ? cJSON_Parse(body) : nullptr;
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "cJSON_Parse failed");
        return 1u;
    }
    uint32_t ret = 1u;
    const cJSON *url = cJSON_GetObjectItemCaseSensitive(root, "downloadUrl");
    const cJSON *info = cJSON_GetObjectItemCaseSensitive(root, "certInfo");
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (!cJSON_IsString(url) || url->valuestring == nullptr || std::strlen(url->valuestring) > 511u) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s uploadUrl failed");
    } else if (!cJSON_IsArray(info)) {
        NMS_LOG(NMS_LOG_ERROR, "certInfoArray is null");
    } else if (storage == nullptr || storage[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCustUtilGetStoragePath error");
    } else {
        NMS_LOG(NMS_LOG_INFO, "downloadUrl = %s", url->valuestring);
        NMS_LOG(NMS_LOG_INFO, "storagePath = %s", storage);
        const std::string dir = NmsJoinPath(storage, "certdownload");
        if (dir.size() > 259u) {
            NMS_LOG(NMS_LOG_ERROR, "sprintf download cert path failed");
        } else {
            if (OmNmsRestPrepareDir(dir.c_str(), true) != 0u) {
                NMS_LOG(NMS_LOG_ERROR, "create download cert temp path failed");
            }
            const std::string zip = NmsJoinPath(dir, "CA.zip");
            (void)OmNmsRestDownloadPlatformCa(url->valuestring, zip.c_str(), NmsGetArdenhallCertAutoImport());
            ret = 0u;
        }
    }
    cJSON_Delete(root);
    return ret;
}

uint32_t NmsRestIdMgrGetUploadLog(TagMsgBlock *msg)
{
    NMS_LOG(NMS_LOG_INFO, "NmsRestIdMgrGetUploadLog start");
    if (msg->data == nullptr || msg->dataLen < 288u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        Broadcast(1u);
        return 3u;
    }
    auto *ctx = new (std::nothrow) IdMgrContext;
    if (ctx == nullptr) {
        Broadcast(1u);
        return 1u;
    }
    const char *d = static_cast<const char *>(msg->data);
    ctx->phone.assign(d, strnlen(d, 16u));
    ctx->verifyCode.assign(d + 16, strnlen(d + 16, 16u));
    ctx->fileName.assign(d + 32, strnlen(d + 32, 256u));
    const uint32_t ret = RestIdMgrReportFault(ctx);
    if (ret != 0u) {
        delete ctx;
    }
    return ret;
}
