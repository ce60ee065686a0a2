// The verify-code request to the device-management platform. A request without a phone number
// probes the platform's certificate: what the check found out about it goes to the user with
// event 37, and its fingerprint is kept, so that a request the user marks as trusting the
// certificate accepts exactly that certificate, for that request only. The service's own
// verification setting is never changed by it.
#include "nms_verify_code.h"

#include <cjson/cJSON.h>
#include <locale.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "nms_https.h"
#include "nms_internal.h"
#include "vyra_om_nms_client.h"

namespace {

// Sends the verify-code request and turns its outcome into one broadcast event. The message
// handler unpacks the phone number and trust mark, the request function builds headers, body and
// URL and sends synchronously, and the TLS layer calls NmsVerifyCodeCertCallback during that send.
// The request function and the callback share the certificate state under g_mu: the trust mark is
// set before the send and withdrawn after it, while the probe's fingerprint outlives the request.
// The lock is released during the send because the callback takes it itself.
constexpr const char *kHex = "0123456789abcdef";
constexpr const char *kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::mutex g_mu;
std::string g_serial;
// The request in flight (the REST task runs one at a time) and the probe's fingerprint.
ExpiredCertInfo g_certInfo{};
// Copy of the caller's trust mark, true only while its request is being sent.
bool g_trustProbe = false;
bool g_probe = false;
// Fingerprint of the last probed certificate; it stays until another probe sees a certificate.
std::string g_probeFingerprint;
// Fingerprint met during the current send; it is empty if the callback did not run.
std::string g_seenFingerprint;

// Returns an empty string for a missing body, invalid JSON, a non-string value or a code longer
// than 63 characters, so the caller can search the result without further checks.
std::string ErrorCodeOf(const char *body)
{
    if (body == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "[JsonParseRspErrorCodeInfo]json body is null!");
        return "";
    }
    cJSON *root = cJSON_Parse(body);
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "[JsonParseRspErrorCodeInfo]cjson parse failed");
        return "";
    }
    std::string code;
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "error_code");
    if (cJSON_IsString(item) && item->valuestring != nullptr && std::strlen(item->valuestring) <= 63u) {
        code = item->valuestring;
        NMS_LOG(NMS_LOG_INFO, "[JsonParseRspErrorCodeInfo]errorCode = %s", code.c_str());
    }
    cJSON_Delete(root);
    return code;
}

}  // namespace

uint32_t NmsGetRandomNumber(uint32_t n, char *out, const char *alphabet)
{
    if (out == nullptr || n == 0u || alphabet == nullptr || alphabet[0] == '\0') {
        return 1u;
    }
    const size_t len = std::strlen(alphabet);
    // n counts the terminator: with n = 16 the loop draws 15 characters and the last byte becomes
    // the NUL.
    for (uint32_t i = 0; i + 1u < n; ++i) {
        uint32_t r = 0u;
        if (!NmsKeymRandom(&r)) {
            NMS_LOG(NMS_LOG_ERROR, "[NmsGetRandomNumber]get random number fail, ret=%u", 1u);
            out[i] = '\0';
            return 1u;
        }
        out[i] = alphabet[r % len];
    }
    out[n - 1u] = '\0';
    return 0u;
}

std::string NmsReportSerial(bool make)
{
    std::lock_guard<std::mutex> hold(g_mu);
    // A failed draw leaves g_serial empty, so a later call with make set tries again. With make
    // false the current value is just read.
    if (g_serial.empty() && make) {
        char text[33] = {};
        if (NmsGetRandomNumber(sizeof(text), text, kHex) == 0u) {
            g_serial = text;
        } else {
            NMS_LOG(NMS_LOG_ERROR, "[NmsSetVerifyCodeBody]NmsGetRandomNumber err!");
        }
    }
    return g_serial;
}

// Splits at each slash and drops empty components, so "/C=US//O=Org" gives "C=US, O=Org". The text
// must not be null, as the loop reads it up to its NUL.
void NmsJoinNameComponents(const char *text, char *out, size_t size)
{
    std::string joined;
    std::string part;
    for (const char *c = text;; ++c) {
        if (*c == '/' || *c == '\0') {
            if (!part.empty()) {
                joined += joined.empty() ? part : ", " + part;
                part.clear();
            }
            if (*c == '\0') {
                break;
            }
            continue;
        }
        part.push_back(*c);
    }
    // The output is zeroed first, which both terminates a copied result and leaves an empty string
    // when the result is too long.
    std::memset(out, 0, size);
    if (joined.size() <= 255u && joined.size() < size) {
        std::memcpy(out, joined.c_str(), joined.size());
    }
}

// Turns a certificate time such as "Jan  5 12:00:00 2030 GMT" into "2030/01/05". size is the
// capacity of out, and out is left untouched on failure.
uint32_t ConvertTimeFormat(const char *text, uint32_t size, char *out)
{
    if (text == nullptr || out == nullptr) {
        return 1u;
    }
    // Month names are parsed in the C locale so that "Jan" matches whatever language the process
    // uses. uselocale switches the calling thread only, so other threads keep their setting.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0)) {
        return 1u;
    }
    const locale_t old = uselocale(c);
    struct tm tm {};
    const char *end = strptime(text, "%b %d %H:%M:%S %Y GMT", &tm);
    char buf[32] = {};
    const size_t n = end != nullptr ? std::strftime(buf, sizeof(buf), "%Y/%m/%d", &tm) : 0u;
    // The earlier locale is put back before the temporary one is freed, since a locale in use must
    // not be freed.
    uselocale(old);
    freelocale(c);
    // A normal date has 10 characters and needs 11 bytes with its NUL; n is 0 when parsing failed.
    if (n == 0u || n + 1u > size) {
        return 1u;
    }
    std::memcpy(out, buf, n + 1u);
    return 0u;
}

// Runs inside the send of NmsGetArdenhallVerifyCode and decides on the server's certificate: 1
// accepts it, 0 does not. It records the certificate's details in either case, because the event
// reports them to the user.
extern "C" int32_t NmsVerifyCodeCertCallback(uint32_t errCode, const LoginCertInfo *cert)
{
    if (cert == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "NmsVerifyCodeCertCallback certInfo = null");
        return 0;
    }
    NMS_LOG(NMS_LOG_INFO, "OmNmsCertVerifyCallback errCode[%u]", errCode);
    NMS_LOG(NMS_LOG_INFO, "issure[%.256s], cn[%.256s] sn[%.128s] certStartTime[%.32s] certExpireTime[%.32s]",
            cert->issuer, cert->commonName, cert->serialNumber, cert->notBefore, cert->notAfter);
    std::lock_guard<std::mutex> hold(g_mu);
    std::memset(&g_certInfo, 0, sizeof(g_certInfo));
    NmsJoinNameComponents(cert->commonName, g_certInfo.user, sizeof(g_certInfo.user));
    NmsJoinNameComponents(cert->issuer, g_certInfo.issuer, sizeof(g_certInfo.issuer));
    // The zeroed 33-byte buffers keep a NUL behind times of up to 32 bytes that fill their field
    // completely.
    char before[33] = {};
    char after[33] = {};
    std::memcpy(before, cert->notBefore, sizeof(cert->notBefore));
    std::memcpy(after, cert->notAfter, sizeof(cert->notAfter));
    // A time that cannot be converted stays empty in the record and does not influence the
    // verdict. If the first conversion fails, the second is not tried.
    if (ConvertTimeFormat(before, sizeof(g_certInfo.notBefore), g_certInfo.notBefore) != 0u ||
        ConvertTimeFormat(after, sizeof(g_certInfo.notAfter), g_certInfo.notAfter) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "ConvertTimeFormat failed");
    }
    if (errCode == HTTPTRANS_CERT_ERR_EXPIRED) {
        g_certInfo.isOverdue = 1u;
    }
    const std::string fingerprint(cert->further, strnlen(cert->further, sizeof(cert->further)));
    // Stored whatever the verdict is; the request function later keeps it as the probe's
    // fingerprint only if the request was a probe.
    g_seenFingerprint = fingerprint;
    // Only the certificate the probe showed the user, and only while this request runs.
    if (g_trustProbe && !g_probeFingerprint.empty() && fingerprint == g_probeFingerprint &&
        errCode != HTTPTRANS_CERT_ERR_REVOKED) {
        return 1;
    }
    return 0;
}

// phone must not be null; an empty string makes the request a probe. Every failure before the send
// returns 1 without an event, and once the request has been tried the result is 0, with the
// outcome found in the event's code.
uint32_t NmsGetArdenhallVerifyCode(const char *phone, bool needTrustCert)
{
    NMS_LOG(NMS_LOG_INFO, "[NmsGetArdenhallVerifyCode] start");
    HttpHeaderEntry headers[3];
    std::memset(headers, 0, sizeof(headers));
    char requestId[16] = {};
    if (NmsGetRandomNumber(sizeof(requestId), requestId, kAlnum) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "[NmsGetArdenhallVerifyCode]set request header fail");
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "[NmsSetVerifyCodeHeader]requestId: %s", requestId);
    std::memcpy(headers[0].name, "Content-Type", sizeof("Content-Type"));
    std::memcpy(headers[0].value, "application/json", sizeof("application/json"));
    std::memcpy(headers[1].name, "X-Request-ID", sizeof("X-Request-ID"));
    std::memcpy(headers[1].value, requestId, sizeof(requestId));
    std::memcpy(headers[2].name, "Accept-Language", sizeof("Accept-Language"));
    std::memcpy(headers[2].value, "en-US", sizeof("en-US"));

    // The body through cJSON: a quote in the phone number stays inside its string.
    const std::string serial = NmsReportSerial(true);
    cJSON *root = cJSON_CreateObject();
    (void)cJSON_AddStringToObject(root, "sn", serial.c_str());
    (void)cJSON_AddStringToObject(root, "type", NmsGetRestType() == 1 ? "CORVALINK_REPORT" : "KIT_REPORT");
    (void)cJSON_AddStringToObject(root, "phoneNumber", phone);
    char *body = cJSON_PrintUnformatted(root);
    // The printed body is a separate allocation, so the tree can go now; the body itself is needed
    // until the send has returned.
    cJSON_Delete(root);
    if (body == nullptr || std::strlen(body) >= 1024u) {
        NMS_LOG(NMS_LOG_ERROR, "[NmsSetVerifyCodeBody]sprintf_s err!");
        NMS_LOG(NMS_LOG_ERROR, "[NmsGetArdenhallVerifyCode]set request body fail");
        cJSON_free(body);
        return 1u;
    }
    std::string server;
    if (!NmsReadConfigText("Login.Ardenhall.Server.url", &server) || server.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "[NmsGetArdenhallVerifyCode]get server url error, ret = %u", 1u);
        cJSON_free(body);
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "[NmsGetArdenhallVerifyCode]request addr len:%d", static_cast<int>(server.size()));
    char url[256] = {};
    // The configured text becomes the URL's host: a name or an address, nothing else.
    if (server.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) {
        // Emptying the name sends a text with a foreign character, such as "host/path", into the
        // same failure branch as a URL that does not fit.
        server.clear();
    }
    if (server.empty() || NmsSafeFormat(url, sizeof(url), "https://%s:%u/v1/cts/device/hardterm/verifycode",
                                        server.c_str(), 443u) < 0) {
        NMS_LOG(NMS_LOG_ERROR, "[NmsGetArdenhallVerifyCode]sprintf url fail");
        cJSON_free(body);
        return 1u;
    }
    const bool probe = phone[0] == '\0';
    {
        std::lock_guard<std::mutex> hold(g_mu);
        g_trustProbe = needTrustCert;
        g_probe = probe;
        // Clearing this first ensures that a probe whose connection never reached the certificate
        // check does not adopt the fingerprint of an earlier request.
        g_seenFingerprint.clear();
    }
    HttpSendParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    OmRestFillSendTls(&param, &tls, true, false);
    // Set after the fill call so that the fill cannot replace the callback.
    tls.verify_callback = NmsVerifyCodeCertCallback;
    param.url = url;
    param.method = HTTPTRANS_METHOD_POST;
    param.body = body;
    param.body_len = static_cast<uint32_t>(std::strlen(body));
    param.headers = headers;
    param.header_count = 3u;
    param.timeout1 = 3u;
    param.timeout2 = 3u;
    const uint32_t result = OmRestHttpSynSendWithin(&param, 1);
    const uint32_t err = RestGetErrno(result, param.status);
    VerifyCodeEvent ev{};
    {
        std::lock_guard<std::mutex> hold(g_mu);
        // Trust ends with this request, before the reply is evaluated.
        g_trustProbe = false;
        ev.info = g_certInfo;
        if (probe && !g_seenFingerprint.empty()) {
            g_probeFingerprint = g_seenFingerprint;
        }
    }
    NMS_LOG(NMS_LOG_INFO, "[VerifyCodeRspNotify]result:%u, respCode:%u, g_ispin:%d, isOverDue = %d", result,
            param.status, probe ? 1 : 0, ev.info.isOverdue);
    if (err == 0u) {
        NMS_LOG(NMS_LOG_INFO, "[VerifyCodeRspNotify]pcString:%.512s", param.recv_body != nullptr ? param.recv_body : "");
        ev.code = 2u;
    } else if (probe) {
        // For a failed probe, a certificate error gives 5 if the certificate is expired and 6
        // otherwise, another transport error gives 1, and a completed exchange with an
        // unsuccessful status gives 0.
        ev.code = result == HTTPTRANS_E_CERT ? (ev.info.isOverdue != 0u ? 5u : 6u) : result != 0u ? 1u : 0u;
    } else {
        NMS_LOG(NMS_LOG_ERROR, "[VerifyCodeRspNotify]err uRet:%u", err);
        const std::string code = ErrorCodeOf(param.recv_body);
        // The platform's own error code takes precedence: a body whose error_code contains
        // "000002013" gives 4 even if err is 35, which would otherwise give 6.
        ev.code = code.find("000002013") != std::string::npos ? 4u
                  : (err == 3u || err == 5u || err == 36u) ? 7u
                  : err == 35u                             ? 6u
                                                           : 3u;
    }
    NMS_LOG(NMS_LOG_INFO, "g_expiredCertInfo:user = %s, issuer = %s, notBefore = %s, notAfter = %s, isOverdue = %d",
            ev.info.user, ev.info.issuer, ev.info.notBefore, ev.info.notAfter, ev.info.isOverdue);
    (void)OmNmsRestBroadcast(NMS_EVENT_VERIFY_CODE, &ev, sizeof(ev));
    // The TLS parameters and the reply are wiped before their memory is given up, the reply up to
    // its first NUL.
    explicit_bzero(&tls, sizeof(tls));
    if (param.recv_body != nullptr) {
        explicit_bzero(param.recv_body, std::strlen(param.recv_body));
    }
    std::free(param.recv_body);
    std::free(param.rsp_headers);
    cJSON_free(body);
    return 0u;
}

uint32_t OmNmsProcArdenhallVerifyCode(TagMsgBlock *msg)
{
    uint32_t ret = 1u;
    // The message holds 64 bytes of phone number, the trust mark at offset 64 and one more byte at
    // 65 that is only logged, hence at least 66 bytes.
    if (msg->data == nullptr || msg->dataLen < 66u) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsProcArdenhallVerifyCode] msg err:%u", msg->msgId);
        if (msg->msgType == OS_MSG_TYPE_SYN) {
            (void)OsMsgSynSendResp(msg, nullptr, 0u);
        }
        return 1u;
    }
    const auto *d = static_cast<const uint8_t *>(msg->data);
    // The extra zero byte terminates a number that fills all 64 bytes.
    char phone[65] = {};
    std::memcpy(phone, d, 64u);
    const bool needTrust = d[64] != 0u;
    NMS_LOG(NMS_LOG_INFO, "[OmNmsProcArdenhallVerifyCode]needTrustCert:%d, needUpdateCert:%d, g_ispin:%d",
            needTrust ? 1 : 0, static_cast<int>(d[65]), phone[0] == '\0' ? 1 : 0);
    ret = NmsGetArdenhallVerifyCode(phone, needTrust);
    // A synchronous sender gets the result only after the whole request has finished, since the
    // send blocks.
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, &ret, sizeof(ret));
    }
    explicit_bzero(phone, sizeof(phone));
    return ret;
}
