// The HTTPS request path of the service: TLS parts of the transfer records, synchronous sends
// with a short retry and asynchronous sends, the copy of an answer, the maps of transfer results
// and statuses to the service's codes, server address kinds and the ordering of SRV answers.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "nms_https.h"
#include "nms_internal.h"
#include "vyra_dns.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_socket.h"

namespace {

// The verification error of the current send belongs to the thread that sends: the REST task,
// the download and the upload threads each see their own.
thread_local uint32_t t_lastCertVerifyErr = 0u;

// Both values are in seconds. OmRestTotalBound adds them, so 6 and 12 give a synchronous request
// 18 s, resends included.
constexpr uint32_t kTimeout1 = 6u;
constexpr uint32_t kTimeout2 = 12u;
// The time-outs the fill routines hand out (a test makes them short).
std::atomic<uint32_t> g_timeout1{kTimeout1};
std::atomic<uint32_t> g_timeout2{kTimeout2};
// Only OmRestFillSendTls picks store 1, and only while that store holds a CA; transfers, uploads
// and asynchronous sends take their CAs from store 2.
constexpr uint32_t kStoreManager = 1u;
constexpr uint32_t kStoreDefault = 2u;
constexpr int kMaxSends = 3;

// NmsCipherList hands these records out through a cast to HttpCipherList, so the order, count
// first and then the suites, must not change on its own, and count must match the suites filled
// in.
struct StrictList {
    uint32_t count;
    uint32_t suites[4];
};
struct CompatibleList {
    uint32_t count;
    uint32_t suites[12];
};
const StrictList kStrict = {4u, {0x0300C030u, 0x0300C02Fu, 0x0300C02Cu, 0x0300C02Bu}};
// The first four suites repeat the strict list in the same order; the other eight are offered only
// when the safe mode is 0.
const CompatibleList kCompatible = {12u,
                                    {0x0300C030u, 0x0300C02Fu, 0x0300C02Cu, 0x0300C02Bu, 0x0300009Eu, 0x0300009Fu,
                                     0x0300C0A2u, 0x0300C0A3u, 0x030000A2u, 0x030000A3u, 0x0300C09Eu, 0x0300C09Fu}};

// Results worth another send. A refused certificate (HTTPTRANS_E_CERT) is not among them, so it
// ends the request at once and its code reaches the caller.
bool Transient(uint32_t result)
{
    return result == HTTPTRANS_E_SEND || result == HTTPTRANS_E_TIMEOUT || result == HTTPTRANS_E_RECV ||
           result == HTTPTRANS_E_TLS;
}

// The CA directory of a store of the certificate service (or, with crl set, the CRL of store 2).
void SetStorePath(char *buf, uint32_t size, uint32_t fileType, uint32_t store, bool crl)
{
    if (buf == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSetCaPath caPath = null");
        return;
    }
    // The buffer is emptied before any lookup, so a failure below leaves an empty path instead of
    // old text. The function returns nothing; callers learn of a failure only from the empty
    // string, and size must be at least 1.
    buf[0] = '\0';
    CertFilePathInfo info;
    std::memset(&info, 0, sizeof(info));
    const uint32_t ret = VyraOmCertGetCertPath(fileType, store, 0u, &info);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, crl ? "get crl path failed %u" : "get ca path failed %u", ret);
        return;
    }
    // The name may fill its field without a terminator, hence strnlen. A length equal to the field
    // size means that no NUL was found and is refused below.
    const size_t n = strnlen(info.certFileName, sizeof(info.certFileName));
    if (n == 0u) {
        NMS_LOG(NMS_LOG_ERROR, crl ? "no crl pem" : "no ca pem");
        return;
    }
    // Using >= keeps one byte for the NUL: a 256-byte buffer takes a path of 255 characters, and
    // one of 256 is refused, not cut short.
    if (n >= size || n >= sizeof(info.certFileName)) {
        NMS_LOG(NMS_LOG_ERROR, crl ? "crl path error" : "ca path error");
        return;
    }
    std::memcpy(buf, info.certFileName, n);
    buf[n] = '\0';
}

uint32_t ManagerCaCount()
{
    CertFileTypeInfo type;
    std::memset(&type, 0, sizeof(type));
    type.certFileType = CERT_FILE_TYPE_CA;
    type.platform = kStoreManager;
    return VyraOmCertGetCertNum(&type);
}

// What both fill routines share: time-outs, cipher list and the verification material.
void FillTls(HttpTlsParam *tls, bool verify, bool callback, uint32_t store)
{
    // Clearing first makes the members not set below zero: without verify there is no CRL path,
    // and without callback there is no verify callback.
    std::memset(tls, 0, sizeof(*tls));
    if (verify) {
        // The store argument counts only on this branch; with verify off the default store is
        // taken whatever the caller passed.
        OmRestHttpSetCaPath(tls->ca_cert_path, sizeof(tls->ca_cert_path), store);
        OmRestHttpSetCrlPath(tls->crl_path, sizeof(tls->crl_path));
        tls->tls_mode = HTTPTRANS_TLS_VERIFY;
    } else {
        // Verification is never switched off: without the service's own CAs the server is
        // checked against the system's store (plus the default store's CAs when there are any).
        OmRestHttpSetCaPath(tls->ca_cert_path, sizeof(tls->ca_cert_path), kStoreDefault);
        tls->tls_mode = HTTPTRANS_TLS_VERIFY_SYSTEM;
    }
    if (callback) {
        tls->verify_callback = OmNmsCertVerifyCallback;
    }
    // Every server of this service is spoken to over https; a plain URL (from a server's
    // answer, say) is refused by the library.
    tls->https_only = 1u;
}

// Text must not be null here, unlike in IsIpv6. Callers rule that out first.
bool IsIpv4(const char *text)
{
    uint8_t bytes[4];
    return KSOP_Inet_Pton(KSOP_AF_INET, text, bytes) == 1 && std::strchr(text, ':') == nullptr;
}

bool IsIpv6(const char *text)
{
    uint8_t bytes[16];
    return text != nullptr && std::strchr(text, ':') != nullptr &&
           KSOP_Inet_Pton(KXUP_Socket_Get_AF_INET6(), text, bytes) == 1;
}

}  // namespace

// Any non-zero mode selects the strict list. Both lists are static constants, so the pointer stays
// valid for the whole run and must not be freed.
const HttpCipherList *NmsCipherList(uint32_t safeMode)
{
    return safeMode != 0u ? reinterpret_cast<const HttpCipherList *>(&kStrict)
                          : reinterpret_cast<const HttpCipherList *>(&kCompatible);
}

// Must be read on the thread that did the send, and before its next one, which sets the value back
// to 0. It can be non-zero after a successful send, because the callback records the error even
// when it then accepts the certificate.
uint32_t NmsLastCertVerifyErr() { return t_lastCertVerifyErr; }

void OmRestHttpSetCaPath(char *buf, uint32_t size, uint32_t store)
{
    SetStorePath(buf, size, CERT_FILE_TYPE_CA, store, false);
}

void OmRestHttpSetCrlPath(char *buf, uint32_t size) { SetStorePath(buf, size, CERT_FILE_TYPE_CRL, kStoreDefault, true); }

// The record keeps a pointer to tls, so the caller must keep tls alive as long as param is in use.
// The URL, method and body are left to the caller.
void OmRestFillSendTls(HttpSendParam *param, HttpTlsParam *tls, bool verify, bool callback)
{
    uint32_t store = kStoreDefault;
    if (verify) {
        // The number of CAs is asked on each call, so a CA added to or removed from store 1 counts
        // from the next request on.
        if (ManagerCaCount() >= 1u) {
            store = kStoreManager;
        } else {
            NMS_LOG(NMS_LOG_INFO, "manager cert num is 0");
        }
    }
    FillTls(tls, verify, callback, store);
    param->tls = tls;
    // The safe mode is read from the configuration each time a record is filled, so a changed
    // setting needs no restart. An unreadable setting comes back as 1 and so gives the strict
    // list.
    param->ciphers = NmsCipherList(CwmpGetTlsSafeMode());
    param->timeout1 = g_timeout1.load();
    param->timeout2 = g_timeout2.load();
    param->total_timeout = OmRestTotalBound(param->timeout1, param->timeout2);
}

// Differs from OmRestFillSendTls in that it stays with store 2 and never asks for the CAs of store
// 1.
void OmRestFillTransferTls(HttpTransferParam *param, HttpTlsParam *tls, bool verify, bool callback)
{
    FillTls(tls, verify, callback, kStoreDefault);
    param->tls = tls;
    param->ciphers = NmsCipherList(CwmpGetTlsSafeMode());
    param->timeout1 = g_timeout1.load();
    param->timeout2 = g_timeout2.load();
    param->total_timeout = OmRestTotalBound(param->timeout1, param->timeout2);
}

uint32_t OmRestTotalBound(uint32_t timeout1, uint32_t timeout2) { return timeout1 + timeout2; }

void OmRestLogTimeOut(const char *what, uint32_t result, uint32_t bound)
{
    if (result == HTTPTRANS_E_TIMEOUT) {
        NMS_LOG(NMS_LOG_ERROR, "%s: no complete answer within the time-outs (%u s in all)", what, bound);
    }
}

extern "C" void NmsSetRestTimeoutsForTest(uint32_t timeout1, uint32_t timeout2)
{
    // Zero puts the built-in value back. Records filled earlier keep the time-outs they were
    // given.
    g_timeout1.store(timeout1 != 0u ? timeout1 : kTimeout1);
    g_timeout2.store(timeout2 != 0u ? timeout2 : kTimeout2);
}

// Sets no time-outs, unlike the other two fill routines; whatever the record holds for them stays.
void OmRestFillUploadTls(HttpUploadParam *param, HttpTlsParam *tls, bool verify)
{
    FillTls(tls, verify, false, kStoreDefault);
    param->tls = tls;
    param->ciphers = NmsCipherList(CwmpGetTlsSafeMode());
}

// Returns 1 to accept the certificate in spite of errCode and 0 to refuse it. Acceptance depends
// on the identity and consent that the login events left behind, compared in NmsRestIsTrustCert.
extern "C" int32_t OmNmsCertVerifyCallback(uint32_t errCode, const LoginCertInfo *cert)
{
    if (cert == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "CwmpCertVerifyCallback data = null");
        return 0;
    }
    // The precisions keep the log from reading past a field that has no terminator.
    NMS_LOG(NMS_LOG_INFO, "OmNmsCertVerifyCallback errCode[%u], issure[%.256s], cn[%.256s] sn[%.128s]\n", errCode,
            cert->issuer, cert->commonName, cert->serialNumber);
    // Recorded before the decision, since OmRestGetErrnoWithCert later needs it to tell an
    // untrusted certificate from other certificate failures.
    t_lastCertVerifyErr = errCode;
    // A chain the user could have accepted at login: not for an expired or revoked certificate.
    if (errCode != HTTPTRANS_CERT_ERR_EXPIRED && errCode != HTTPTRANS_CERT_ERR_REVOKED && NmsRestIsTrustCert(cert)) {
        NMS_LOG(NMS_LOG_INFO, "OmNmsCertVerifyCallback is trust cert");
        return 1;
    }
    return 0;
}

// Returns the result of the last send. On a result that is not transient, recv_body is left for
// the caller, who normally passes it to OmRestExtractSyncResponse; after a transient one it is
// already freed and null. With maxSends of 0 nothing is sent and the time-out code comes back.
uint32_t OmRestHttpSynSendWithin(HttpSendParam *param, int maxSends)
{
    using Clock = std::chrono::steady_clock;
    t_lastCertVerifyErr = 0u;
    // The request as a whole, its resends included, gets what its connect and one stall may take:
    // a server that drips its answer never stalls, and would hold the REST task for days.
    const uint32_t bound = OmRestTotalBound(param->timeout1, param->timeout2);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(bound);
    uint32_t result = HTTPTRANS_E_TIMEOUT;
    for (int i = 0; i < maxSends; ++i) {
        // The steady clock is used so that setting the system time neither shortens nor extends
        // the request.
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The first send always goes out, even with a bound of 0. A resend needs at least a full
        // second: with 900 ms left the loop ends and the previous result stands.
        if (i > 0 && leftMs < 1000) {
            break;
        }
        // Rounded up to whole seconds, at least 1, so that a remainder never turns into 0: 17999
        // ms gives 18, and 2300 ms gives 3.
        param->total_timeout = static_cast<uint32_t>(std::max<int64_t>((leftMs + 999) / 1000, 1));
        result = vyra_http_syn_send(param);
        if (!Transient(result)) {
            break;
        }
        // What a failed send left behind is released before the record is used again; otherwise
        // the next send could overwrite the pointers and leak the memory.
        std::free(param->rsp_headers);
        param->rsp_headers = nullptr;
        std::free(param->recv_body);
        param->recv_body = nullptr;
    }
    // A time-out code that arrives before the deadline is not logged here, as the whole bound was
    // not used up.
    if (Clock::now() >= deadline) {
        OmRestLogTimeOut("OmRestHttpSynSend", result, bound);
    }
    // Response headers are dropped on every path, so callers can't read them after this call.
    std::free(param->rsp_headers);
    param->rsp_headers = nullptr;
    return result;
}

uint32_t OmRestHttpSynSend(HttpSendParam *param) { return OmRestHttpSynSendWithin(param, kMaxSends); }

// The return value tells only how starting the request went; the answer goes to callback with
// userData. There is no resend here, and the handle of the request is not passed on.
uint32_t OmRestHttpAsynSend(const char *url, const char *body, uint32_t bodyLen, uint32_t method,
                            const HttpHeaderEntry *headers, uint32_t headerCount, uint32_t word28,
                            HttpCompletionCallback callback, void *userData)
{
    t_lastCertVerifyErr = 0u;
    HttpSendParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    // No verify callback is installed, so a certificate the user accepted at login does not help
    // an asynchronous request whose chain fails verification.
    FillTls(&tls, OmNmsRestGetTlsVerifyMode(), false, kStoreDefault);
    param.url = url;
    param.method = method;
    param.body = body;
    param.body_len = bodyLen;
    param.headers = headers;
    param.header_count = headerCount;
    param.reserved1 = word28;
    param.tls = &tls;
    param.ciphers = NmsCipherList(CwmpGetTlsSafeMode());
    param.timeout1 = g_timeout1.load();
    param.timeout2 = g_timeout2.load();
    param.total_timeout = OmRestTotalBound(param.timeout1, param.timeout2);
    param.callback = callback;
    param.user_data = userData;
    HttpHandle handle = 0;
    const uint32_t result = vyra_http_asyn_send(&param, &handle);
    explicit_bzero(&tls, sizeof(tls));
    return result;
}

// Takes over the received body: once past the null check it is freed and the pointer cleared, on
// failure too. On success the caller owns *reply and releases it with free; on failure *reply is
// not written.
uint32_t OmRestExtractSyncResponse(NmsSyncReply **reply, HttpSendParam *param)
{
    if (param->recv_body == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "sendParam.recv_body is null");
        return 1u;
    }
    uint32_t ret = 0u;
    if (reply == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "resp is null");
        ret = 1u;
    } else {
        // The length is counted up to the first NUL, so the body must be terminated, and bytes
        // after an embedded NUL are not copied.
        const size_t len = std::strlen(param->recv_body);
        auto *r = static_cast<NmsSyncReply *>(std::malloc(sizeof(NmsSyncReply) + len + 1u));
        if (r == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "malloc fail");
            ret = 1u;
        } else {
            r->status = param->status;
            r->length = static_cast<uint32_t>(len);
            std::memcpy(r->body, param->recv_body, len + 1u);
            NMS_LOG(NMS_LOG_INFO, "http response code:%u", param->status);
            *reply = r;
        }
    }
    std::free(param->recv_body);
    param->recv_body = nullptr;
    return ret;
}

// Returns a terminated copy that the caller frees. The source needs no terminator. Null stands
// both for an empty body and for a failed allocation.
char *OmRestDupBody(const char *body, uint32_t length)
{
    if (body == nullptr || length == 0u) {
        return nullptr;
    }
    auto *copy = static_cast<char *>(std::malloc(length + 1u));
    if (copy == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "memcpy_s failed");
        return nullptr;
    }
    std::memcpy(copy, body, length);
    copy[length] = '\0';
    return copy;
}

uint32_t RestGetErrno(uint32_t httpRet, uint32_t status)
{
    NMS_LOG(NMS_LOG_INFO, "http ret:%u response: %u", httpRet, status);
    // The transfer result goes before the status, which counts only when the transfer succeeded:
    // (7, 200) gives 4, (0, 401) gives 7, and (0, 404) falls to the default 6.
    if (httpRet != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "RestGetErrnoFromHttpRet uiHttpRet:%u", httpRet);
        switch (httpRet) {
            case 3u:
                return 8u;
            case 7u:
                return 4u;
            case 26u:
            case 106u:
                return 5u;
            case 107u:
                return 36u;
            case 128u:
                return 3u;
            case 160u:
                return 35u;
            default:
                return 6u;
        }
    }
    // Only 200 is success; another 2xx status such as 204 ends as 6.
    if (status == 200u) {
        return 0u;
    }
    NMS_LOG(NMS_LOG_ERROR, "RestGetErrnoFromHttpResponse StatusCode:%u", status);
    switch (status) {
        case 302u:
            return 41u;
        case 400u:
            return 58u;
        case 401u:
            return 7u;
        case 403u:
            return 59u;
        case 423u:
            return 19u;
        default:
            return 6u;
    }
}

// A separate code set from RestGetErrno, so the numbers can't be mixed: 7 is a time-out or receive
// failure here but status 401 there. A status other than 200 after a good transfer gives 14.
uint32_t OmRestGetErrnoWithCert(uint32_t httpRet, uint32_t status)
{
    if (httpRet == 0u && status == 200u) {
        return 0u;
    }
    if (httpRet == HTTPTRANS_E_TIMEOUT || httpRet == HTTPTRANS_E_RECV) {
        return 7u;
    }
    // Relies on the error the callback stored for this thread, so this must run on the sending
    // thread before it sends again.
    if (httpRet == HTTPTRANS_E_CERT) {
        return t_lastCertVerifyErr == HTTPTRANS_CERT_ERR_UNTRUSTED ? 19u : 18u;
    }
    return 14u;
}

uint32_t OmNmsRestBroadcast(uint32_t eventId, const void *data, uint32_t len)
{
    const uint32_t ret = NmsPublishFromRestTask(eventId, data, len);
    if (ret != OS_MSG_OK) {
        NMS_LOG(NMS_LOG_ERROR, "OsMsgBroadcastEvent err:%u", ret);
        return 1u;
    }
    return 0u;
}

bool RestIsIpv6Addr(const char *text) { return IsIpv6(text); }

uint32_t RestGetAddrType(const char *text, uint32_t size)
{
    // The memchr test comes before any string function, so text without a NUL within size bytes is
    // refused with 3 and not read further. A comma, as in a list of addresses, also gives 3.
    if (text == nullptr || size == 0u || memchr(text, '\0', size) == nullptr || std::strchr(text, ',') != nullptr) {
        return 3u;
    }
    if (IsIpv6(text)) {
        return 1u;
    }
    if (IsIpv4(text)) {
        return 0u;
    }
    return 2u;
}

// Returns 1 for text that is neither an address nor contains a comma; the form of the name itself
// is not checked.
uint32_t RestIsDomain(const char *text)
{
    if (text == nullptr || std::strchr(text, ',') != nullptr) {
        return 0u;
    }
    std::string host(text);
    // An IPv6 address may come in the brackets used in URLs, so "[::1]" is tested as "::1".
    // RestGetAddrType does not strip them.
    if (host.size() >= 2u && host.front() == '[' && host.back() == ']') {
        host = host.substr(1u, host.size() - 2u);
    }
    if (IsIpv6(host.c_str())) {
        NMS_LOG(NMS_LOG_INFO, "Not Domin, IPv6");
        return 0u;
    }
    if (IsIpv4(host.c_str())) {
        NMS_LOG(NMS_LOG_INFO, "Not Domain, IPv4");
        return 0u;
    }
    NMS_LOG(NMS_LOG_INFO, "domain ip");
    return 1u;
}

// Fills the positions from the front, each by a weighted draw among the entries not yet placed.
// Writing the condition as p + 1 < count keeps a count of 0 from wrapping, and the last entry
// needs no draw.
void CloudDNSSlectFirst(DnsSrvEntry *entries, uint32_t count, const NmsRandomFunc &random)
{
    for (uint32_t p = 0; p + 1u < count; ++p) {
        uint64_t sum = 0;
        for (uint32_t i = p; i < count; ++i) {
            sum += entries[i].weight;
        }
        // Guards the modulo below against a division by zero.
        if (sum == 0u) {
            continue;
        }
        uint32_t draw = 0u;
        // Without a random number this position keeps the entry it has, and the next position
        // tries again.
        if (!random(&draw)) {
            NMS_LOG(NMS_LOG_ERROR, "[CloudDNSSlectFirst]get random number is fail");
            continue;
        }
        // With weights 10, 30 and 60 the sum is 100; a draw of 1234567 gives r = 67. The running
        // sums are 10, 40 and 100, so the third entry is swapped to the front, and the next round
        // draws between 30 and 10.
        const uint64_t r = draw % sum;
        uint64_t running = 0;
        for (uint32_t i = p; i < count; ++i) {
            running += entries[i].weight;
            if (running > r) {
                if (i != p) {
                    std::swap(entries[i], entries[p]);
                }
                break;
            }
        }
    }
}

void NmsOrderSrvEntries(DnsSrvEntry *entries, uint32_t count, bool srv, const NmsRandomFunc &random)
{
    if (srv) {
        // A stable exchange sort by ascending priority.
        for (uint32_t i = 1; i < count; ++i) {
            // The strict comparison leaves entries of equal priority in their order, and only
            // neighbours are swapped.
            for (uint32_t j = i; j > 0 && entries[j - 1].priority > entries[j].priority; --j) {
                std::swap(entries[j - 1], entries[j]);
            }
        }
    }
    // A weight of 0 would never win a draw against entries that have a weight. The change stays in
    // the entries the caller gets back. Address answers arrive with priority 0 and weight 0, so
    // they form one run with equal chances.
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].weight == 0u) {
            entries[i].weight = 1u;
        }
    }
    // Weighted draws stay inside a run of equal priority, so they never move an entry ahead of one
    // with a lower priority number. Priorities 10, 10, 20 give one run of two that is drawn and a
    // single entry that is left alone.
    uint32_t start = 0;
    while (start < count) {
        uint32_t end = start + 1u;
        while (end < count && entries[end].priority == entries[start].priority) {
            ++end;
        }
        if (end - start >= 2u) {
            CloudDNSSlectFirst(entries + start, end - start, random);
        }
        start = end;
    }
}

bool NmsKeymRandom(uint32_t *out)
{
    uint8_t bytes[4] = {};
    KeymBuffer buf{bytes, sizeof(bytes)};
    if (VyraOmKeymGenRealRandom(sizeof(bytes), &buf) != 0u) {
        return false;
    }
    std::memcpy(out, bytes, sizeof(bytes));
    return true;
}

// On entry *count is the room in entries, on success the number filled in, which may be 0. When
// the lookup fails, the resolver's code is returned and neither entries nor *count is changed.
uint32_t CloudGetSrvIpListByHost(const char *host, uint32_t kind, DnsSrvEntry *entries, uint32_t *count,
                                 int32_t timeoutSec, uint32_t retries)
{
    if (host == nullptr || entries == nullptr || count == nullptr || *count == 0u) {
        return 2u;
    }
    uint32_t found = 0u;
    uint32_t ret = 0u;
    if (kind == CLOUD_E_ADDR_PROTO_SRV_HTTP || kind == CLOUD_E_ADDR_PROTO_SRV_HTTPS) {
        std::vector<DnsSrvRecord> records(*count);
        found = *count;
        ret = VYRA_NETB_DnsGetSrvBySynResolveEx(kind == CLOUD_E_ADDR_PROTO_SRV_HTTP ? "http" : "https", "tcp", host,
                                                records.data(), &found, timeoutSec, retries);
        if (ret == 0u) {
            // The count reported by the resolver is cut to the room given, so the loop can't run
            // past either array.
            found = std::min(found, *count);
            for (uint32_t i = 0; i < found; ++i) {
                DnsSrvEntry &e = entries[i];
                std::memset(&e, 0, sizeof(e));
                // The whole field is copied, so the last byte is then forced to NUL in case the
                // target fills it.
                std::memcpy(e.name, records[i].szTarget, sizeof(e.name));
                e.name[sizeof(e.name) - 1u] = '\0';
                e.priority = records[i].usPriority;
                e.weight = records[i].usWeight;
                e.family = records[i].stAddr.ulType;
                std::memcpy(e.addr, records[i].stAddr.uHost.aucIPv6, sizeof(e.addr));
                e.port = records[i].usPort;
            }
        }
    } else {
        DnsIpAddr addrs[12];
        std::memset(addrs, 0, sizeof(addrs));
        // An address lookup yields at most 12 entries, the size of the local array, however much
        // room the caller has.
        found = std::min<uint32_t>(*count, 12u);
        ret = VYRA_NETB_DnsGetIpBySynResolveEx(host, 2u, addrs, &found, timeoutSec, retries);
        if (ret == 0u) {
            found = std::min<uint32_t>(found, std::min<uint32_t>(*count, 12u));
            for (uint32_t i = 0; i < found; ++i) {
                // Address answers carry no name, priority, weight or port; clearing the entry
                // leaves these 0, and the port must come from elsewhere.
                std::memset(&entries[i], 0, sizeof(entries[i]));
                entries[i].family = addrs[i].ulType;
                std::memcpy(entries[i].addr, addrs[i].uHost.aucIPv6, sizeof(entries[i].addr));
            }
        }
    }
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "dns fail, type:%d, uiRet = %u", static_cast<int>(kind), ret);
        return ret;
    }
    NmsOrderSrvEntries(entries, found, kind != CLOUD_E_ADDR_PROTO_IP, NmsKeymRandom);
    for (uint32_t i = 0; i < found; ++i) {
        // Only IPv4 entries are logged, since the line prints just the first four address bytes as
        // one number.
        if (entries[i].family == 0u) {
            uint32_t ip = 0u;
            std::memcpy(&ip, entries[i].addr, sizeof(ip));
            NMS_LOG(NMS_LOG_INFO, "target %s, priority %u, weight %u, port %u , ip %u", entries[i].name,
                    entries[i].priority, entries[i].weight, entries[i].port, ip);
        }
    }
    NMS_LOG(NMS_LOG_INFO, "dns get addr ok %u", found);
    *count = found;
    return 0u;
}
