// The log upload: the platform's answer names the upload server, whose addresses are tried in
// turn over HTTPS (a multipart form) and FTPS until one takes the archive; one event 25 tells
// the result. Every request owns its context (path, description, server, address list) from
// the platform query to its final event, so overlapping requests never share a record.
#include <arpa/inet.h>

#include <cstring>
#include <new>
#include <thread>

#include "nms_https.h"
#include "nms_internal.h"
#include "nms_upload_log.h"
#include "vyra_login_client.h"
#include "vyra_om_nms_client.h"

namespace {

constexpr uint32_t kTokenLen = 256u;
constexpr uint32_t kVersionLen = 129u;
constexpr uint32_t kQueryUrlLen = 512u;
constexpr uint32_t kHttpsUrlLen = 304u;

void Broadcast(uint32_t code)
{
    (void)UploadLogBroadcastResult(code);
}

void FreeBody(char *body)
{
    if (body != nullptr) {
        explicit_bzero(body, std::strlen(body));
        std::free(body);
    }
}

void Release(UploadContext *ctx) { delete ctx; }

uint32_t StartFtpsThread(UploadContext *ctx)
{
    if (ctx->addr.inUse != 0u) {
        ++ctx->addr.usedIpNum;
    }
    try {
        std::thread([ctx] { UploadLogPthreadAdapt(ctx); }).detach();
    } catch (const std::exception &) {
        NMS_LOG(NMS_LOG_ERROR, "KSOP_PthreadCreate UploadLogPthreadAdapt failed ret:0x%x", 1u);
        NMS_LOG(NMS_LOG_ERROR, "UploadLogFtpSynUploadFile fail, ErrCode:%d", 1);
        return UploadLogTryNextAddress(ctx, 1u);
    }
    return 0u;
}

void OnHttpsUploaded(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *userData)
{
    auto *ctx = static_cast<UploadContext *>(userData);
    const bool ok = (result == 0u || result == 200u) && rsp != nullptr && rsp->status == 200u;
    if (rsp != nullptr) {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u], StatusCode[%u]", handle, result, rsp->status);
    } else {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u]", handle, result);
    }
    NMS_LOG(NMS_LOG_INFO, "uploadLogCompatibleMode: %d", ctx->fallback ? 1 : 0);
    (void)HTTPAPI_ReleaseHandle(handle);
    if (ok) {
        Broadcast(0u);
        Release(ctx);
        return;
    }
    if (rsp != nullptr && rsp->body != nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "body[%.512s]", rsp->body);
    }
    if (ctx->addr.inUse != 0u) {
        (void)UploadLogTryNextAddress(ctx, 1u);
    } else if (ctx->fallback) {
        // An address literal in the compatible mode: one FTPS attempt after the HTTPS one.
        ctx->addr.ftpsPhase = 1u;
        (void)StartFtpsThread(ctx);
    } else {
        NMS_LOG(NMS_LOG_ERROR, "upload log to server failed");
        (void)UploadLogTryNextAddress(ctx, 1u);
    }
}

// The host of the current attempt: the resolved address in turn, else the platform address.
bool AttemptHost(const UploadContext *ctx, const char *fallbackHost, const char **host)
{
    if (ctx->addr.inUse == 0u) {
        *host = fallbackHost;
        return true;
    }
    const uint32_t at = ctx->addr.usedIpNum;
    if (at == 0u || at > ctx->addr.ipNum || at > NMS_UPLOAD_MAX_DNS_NUM) {
        NMS_LOG(NMS_LOG_ERROR, "ipNum(%u) or usedIpNum(%u) err", ctx->addr.ipNum, at);
        return false;
    }
    *host = ctx->addr.ips[at - 1u];
    return true;
}

void LogMaskedHost(const char *format, const char *host, uint32_t port)
{
    char masked[64] = {};
    (void)nms::MaskIpAddress(host, masked, sizeof(masked));
    NMS_LOG(NMS_LOG_INFO, format, masked, port);
}

}  // namespace

UploadContext::~UploadContext()
{
    explicit_bzero(info.password, sizeof(info.password));
    explicit_bzero(info.username, sizeof(info.username));
}

uint32_t UploadLogBroadcastResult(uint32_t code)
{
    return OmNmsRestBroadcast(NMS_EVENT_LOG_UPLOAD, &code, sizeof(code));
}

int UploadLogGetHttpsUri(const UploadContext *ctx, char *url, uint32_t size, std::string *address)
{
    NmsServerCfg server{};
    const uint32_t ret = OmRestConfigGetServerInfo(&server);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo failed %u", ret);
        return -1;
    }
    const char *attempt = nullptr;
    if (!AttemptHost(ctx, server.addr, &attempt)) {
        return -1;
    }
    // A resolved address is connected to while the URL keeps the upload host's name: the
    // server's certificate must be one for that name, not merely one of the store's CAs.
    const char *host = ctx->addr.inUse != 0u ? ctx->hostName : attempt;
    if (address != nullptr) {
        address->assign(ctx->addr.inUse != 0u ? attempt : "");
    }
    const bool v6 = RestGetAddrType(host, static_cast<uint32_t>(std::strlen(host) + 1u)) == 1u;
    const int n = v6 ? NmsSafeFormat(url, size, "https://[%s]:%u/conf-portal/device/terminal/%s", host, server.port,
                                     "QVFernvault")
                     : NmsSafeFormat(url, size, "https://%s:%u/conf-portal/device/terminal/%s", host, server.port,
                                     "QVFernvault");
    if (n < 0) {
        NMS_LOG(NMS_LOG_ERROR, "https uri sprintf_s fail");
        return -1;
    }
    LogMaskedHost(ctx->addr.inUse != 0u ? "https uri ip(domain) is %s, loginPort is %u" : "https uri ip is %s, loginPort is %u",
                  attempt, server.port);
    return n;
}

uint32_t UploadLogHttpsAsynUploadFile(UploadContext *ctx)
{
    char token[kTokenLen] = {};
    const int tret = VyraLoginGetConfToken(token, sizeof(token));
    if (tret != LOGIN_OK) {
        NMS_LOG(NMS_LOG_ERROR, "VyraLoginGetConfToken failed %d", tret);
        explicit_bzero(token, sizeof(token));
        return 1u;
    }
    token[sizeof(token) - 1u] = '\0';
    HttpHeaderEntry headers[2];
    std::memset(headers, 0, sizeof(headers));
    std::memcpy(headers[0].name, "token", sizeof("token"));
    std::memcpy(headers[0].value, token, std::strlen(token) + 1u);
    explicit_bzero(token, sizeof(token));
    std::memcpy(headers[1].name, "Content-Type", sizeof("Content-Type"));
    std::memcpy(headers[1].value, "multipart/form-data", sizeof("multipart/form-data"));

    HttpUploadParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    OmRestFillUploadTls(&param, &tls, OmNmsRestGetTlsVerifyMode());
    param.timeout1 = 20u;
    param.timeout2 = 20u;
    char url[kHttpsUrlLen] = {};
    uint32_t ret = 1u;
    std::string address;
    if (UploadLogGetHttpsUri(ctx, url, sizeof(url), &address) >= 0 &&
        address.size() < sizeof(tls.connect_address)) {
        std::memcpy(tls.connect_address, address.c_str(), address.size() + 1u);
        HttpFormField fields[2] = {{"clientType", "softterminal"}, {"description", ctx->desc.c_str()}};
        param.url = url;
        param.form_fields = fields;
        param.form_field_count = ctx->desc.empty() ? 1u : 2u;
        param.local_file = ctx->path.c_str();
        param.callback = OnHttpsUploaded;
        param.user_data = ctx;
        param.upload_mode = HTTPTRANS_UPLOAD_FORM;
        param.headers = headers;
        param.header_count = 2u;
        NMS_LOG(NMS_LOG_INFO, "g_logFilePath %s", ctx->path.c_str());
        HttpHandle handle = 0;
        ret = vyra_http_upload_file(&param, &handle);
    }
    explicit_bzero(headers, sizeof(headers));
    explicit_bzero(&tls, sizeof(tls));
    return ret;
}

uint32_t UploadLogStartByProtocol(UploadContext *ctx)
{
    const int32_t type = ctx->addr.protocolType;
    if (type == 0 || (type == 2 && ctx->addr.ftpsPhase != 0u)) {
        return StartFtpsThread(ctx);
    }
    if (type == 1 || type == 2) {
        if (ctx->addr.inUse != 0u) {
            ++ctx->addr.usedIpNum;
        }
        ctx->fallback = type == 2;
        const uint32_t ret = UploadLogHttpsAsynUploadFile(ctx);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "UploadLogHttpsAsynUploadFile fail, ret is %u", ret);
            return UploadLogTryNextAddress(ctx, ret);
        }
        return 0u;
    }
    NMS_LOG(NMS_LOG_ERROR, "protocolType(%d) is err", type);
    Broadcast(8u);
    Release(ctx);
    return 1u;
}

uint32_t UploadLogTryNextAddress(UploadContext *ctx, uint32_t error)
{
    UploadAddressList &a = ctx->addr;
    if (a.inUse == 0u) {
        Broadcast(8u);
        Release(ctx);
        return error;
    }
    if (a.ipNum > NMS_UPLOAD_MAX_DNS_NUM) {
        NMS_LOG(NMS_LOG_ERROR, "ipNum(%u) > MAX_DNS_NUM", a.ipNum);
        a.ipNum = NMS_UPLOAD_MAX_DNS_NUM;
    }
    if (a.protocolType >= 3) {
        Broadcast(8u);
        Release(ctx);
        return error;
    }
    if (a.protocolType == 2 && a.ftpsPhase == 0u && a.usedIpNum >= a.ipNum) {
        a.ftpsPhase = 1u;
        a.usedIpNum = 0u;
    }
    if (a.usedIpNum < a.ipNum) {
        return UploadLogStartByProtocol(ctx);
    }
    Broadcast(8u);
    Release(ctx);
    return error;
}

uint32_t UploadGetIpListByHost(const char *host, UploadAddressList *list)
{
    DnsSrvEntry entries[NMS_UPLOAD_MAX_DNS_NUM];
    std::memset(entries, 0, sizeof(entries));
    uint32_t count = NMS_UPLOAD_MAX_DNS_NUM;
    uint32_t ret = CloudGetSrvIpListByHost(host, CLOUD_E_ADDR_PROTO_SRV_HTTPS, entries, &count, 2, 3u);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "CloudGetSrvIpListByHost CLOUD_E_ADDR_PROTO_SRV_HTTPS failed");
        count = NMS_UPLOAD_MAX_DNS_NUM;
        ret = CloudGetSrvIpListByHost(host, CLOUD_E_ADDR_PROTO_IP, entries, &count, 2, 3u);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "GetSrvIpListByHost failed, ret is %u", ret);
            return 1u;
        }
    }
    if (count == 0u) {
        return 1u;
    }
    if (count > NMS_UPLOAD_MAX_DNS_NUM) {
        NMS_LOG(NMS_LOG_ERROR, "ulSvrIpNum(%u) > MAX_DNS_NUM", count);
        count = NMS_UPLOAD_MAX_DNS_NUM;
    }
    list->ipNum = 0u;
    list->usedIpNum = 0u;
    list->ftpsPhase = 0u;
    for (uint32_t i = 0; i < count; ++i) {
        const int family = entries[i].family == 0u ? AF_INET : entries[i].family == 1u ? AF_INET6 : -1;
        char *slot = list->ips[list->ipNum];
        if (family < 0 || inet_ntop(family, entries[i].addr, slot, NMS_UPLOAD_IP_LEN) == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "ptempIPAddr is nullptr, i is %u", i);
            continue;
        }
        LogMaskedHost("ip %s is : %u", slot, list->ipNum + 1u);
        ++list->ipNum;
    }
    NMS_LOG(NMS_LOG_INFO, "valid ipNum is %u", list->ipNum);
    if (list->ipNum == 0u) {
        return 1u;
    }
    list->inUse = 1u;
    return 0u;
}

uint32_t UploadLogApplyAnswer(UploadContext *ctx, const char *body)
{
    int32_t type = 0;
    bool hostIsName = false;
    uint32_t ret = NmsParseUploadInfo(body, &ctx->info, &type, &hostIsName);
    ctx->addr = UploadAddressList{};
    if (ret != 0u) {
        return ret;
    }
    ctx->addr.protocolType = type;
    if (hostIsName) {
        std::memcpy(ctx->hostName, ctx->info.host, sizeof(ctx->hostName));
        ctx->info.host[0] = '\0';
        ret = UploadGetIpListByHost(ctx->hostName, &ctx->addr);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "UploadGetIpListByHost failed, ret is %u", ret);
            return 8u;
        }
    }
    return 0u;
}

namespace {

void OnServerInfo(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *userData)
{
    auto *ctx = static_cast<UploadContext *>(userData);
    (void)vyra_http_release_handle(handle);
    if (rsp == nullptr) {
        Broadcast(8u);
        Release(ctx);
        return;
    }
    if (result == HTTPTRANS_E_CERT) {
        NMS_LOG(NMS_LOG_ERROR, "cert verify failed");
        Broadcast(18u);
    }
    const uint32_t err = RestGetErrno(result, rsp->status);
    if (err != 0u) {
        Broadcast(err == 3u ? 7u : err == 36u ? 6u : 8u);
        Release(ctx);
        return;
    }
    char *body = OmRestDupBody(rsp->body, rsp->body_len);
    const uint32_t ret = UploadLogApplyAnswer(ctx, body);
    FreeBody(body);
    if (ret != 0u) {
        Broadcast(ret);
        Release(ctx);
        return;
    }
    (void)UploadLogStartByProtocol(ctx);
}

}  // namespace

uint32_t OmNmsProcUploadLog(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen != NMS_UPLOAD_LOG_REQ_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "param is invalid %u", msg != nullptr ? msg->dataLen : 0u);
        return 2u;
    }
    const char *data = static_cast<const char *>(msg->data);
    const size_t pathLen = strnlen(data, 512u);
    if (pathLen == 0u || pathLen == 512u) {
        NMS_LOG(NMS_LOG_ERROR, "log path invalid");
        return 1u;
    }
    auto *ctx = new (std::nothrow) UploadContext;
    if (ctx == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s g_logFilePath failed");
        return 1u;
    }
    ctx->path.assign(data, pathLen);
    if (data[512] != '\0') {
        ctx->desc.assign(data + 512, strnlen(data + 512, 1023u));
    }
    char token[kTokenLen] = {};
    char version[kVersionLen] = {};
    NmsServerCfg server{};
    char url[kQueryUrlLen] = {};
    uint32_t ret = 0u;
    int lret = VyraLoginGetConfToken(token, sizeof(token));
    token[sizeof(token) - 1u] = '\0';
    if (lret != LOGIN_OK) {
        NMS_LOG(NMS_LOG_ERROR, "VyraLoginGetConfToken failed %d", lret);
        ret = 1u;
    } else if ((lret = VyraLoginGetPlatformVersion(version, sizeof(version))) != LOGIN_OK) {
        NMS_LOG(NMS_LOG_ERROR, "VyraLoginGetPlatformVersion failed %d", lret);
        ret = 1u;
    } else if ((ret = OmRestConfigGetServerInfo(&server)) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo failed %u", ret);
        ret = 1u;
    } else {
        version[sizeof(version) - 1u] = '\0';
        ret = NmsUploadQueryUrl(version, server.addr, server.port, url, sizeof(url));
    }
    if (ret == 0u) {
        HttpHeaderEntry header;
        std::memset(&header, 0, sizeof(header));
        std::memcpy(header.name, "token", sizeof("token"));
        std::memcpy(header.value, token, std::strlen(token) + 1u);
        const uint32_t sret =
            OmRestHttpAsynSend(url, nullptr, 0u, HTTPTRANS_METHOD_GET, &header, 1u, 0u, OnServerInfo, ctx);
        explicit_bzero(&header, sizeof(header));
        if (sret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "OmRestHttpAsynSend ret %u", sret);
            ret = 8u;
        }
    }
    explicit_bzero(token, sizeof(token));
    if (ret != 0u) {
        Release(ctx);
    }
    return ret;
}
