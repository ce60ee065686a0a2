// Where the client software can be obtained: the version information of the client packages or
// the address of the terminal management service (TMS), asked from the management server.
#include <arpa/inet.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

#include "nms_https.h"
#include "nms_internal.h"
#include "vyra_login_client.h"
#include "vyra_om_nms_client.h"

namespace {

// Answers one upgrade query with a single HTTPS GET and broadcasts the outcome as an event.
// NmsRestProcGetUpgradeInfo unpacks the message, NmsGetUpgradeInfo chooses between the two
// questions and sends the request, and NmsBuildUpgradeUrl forms its address. One kind of answer is
// JSON and is copied field by field; the other is plain text naming a server, which is checked and
// then built into a URL by NmsJointTmsUrl. Nothing is kept between calls, and the answer body on
// the heap has to be freed exactly once on each path.
constexpr uint32_t kLoggedIn = 2u;
constexpr uint32_t kUrlLen = 256u;
// Room for 128 characters and the terminator, which NmsGetUpgradeInfo writes into the last byte
// itself.
constexpr uint32_t kPlatformVersionLen = 129u;
constexpr size_t kHostMax = 253u;

bool IsV4Literal(const char *text)
{
    in_addr a;
    // inet_pton returns 1 only when the whole text is one address, so a trailing port or path
    // makes this false.
    return inet_pton(AF_INET, text, &a) == 1;
}

bool IsV6Literal(const char *text)
{
    in6_addr a;
    return inet_pton(AF_INET6, text, &a) == 1;
}

// Colons, slashes, '@' and '%' are outside the accepted set, so a name that passes cannot bring a
// port, a path or a user part into the URL.
bool IsHostName(const char *text)
{
    // Counting stops at 254 characters, which is enough to tell a name of 253 from a longer one.
    const size_t n = strnlen(text, kHostMax + 1u);
    if (n == 0u || n > kHostMax || text[0] == '.' || text[0] == '-') {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsPortText(const char *text)
{
    // Five digits at most keep v at 99999 or below, so the sum in the loop cannot overflow.
    const size_t n = strnlen(text, 6u);
    if (n == 0u || n > 5u) {
        return false;
    }
    unsigned v = 0u;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10u + static_cast<unsigned>(text[i] - '0');
    }
    // The length test alone lets "0" and "65536" through; the range refuses both, while "65535"
    // passes.
    return v >= 1u && v <= 65535u;
}

// A host of a server answer that becomes part of a URL: a host name or an address literal, with
// an optional ":port" when allowed.
bool TmsHostValid(const char *host, bool allowPort)
{
    // The whole text is tried first because an IPv6 literal is full of colons, which the split
    // below would take for port separators.
    if (IsV6Literal(host) || IsV4Literal(host) || IsHostName(host)) {
        return true;
    }
    const char *colon = std::strchr(host, ':');
    // A second colon means a refusal, so an IPv6 literal followed by a port is not accepted in any
    // form.
    if (!allowPort || colon == nullptr || std::strchr(colon + 1, ':') != nullptr) {
        return false;
    }
    // "host:8443" splits into "host" and "8443". With ":8443" the name is empty and IsHostName
    // refuses it.
    const std::string name(host, static_cast<size_t>(colon - host));
    return (IsV4Literal(name.c_str()) || IsHostName(name.c_str())) && IsPortText(colon + 1);
}

// No spaces, control characters or DEL in a URL path taken from an answer.
bool TmsPathValid(const char *path)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != 0u; ++p) {
        if (*p <= 0x20u || *p == 0x7Fu) {
            return false;
        }
    }
    return true;
}

// A missing key or a value that is not a string leaves the field as it was. A value that does not
// fit blanks the field instead of being cut, since a shortened link would point somewhere else.
void CopyJsonString(const cJSON *root, const char *key, char *field, size_t width)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!cJSON_IsString(item) || item->valuestring == nullptr) {
        return;
    }
    const size_t n = std::strlen(item->valuestring);
    // Clearing the full width also supplies the terminator: the copy below moves only n bytes, and
    // n is less than width.
    std::memset(field, 0, width);
    if (n < width) {
        std::memcpy(field, item->valuestring, n);
    }
}

}  // namespace

// Writes the query address into url and returns 0, or 2 on failure. useVersion 0 selects the
// download query; any other value selects the TMS address query.
uint32_t NmsBuildUpgradeUrl(const NmsUpgradeInfoReq *req, char *url, uint32_t size)
{
    if (req == nullptr || url == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 2u;
    }
    // One byte more than the field, so the text is terminated even when serverAddr is filled to
    // its last byte.
    char addr[sizeof(req->serverAddr) + 1u] = {};
    std::memcpy(addr, req->serverAddr, sizeof(req->serverAddr));
    // The scheme is added below, so the address has to be a bare host.
    if (std::strstr(addr, "https:") != nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "server address format error");
        return 2u;
    }
    // An IPv6 literal needs brackets in a URL, or its own colons could not be told from the one
    // before the port.
    const bool v6 = RestIsIpv6Addr(addr);
    int n = -1;
    if (req->useVersion == 0u) {
        n = v6 ? NmsSafeFormat(url, size, "https://[%s]:%u/conf-portal/softterminal/anonymity/download?%s", addr,
                               req->port, "terminalType=19")
               : NmsSafeFormat(url, size, "https://%s:%u/conf-portal/softterminal/anonymity/download?%s", addr,
                               req->port, "terminalType=19");
    } else {
        n = v6 ? NmsSafeFormat(url, size, "https://[%s]:%u/conf-portal/device/terminal/tmsaddress?%s", addr, req->port,
                               "clientType=softterminal")
               : NmsSafeFormat(url, size, "https://%s:%u/conf-portal/device/terminal/tmsaddress?%s", addr, req->port,
                               "clientType=softterminal");
    }
    if (n < 0) {
        NMS_LOG(NMS_LOG_ERROR, "sprintf fail");
        return 2u;
    }
    return 0u;
}

// Takes ownership of body and frees it on every path, including the null checks, so the caller
// must not use or free it afterwards.
uint32_t NmsParseVersionInfo(char *body, NmsUpgradeInfo *info)
{
    if (body == nullptr || info == nullptr) {
        std::free(body);
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 2u;
    }
    cJSON *root = cJSON_Parse(body);
    // The parsed tree holds its own copies of the strings, so the body can go before the result is
    // tested, with one call for both outcomes.
    std::free(body);
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "cJSON_Parse failed");
        return 2u;
    }
    // None of these keys is required: an answer without some of them still counts as success.
    CopyJsonString(root, "id", info->id, sizeof(info->id));
    CopyJsonString(root, "pcVersionInfo", info->pcVersionInfo, sizeof(info->pcVersionInfo));
    CopyJsonString(root, "iosVersionInfo", info->iosVersionInfo, sizeof(info->iosVersionInfo));
    CopyJsonString(root, "androidVersionInfo", info->androidVersionInfo, sizeof(info->androidVersionInfo));
    CopyJsonString(root, "akPcVersionInfo", info->akPcVersionInfo, sizeof(info->akPcVersionInfo));
    CopyJsonString(root, "pcLink", info->pcLink, sizeof(info->pcLink));
    CopyJsonString(root, "iosLink", info->iosLink, sizeof(info->iosLink));
    CopyJsonString(root, "androidLink", info->androidLink, sizeof(info->androidLink));
    CopyJsonString(root, "akPcLink", info->akPcLink, sizeof(info->akPcLink));
    cJSON_Delete(root);
    return 0u;
}

// The answer names a server (and path) that the client will open: it is taken only as a host
// name or address literal and a path without spaces or control characters, and a URL that does
// not fit the record is refused rather than cut.
uint32_t NmsJointTmsUrl(const char *body, const NmsUpgradeInfoReq *req, NmsUpgradeInfo *info)
{
    if (body == nullptr || req == nullptr || info == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 1u;
    }
    // The first slash decides the form: "host/a/b" gives host "host" and path "/a/b". An answer
    // that starts with a scheme is split after "https:", which then fails the host check.
    const char *slash = std::strchr(body, '/');
    if (slash != nullptr) {
        NMS_LOG(NMS_LOG_INFO, "tqmc response full tmsAddress");
        const size_t hostLen = static_cast<size_t>(slash - body);
        char host[256] = {};
        char path[257] = {};
        bool ok = true;
        if (hostLen == 0u) {
            NMS_LOG(NMS_LOG_ERROR, "suffixLen invalid");
            // The host may have 255 characters and the path 256. The buffers start zeroed and
            // these limits leave the last byte alone, so the copies below need no terminator of
            // their own.
            ok = false;
        } else if (hostLen >= sizeof(host) || std::strlen(slash) >= sizeof(path)) {
            NMS_LOG(NMS_LOG_ERROR, "strcpy_s failed(ret = %d)", -1);
            ok = false;
        } else {
            std::memcpy(host, body, hostLen);
            std::memcpy(path, slash, std::strlen(slash));
            // No port is allowed in the host here, because the request's port is inserted below
            // and the URL would end up with two.
            if (!TmsHostValid(host, false) || !TmsPathValid(path)) {
                NMS_LOG(NMS_LOG_ERROR, "tms address invalid");
                ok = false;
            }
        }
        if (ok) {
            const bool v6 = RestIsIpv6Addr(host);
            const int n = v6 ? NmsSafeFormat(info->tmsAddress, sizeof(info->tmsAddress), "https://[%s]:%u%s", host,
                                             req->port, path)
                             : NmsSafeFormat(info->tmsAddress, sizeof(info->tmsAddress), "https://%s:%u%s", host,
                                             req->port, path);
            if (n < 0) {
                NMS_LOG(NMS_LOG_ERROR, "snprintf_s failed(ret = %d)", n);
                ok = false;
            }
        }
        if (!ok) {
            // The caller finds an empty address after a failure in this branch, whatever the
            // formatting left behind.
            std::memset(info->tmsAddress, 0, sizeof(info->tmsAddress));
            NMS_LOG(NMS_LOG_ERROR, "Joint full tms url failed");
            return 1u;
        }
        return 0u;
    }
    NMS_LOG(NMS_LOG_INFO, "tqmc response only IP or domain");
    // The answer may carry its own port here, since the format below adds none; without one, https
    // implies 443. The port of the request plays no part.
    if (!TmsHostValid(body, true)) {
        NMS_LOG(NMS_LOG_ERROR, "tms address invalid");
        return 1u;
    }
    const int n = RestIsIpv6Addr(body)
                      ? NmsSafeFormat(info->tmsAddress, sizeof(info->tmsAddress), "https://[%s]/tqmc_public/anonymous/",
                                      body)
                      : NmsSafeFormat(info->tmsAddress, sizeof(info->tmsAddress), "https://%s/tqmc_public/anonymous/",
                                      body);
    if (n < 0) {
        NMS_LOG(NMS_LOG_ERROR, "snprintf_s failed(ret = %d)", n);
        return 1u;
    }
    return 0u;
}

uint32_t NmsGetUpgradeInfo(const NmsUpgradeInfoReq *reqIn, NmsUpgradeInfo *info)
{
    if (reqIn == nullptr || info == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 2u;
    }
    // Works on a copy, so the forced terminator, the default port and the decision below do not
    // reach the caller's request.
    NmsUpgradeInfoReq req = *reqIn;
    req.serverAddr[sizeof(req.serverAddr) - 1u] = '\0';
    if (req.port == 0u) {
        req.port = 443u;
    }
    uint32_t decision = 1u;
    // A caller that sets useVersion to 1 gets the TMS query without any look at the login state.
    if (req.useVersion != 1u) {
        uint32_t status = 0u;
        const int ret = VyraLoginGetLoginStatus(&status);
        if (ret != LOGIN_OK) {
            NMS_LOG(NMS_LOG_ERROR, "VyraLoginGetLoginStatus ret: %d", ret);
            // A failed status call counts as not logged in.
            status = 0u;
        }
        if (status == kLoggedIn) {
            char version[kPlatformVersionLen] = {};
            if (VyraLoginGetPlatformVersion(version, sizeof(version)) != LOGIN_OK) {
                NMS_LOG(NMS_LOG_ERROR, "VyraLoginGetPlatformVersion failed");
                std::memset(version, 0, sizeof(version));
            }
            version[sizeof(version) - 1u] = '\0';
            // Only the exact text "V0" selects the version query. A version that could not be read
            // is blank by now and so selects the TMS query.
            decision = std::strcmp(version, "V0") == 0 ? 0u : 1u;
            req.useVersion = decision;
        } else {
            decision = 0u;
        }
    }
    NMS_LOG(NMS_LOG_INFO, "useVersion: %d", static_cast<int>(decision));
    char url[kUrlLen] = {};
    uint32_t ret = NmsBuildUpgradeUrl(&req, url, sizeof(url));
    if (ret != 0u) {
        return ret;
    }
    HttpHeaderEntry header;
    std::memset(&header, 0, sizeof(header));
    if (NmsSafeFormat(header.name, sizeof(header.name), "%s", "Content-Type") < 0) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s NMS_REST_CONTENT_TYPE failed");
        return 1u;
    }
    if (NmsSafeFormat(header.value, sizeof(header.value), "%s", "application/json;charset=UTF-8") < 0) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s NMS_REST_CONTENT_TYPE_FORM_JSON failed");
        return 1u;
    }
    HttpSendParam param;
    // Zeroing leaves status 0 and no body, so a send that fills in neither ends in the error
    // branch below.
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    std::memset(&tls, 0, sizeof(tls));
    HttpTransferParam transfer;
    std::memset(&transfer, 0, sizeof(transfer));
    OmRestFillTransferTls(&transfer, &tls, OmNmsRestGetTlsVerifyMode(), true);
    // param only points at url and header, so both must stay in scope until the send has returned.
    param.url = url;
    param.method = HTTPTRANS_METHOD_GET;
    param.headers = &header;
    param.header_count = 1u;
    param.tls = transfer.tls;
    param.ciphers = transfer.ciphers;
    param.timeout1 = transfer.timeout1;
    param.timeout2 = transfer.timeout2;
    const uint32_t httpRet = OmRestHttpSynSend(&param);
    if (param.status != 200u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend failed %u[%u]", httpRet, param.status);
        // An error answer can carry a body too; freeing a null pointer does nothing.
        std::free(param.recv_body);
        return OmRestGetErrnoWithCert(httpRet, param.status);
    }
    if (param.recv_body == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "recv_body is null");
        return 1u;
    }
    // The two readers differ in ownership: NmsParseVersionInfo frees the body itself, while
    // NmsJointTmsUrl only reads it, so it is freed here after that call.
    if (decision == 0u) {
        return NmsParseVersionInfo(param.recv_body, info);
    }
    ret = NmsJointTmsUrl(param.recv_body, &req, info);
    std::free(param.recv_body);
    return ret;
}

uint32_t NmsRestProcGetUpgradeInfo(TagMsgBlock *msg)
{
    NmsUpgradeInfo info;
    std::memset(&info, 0, sizeof(info));
    uint32_t ret = 0u;
    // A longer message is accepted; only the first sizeof(req) bytes are read.
    if (msg->data == nullptr || msg->dataLen <= NMS_UPGRADE_INFO_QUERY_LEN - 1u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        info.result = 1u;
        // A malformed message is reported as 1 in the event but as 3 to the caller.
        ret = 3u;
    } else {
        NmsUpgradeInfoReq req;
        std::memcpy(&req, msg->data, sizeof(req));
        info.result = NmsGetUpgradeInfo(&req, &info);
        ret = info.result;
    }
    // The record is broadcast as raw bytes, so a changed layout has to stop the build.
    static_assert(sizeof(info) == NMS_EVENT_UPGRADE_INFO_LEN, "event 26");
    if (OmNmsRestBroadcast(NMS_EVENT_UPGRADE_INFO, &info, sizeof(info)) != 0u) {
        return 1u;
    }
    return ret;
}
