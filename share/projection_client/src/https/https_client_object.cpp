/*
 * The HTTPS client object: a session of the HTTP client with its buffers, callback slots, TLS
 * settings and certificate check.
 *
 * The certificate check always runs with the peer verified (SSL_VERIFY_PEER), so that the
 * result hook's verdict is the handshake's verdict: the hook decides what a failed check means
 * (refuse, or accept the one certificate the user chose to trust). A CA folder that cannot be
 * loaded therefore leaves no trust anchor and every certificate fails the check; it never turns
 * the check off.
 */
#include "https_client_object.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <ctime>
#include <new>

#include "boundsafe.h"
#include "vyra_https_clt.h"
#include "vyra_https_tls.h"
#include "vyra_os_thread.h"
#include "vyra_socket.h"

namespace {

// Process-wide, shared by all client objects. CertVerifyCallback reads it at each check; while it
// is null the verdict is 0, so even a certificate that passed verification is refused.
std::atomic<ProjectionCertResultHook> g_certHook{nullptr};
std::atomic<ProjectionHttpsSleepFunc> g_httpsSleep{nullptr};

/* The cipher ids every session offers: C030, C02F, C02C, C02B. */
constexpr uint32_t kDefaultCipherIds[] = {0x0300C030u, 0x0300C02Fu, 0x0300C02Cu, 0x0300C02Bu};
// Must match the number of entries in kDefaultCipherIds. It sizes the heap list, while the copy
// takes the size of the table: 4 ids of 4 bytes, 16 bytes. A fifth id added without raising this
// count would be written past the end of the list.
constexpr uint32_t kCipherCount = 4u;
constexpr int kStopWaitMs = 2000;
std::once_flag g_cipherOnce;
uint32_t *g_cipherList = nullptr; /* filled once for the whole process */

// The result is not null: if the heap list could not be allocated, the constant table with the
// same ids is returned. The list is shared and stays for the life of the process, so callers must
// not free it.
const uint32_t *CipherList()
{
    // A failed allocation still counts as the one run of call_once, because the lambda returns
    // normally. It is not tried again, and later calls use the constant table too.
    std::call_once(g_cipherOnce, [] {
        uint32_t *list = new (std::nothrow) uint32_t[kCipherCount];
        if (list == nullptr) {
            PC_LOGE("mem malloc fail!");
            return;
        }
        std::memcpy(list, kDefaultCipherIds, sizeof(kDefaultCipherIds));
        g_cipherList = list;
    });
    return g_cipherList != nullptr ? g_cipherList : kDefaultCipherIds;
}

// One row maps the dotted text of an identifier to a hash name. Both are string literals, so a
// returned name needs no copy and no release.
struct HashRow {
    const char *oid;
    const char *name;
};

/* Signature-algorithm identifiers and the name of their hash; the first match wins (MD5 and
 * MD2 appear twice, as the table always had them). */
constexpr HashRow kHashRows[] = {
    {"1.2.840.113549.2.5", "MD5"},          {"1.2.840.113549.2.2", "MD2"},
    {"1.3.14.3.2.26", "SHA1"},              {"2.16.840.1.101.3.4.2.4", "SHA224"},
    {"2.16.840.1.101.3.4.2.1", "SHA256"},   {"2.16.840.1.101.3.4.2.2", "SHA384"},
    {"2.16.840.1.101.3.4.2.3", "SHA512"},   {"1.3.36.3.2.2", "RIPEMD128"},
    {"1.3.36.3.2.1", "RIPEMD160"},          {"1.3.36.3.2.3", "RIPEMD256"},
    {"1.2.840.113549.1.1.4", "MD5"},        {"1.2.840.113549.1.1.2", "MD2"},
    {"1.2.840.113549.1.1.5", "SHA1"},       {"1.2.840.113549.1.1.14", "SHA224"},
    {"1.2.840.113549.1.1.11", "SHA256"},    {"1.2.840.113549.1.1.12", "SHA384"},
    {"1.2.840.113549.1.1.13", "SHA512"},    {"1.2.840.113549.2.5", "MD5"},
    {"1.2.840.113549.2.2", "MD2"},          {"1.2.840.10040.4.3", "SHA1"},
    {"2.16.840.1.101.3.4.3.1", "SHA224"},   {"2.16.840.1.101.3.4.3.2", "SHA256"},
    {"2.16.840.1.101.3.4.3.3", "SHA384"},   {"2.16.840.1.101.3.4.3.4", "SHA512"},
    {"1.3.36.3.3.1.3", "RIPEMD128"},        {"1.3.36.3.3.1.2", "RIPEMD160"},
    {"1.3.36.3.3.1.4", "RIPEMD256"},        {"1.2.643.2.2.9", "GOST3411"},
};
static_assert(sizeof(kHashRows) / sizeof(kHashRows[0]) == 28u, "28 rows");

/* Longest text copied into a 128-byte field of the record. */
constexpr int kCertTextMax = 126;

// The field must hold at least 127 bytes. The text need not be terminated, since its length is
// given. A text of 200 bytes is cut to 126, with the terminator at index 126.
void CopyCertText(char *field, const char *text, size_t len)
{
    const size_t n = len < static_cast<size_t>(kCertTextMax) ? len : static_cast<size_t>(kCertTextMax);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// A name without a common name leaves the field as it was and still gives true, so an empty string
// in the record depends on the caller having cleared it.
bool ReadCommonName(X509_NAME *name, char *field)
{
    // OpenSSL counts the terminator in the size it is given, so 127 bytes leave room for 126
    // characters, the same limit as CopyCertText.
    char text[kCertTextMax + 1] = {0};
    const int n = X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof(text));
    if (n > 0) {
        CopyCertText(field, text, static_cast<size_t>(n));
    }
    return true;
}

/* The time as text, calendar date and UTC seconds; false when it cannot be converted. */
bool ReadCertTime(const ASN1_TIME *t, char *text, int32_t *ymd, int64_t *seconds)
{
    // The raw text is copied before parsing, so the record shows it even when the conversion below
    // fails.
    CopyCertText(text, reinterpret_cast<const char *>(ASN1_STRING_get0_data(t)),
                 static_cast<size_t>(ASN1_STRING_length(t)));
    struct tm tm {};
    if (ASN1_TIME_to_tm(t, &tm) != 1) {
        PC_LOGE(" failed to parse time");
        return false;
    }
    // struct tm counts years from 1900 and months from 0: 9 March 2025 arrives as 125, 2, 9 and is
    // stored as 2025, 3, 9.
    ymd[0] = tm.tm_year + 1900;
    ymd[1] = tm.tm_mon + 1;
    ymd[2] = tm.tm_mday;
    *seconds = static_cast<int64_t>(timegm(&tm));
    return true;
}

/* The object a TLS check belongs to: the user data of the socket under the handshake. The
 * TLS layer runs every handshake step holding its socket-table mutex (not recursive), so the
 * table is read here as it stands, without taking the mutex again. */
ProjectionHttpsClient *ClientOfCheck(X509_STORE_CTX *ctx)
{
    // OpenSSL keeps the SSL of the running handshake in the store context under this index. It is
    // the one link from a certificate check back to a connection.
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl == nullptr || g_pstSockInfoList == nullptr) {
        return nullptr;
    }
    // Without a matching entry the result is null, and the check goes on without a client: the
    // fingerprint is then not noted on an object, and ProjectionClientCertResultHook treats the
    // check as one of the device's session.
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        if (g_pstSockInfoList[i].ssl == ssl) {
            return reinterpret_cast<ProjectionHttpsClient *>(g_pstSockInfoList[i].userData);
        }
    }
    return nullptr;
}

}  // namespace

/* ---- Certificate record ---- */

int32_t ProjectionCertReason(int verifyError)
{
    // Expiry, a date still to come and a name mismatch get reasons of their own; other errors fall
    // into the untrusted group. X509_V_OK maps to unknown, because there is no error to explain.
    switch (verifyError) {
    case X509_V_OK:
        return CERT_REASON_UNKNOWN;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return CERT_REASON_EXPIRED;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
        return CERT_REASON_NOT_YET_VALID;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
        return CERT_REASON_NAME_MISMATCH;
    default:
        // No local issuer, self-signed, untrusted root, bad signature in the chain: the
        // certificate cannot be traced to an authority the client trusts.
        return CERT_REASON_UNTRUSTED;
    }
}

// The whole identifier must match: "1.2.840.113549.1.1.5" gives "SHA1". Null or an identifier
// outside the table gives "SHA256", so the result can be copied without a null check, but a caller
// cannot tell this fallback from a real match.
const char *ProjectionCertHashName(const char *oidText)
{
    if (oidText != nullptr) {
        for (const HashRow &row : kHashRows) {
            if (std::strcmp(row.oid, oidText) == 0) {
                return row.name;
            }
        }
    }
    return "SHA256";
}

// Fields are filled in order: hash name, issuer, subject, start, end. A missing part ends the work
// there, leaving earlier fields filled and later ones as the caller had them, so the record must
// be cleared first. The verify result, the reason and the leaf digest are not touched;
// CertVerifyCallback sets them afterwards.
void ProjectionCertFillIssuerInfo(X509 *cert, CertfileIssuerInfo *info)
{
    if (cert == nullptr || info == nullptr) {
        return;
    }
    const X509_ALGOR *alg = X509_get0_tbs_sigalg(cert);
    if (alg == nullptr) {
        PC_LOGE("X509_get0_tbs_sigalg X509_ALGOR is null");
        return;
    }
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
    if (oid == nullptr) {
        PC_LOGE("X509_ALGOR->algorithm is null");
        return;
    }
    // The last argument of OBJ_obj2txt asks for the dotted number instead of a name. The table is
    // keyed by dotted numbers, so a name such as "sha256WithRSAEncryption" would match no row.
    char oidText[kCertTextMax + 1] = {0};
    (void)OBJ_obj2txt(oidText, sizeof(oidText), oid, 1);
    (void)strcpy_s(info->hashName, sizeof(info->hashName), ProjectionCertHashName(oidText));

    // The name belongs to the certificate, as do the subject and the two times below, so none of
    // them is freed here.
    X509_NAME *issuer = X509_get_issuer_name(cert);
    if (issuer == nullptr) {
        PC_LOGE("X509_get_issuer_name subName is null");
        return;
    }
    (void)ReadCommonName(issuer, info->comon_name);
    PC_LOGI("certfileIssuerInfo.issuer_info.comon_name %s", info->comon_name);
    X509_NAME *subject = X509_get_subject_name(cert);
    if (subject == nullptr) {
        PC_LOGE("X509_get_subject_name subName is null");
        return;
    }
    (void)ReadCommonName(subject, info->subject_name);
    PC_LOGI("certfileIssuerInfo.issuer_info.subject_name %s", info->subject_name);

    const ASN1_TIME *start = X509_get0_notBefore(cert);
    if (start == nullptr || ASN1_STRING_get0_data(start) == nullptr) {
        PC_LOGE("X509_get_notBefore is null or start->data is null");
        return;
    }
    // Used for both dates. ReadCertTime overwrites all three values on success, and the start date
    // has been copied out before the end date is read.
    int32_t ymd[3] = {0, 0, 0};
    if (!ReadCertTime(start, info->startTime, ymd, &info->startTimeT)) {
        return;
    }
    info->startYear = ymd[0];
    info->startMonth = ymd[1];
    info->startDay = ymd[2];
    PC_LOGI("startTime: %d-%d-%d, time_t:%lld", ymd[0], ymd[1], ymd[2], static_cast<long long>(info->startTimeT));
    const ASN1_TIME *end = X509_get0_notAfter(cert);
    if (end == nullptr || ASN1_STRING_get0_data(end) == nullptr) {
        PC_LOGE("X509_get_notAfter is null or end->data is null");
        return;
    }
    if (!ReadCertTime(end, info->endTime, ymd, &info->endTimeT)) {
        return;
    }
    info->endYear = ymd[0];
    info->endMonth = ymd[1];
    info->endDay = ymd[2];
    PC_LOGI("endTime: %d-%d-%d, time_t:%lld", ymd[0], ymd[1], ymd[2], static_cast<long long>(info->endTimeT));
}

/* ---- Sleeps ---- */

void ProjectionHttpsSleep(uint32_t ms)
{
    // Loaded once, so the pointer that is tested is the one that is called, even if another thread
    // replaces it in between.
    ProjectionHttpsSleepFunc fn = g_httpsSleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        OsSleepMs(ms);
    }
}

// Replaces the sleep for the whole process, including the polling in Connect. Null brings
// OsSleepMs back. The wait in StopSession does not go through it.
void ProjectionHttpsSeamSetSleep(ProjectionHttpsSleepFunc fn)
{
    g_httpsSleep.store(fn);
}

/* ---- The object ---- */

ProjectionHttpsClient::ProjectionHttpsClient()
{
    // A failed allocation leaves null instead of throwing, so a constructed object may lack a
    // buffer. SendRequest, ReadResponse and GetBody test for this before they use one.
    recvBuf_ = new (std::nothrow) uint8_t[HTTPS_RECV_BUF_LEN]();
    sendBuf_ = new (std::nothrow) uint8_t[HTTPS_SEND_BUF_LEN]();
}

// The session stops first, because its callbacks use this object and its buffers, and a handshake
// may still read the TLS settings. The settings and then the buffers follow. Both buffers are
// wiped before release, as they can hold request and response bodies.
ProjectionHttpsClient::~ProjectionHttpsClient()
{
    StopSession();
    DestroyCtlHandle();
    if (recvBuf_ != nullptr) {
        OPENSSL_cleanse(recvBuf_, HTTPS_RECV_BUF_LEN);
        delete[] recvBuf_;
    }
    if (sendBuf_ != nullptr) {
        OPENSSL_cleanse(sendBuf_, HTTPS_SEND_BUF_LEN);
        delete[] sendBuf_;
    }
}

// One hook serves all client objects. It should be set before the first connection, since checks
// without a hook are refused.
void ProjectionHttpsClient::SetCertResultHook(ProjectionCertResultHook hook)
{
    g_certHook.store(hook);
}

uint32_t ProjectionHttpsClient::Init()
{
    // Here a positive result means success, while the two calls below report success with 0.
    if (KSOP_InitSocket() <= 0) {
        PC_LOGE("KSOP_InitSocket fail.");
        return 1u;
    }
    uint32_t ret = VQSP_HTTPS_Init();
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_Init return failed!ulRet = 0x%x\n", ret);
        return ret;
    }
    ret = VQSP_HTTP_ClientInit(nullptr);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientInit return failed!ulRet = 0x%x\n", ret);
        (void)VQSP_HTTPS_Uninit();
        return ret;
    }
    return 0u;
}

uint32_t ProjectionHttpsClient::Uninit()
{
    // The session and its settings go before the layers that created them are closed.
    StopSession();
    DestroyCtlHandle();
    (void)KSOP_DInitSocket();
    (void)VQSP_HTTP_ClientUnInit();
    (void)VQSP_HTTPS_Uninit();
    return 0u;
}

// The exchange hands the pointer to one caller and leaves null behind. A second call finds nothing
// to destroy, so the error paths, DestroySession and the destructor can all call this without
// releasing the settings twice.
void ProjectionHttpsClient::DestroyCtlHandle()
{
    HttpsCtlPara *para = ctlPara_.exchange(nullptr);
    if (para != nullptr) {
        PC_LOGI("VQSP_HTTPS_DestroyCtlPara");
        (void)VQSP_HTTPS_DestroyCtlPara(para);
    }
}

// Taking the handle out with an exchange makes a repeated call do nothing. It also means that slot
// handlers run during this stop receive 0 as the handle, because CallSlot reads the emptied
// member.
void ProjectionHttpsClient::StopSession()
{
    const uint32_t handle = hHttpHandle_.exchange(0);
    if (handle != 0u) {
        PC_LOGI("VQSP_HTTP_ClientStop u_hHttpHandle: 0x%x", handle);
        // Cleared before the stop is requested: the stop event may arrive on the client's thread
        // before VQSP_HTTP_ClientStop returns. Clearing it afterwards could erase that signal and
        // cost the full wait of 2000 ms.
        stopped_.store(false);
        if (VQSP_HTTP_ClientStop(handle) == 0u) {
            /* A session that was connected ends on the client's thread, where a handshake may
             * still read the TLS settings: they outlive it (bounded wait for the stop event). */
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
            // Leaves the loop on the stop event or at the deadline; after a timeout the caller
            // carries on all the same. The steady clock keeps the limit unaffected by changes to
            // the system time.
            while (!stopped_.load() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

// Builds the TLS settings and keeps them in ctlPara_ for CreateSession to attach. The setters come
// before VQSP_HTTPS_FinalCtlPara, which closes the sequence. Where an error is returned after
// creation, the settings are destroyed first, so ctlPara_ is null again.
uint32_t ProjectionHttpsClient::CreatCtlHandle(uint32_t verify, const char *caDir)
{
    HttpsCtlPara *set = nullptr;
    uint32_t ret = VQSP_HTTPS_CreateCtlPara(&set);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_CreateCtlPara return failed!ulRet = 0x%x\n", ret);
        return ret;
    }
    // Stored before the settings are complete, so that DestroyCtlHandle can release them on the
    // error paths below.
    ctlPara_ = set;
    ret = VQSP_HTTPS_SetSslVersion(set, HTTPS_SSL_VERSION_TLS12);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_SetSslVersion return failed!ulRet = 0x%x\n", ret);
        DestroyCtlHandle();
        return ret;
    }
    if (verify == 1u) {
        /* Without a usable CA folder nothing can be trusted: the check fails and the result
         * hook reports the certificate, instead of running the session unverified. */
        const uint32_t caRet = (caDir != nullptr && caDir[0] != '\0')
                                   ? VQSP_HTTPS_SetTrustCaFileListInDir(set, caDir)
                                   : static_cast<uint32_t>(HTTPS_E_CA_DIR);
        if (caRet != 0u) {
            PC_LOGE("Call VQSP_HTTPS_SetTrustCaFile return failed!ulRet = 0x%x\n", caRet);
        }
    }
    ret = VQSP_HTTPS_SetVerifyCallBackEx(set, &ProjectionHttpsClient::CertVerifyCallback);
    PC_LOGI("VQSP_HTTPS_SetVerifyCallBackEx Ret = %d", static_cast<int>(ret));
    // The mode is 1 whatever the verify parameter says. That parameter decides whether the CA
    // folder is loaded; with 0 the check still runs and its failure goes to the result hook.
    ret = VQSP_HTTPS_SetVerifyMode(set, 1u);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_SetVerifyMode return failed!ulRet = 0x%x\n", ret);
        DestroyCtlHandle();
        return ret;
    }
    ret = VQSP_HTTPS_SetCipherList(set, CipherList(), kCipherCount, nullptr);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_SetCipherList return failed!ulRet = 0x%x\n", ret);
        DestroyCtlHandle();
        return ret;
    }
    ret = VQSP_HTTPS_SetSslShakeHandTimeOut(HTTPS_HANDSHAKE_TIMEOUT_S);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_SetSslShakeHandTimeOut return failed!ulRet = 0x%x\n", ret);
        DestroyCtlHandle();
        return ret;
    }
    ret = VQSP_HTTPS_FinalCtlPara(set);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTPS_FinalCtlPara return failed!ulRet = 0x%x\n", ret);
        DestroyCtlHandle();
        return ret;
    }
    return 0u;
}

// The order matters: the TLS settings must exist before they are attached to the HTTP handle, and
// both must be in place before Connect. The caller is expected to have ended a previous session
// with DestroySession, since the handle and settings stored here replace the old values.
uint32_t ProjectionHttpsClient::CreateSession(uint32_t verify, const char *caDir)
{
    {
        std::lock_guard<std::mutex> guard(peerLock_);
        // Forgets the previous peer, so GetPeerFingerprint gives false until a certificate has
        // been seen in the new session.
        peerSeen_ = false;
        OPENSSL_cleanse(peerSha256_, sizeof(peerSha256_));
    }
    uint32_t ret = CreatCtlHandle(verify, caDir);
    if (ret != 0u) {
        PC_LOGE("Call CreatCtlHandle return failed!ulRet = 0x%x", ret);
        return ret;
    }
    uint32_t handle = 0;
    // The address of this object travels as user data and comes back in HttpCallback, so the
    // object must stay where it is until the session has stopped.
    ret = VQSP_HTTP_ClientCreat(&handle, &ProjectionHttpsClient::HttpCallback, reinterpret_cast<uintptr_t>(this));
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientCreat return failed!ulRet = 0x%x", ret);
        DestroyCtlHandle();
        return ret;
    }
    // From here the object owns the handle: StopSession finds it in this member, also when one of
    // the steps below fails.
    hHttpHandle_.store(handle);
    ret = VQSP_HTTP_ClientSetSslCtrlHandle(handle, ctlPara_.load());
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientSetSslCtrlHandle return failed!ulRet = 0x%x", ret);
        DestroyCtlHandle();
        return ret;
    }
    ret = VQSP_HTTP_ClientSetTimeout(handle, HTTPS_SESSION_TIMEOUT_S);
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientSetTimeout return failed!ulRet = 0x%x", ret);
        DestroyCtlHandle();
        return ret;
    }
    return 0u;
}

void ProjectionHttpsClient::DestroySession()
{
    StopSession();
    DestroyCtlHandle();
}

// Returns 1 for success and 0 for a refused slot or null handler, the reverse of the session
// calls, where 0 is success. Registering a slot again replaces its handler. OnEvent calls slots 0
// to 3 and 5 to 7, so a handler in slot 4 would not be called from there.
uint32_t ProjectionHttpsClient::RegisterCallback(uint32_t slot, ProjectionHttpsHandler handler, uintptr_t userValue)
{
    if (slot >= HTTPS_CALLBACK_SLOTS || handler == nullptr) {
        return 0u;
    }
    slots_[slot].handler = handler;
    slots_[slot].userValue = userValue;
    slots_[slot].enabled = 1u;
    return 1u;
}

// Starts the connection and, with a non-zero waitMs, polls the status that OnEvent sets until it
// is up, failed or out of time. With waitMs 0, a result of 0 means just that the attempt has
// begun; the outcome arrives through slot 3 or 5.
uint32_t ProjectionHttpsClient::Connect(const char *url, uint32_t waitMs)
{
    PC_LOGI("Connect urlen %u", url != nullptr ? static_cast<uint32_t>(std::strlen(url)) : 0u);
    uint32_t ret = SetRequestLine("POST", url, "HTTP/1.1");
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientSetRequestLine return ulRet = 0x%x", ret);
        return ret;
    }
    // Reset before the connect call, because the result may come from another thread at once. A
    // reset after it could overwrite that result and leave the loop waiting until the timeout.
    enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
    ret = VQSP_HTTP_ClientConnectTo(hHttpHandle_.load());
    PC_LOGI("connect res: %d", static_cast<int>(ret));
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientConnectTo return ulRet = 0x%x", ret);
        return ret;
    }
    if (waitMs == 0u) {
        return 0u;
    }
    uint32_t sumTime = 0;
    // sumTime adds up the requested sleeps, not measured time, so the wait ends on a whole poll
    // step: if the step were 10 ms, a waitMs of 25 would end at 30.
    while (enConnectionStatus_.load(std::memory_order_acquire) == HTTPS_CONN_NONE && sumTime < waitMs) {
        ProjectionHttpsSleep(HTTPS_CONNECT_POLL_MS);
        sumTime += HTTPS_CONNECT_POLL_MS;
    }
    // Read once, so that the decision and the log use the same value. An event that arrived during
    // the last sleep still counts as success.
    const uint32_t status = enConnectionStatus_.load(std::memory_order_acquire);
    if (status == HTTPS_CONN_UP) {
        PC_LOGI("enConnectionStatus is success: %d, sumTime: %u", static_cast<int>(status), sumTime);
        return 0u;
    }
    PC_LOGE("enConnectionStatus is not success: %d, sumTime: %u", static_cast<int>(status), sumTime);
    // Puts a failed attempt back to the idle state, in which OnEvent ignores writable events.
    enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
    return 1u;
}

// The counters go to zero so that no rest of an old body is offered and GetBody gives -1 until
// another response is read. The HTTP handle and the TLS settings are kept.
uint32_t ProjectionHttpsClient::Disconnect()
{
    enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
    bodyLength_.store(0);
    recvLength_.store(0);
    bodyRemaining_.store(0);
    bodyOffset_.store(0);
    return VQSP_HTTP_ClientDisconnect(hHttpHandle_.load());
}

// Unlike StopSession, this keeps the handle in the object and does not wait for the stop event.
uint32_t ProjectionHttpsClient::Stop()
{
    return VQSP_HTTP_ClientStop(hHttpHandle_.load());
}

uint32_t ProjectionHttpsClient::SetRequestLine(const char *method, const char *url, const char *version)
{
    PC_LOGI("iMethodLen : %u, iRequestUrlLen : %u, iProtocolLen : %u",
            method != nullptr ? static_cast<uint32_t>(std::strlen(method)) : 0u,
            url != nullptr ? static_cast<uint32_t>(std::strlen(url)) : 0u,
            version != nullptr ? static_cast<uint32_t>(std::strlen(version)) : 0u);
    return VQSP_HTTP_ClientSetRequestLine(hHttpHandle_.load(), method, url, version);
}

// Deletes the headers set so far, so headers added with SetHeader must come after this call or
// they are lost. If one default fails, the ones before it stay set.
uint32_t ProjectionHttpsClient::InitDefaultHeader()
{
    const uint32_t handle = hHttpHandle_.load();
    (void)VQSP_HTTP_ClientDelAllHeader(handle);
    static const char *const kHeaders[][2] = {
        {"X-Requested-With", "XMLHttpRequest"},
        {"TermType", HTTPS_DEFAULT_TERM_TYPE},
        {"Content-Type", "application/octet-stream"},
    };
    for (const auto &h : kHeaders) {
        const uint32_t ret = VQSP_HTTP_ClientSetHeader(handle, h[0], h[1]);
        if (ret != 0u) {
            PC_LOGE("Call VQSP_HTTP_ClientSetHeader return ulRet = 0x%x\n", ret);
            return ret;
        }
    }
    return 0u;
}

uint32_t ProjectionHttpsClient::SetHeader(const char *name, const char *value)
{
    return VQSP_HTTP_ClientSetHeader(hHttpHandle_.load(), name, value);
}

// Copies the body and sends the request head. The body itself goes out later, when writable events
// lead OnEvent to SendNextBodyPart, so a result of 0 does not mean that the body has been sent.
// The caller's buffer is no longer needed after the return.
uint32_t ProjectionHttpsClient::SendRequest(const uint8_t *body, uint32_t length)
{
    if (sendBuf_ == nullptr) {
        PC_LOGE("u_pcSendBuf is null");
        return 1u;
    }
    // A length equal to the buffer size is refused as well. The copy below has its own limit,
    // HTTPS_BODY_MAX_LEN.
    if (length >= HTTPS_SEND_BUF_LEN) {
        PC_LOGE("ulDataLength[%u] is over 1M , return err", length);
        return 1u;
    }
    // Removes the previous body and its counters first. A null or empty body therefore leaves
    // nothing to send, and the request consists of its head.
    std::memset(sendBuf_, 0, HTTPS_BODY_MAX_LEN);
    bodyLength_.store(0);
    bodyRemaining_.store(0);
    bodyOffset_.store(0);
    bodyWiped_.store(false);
    if (body != nullptr && length != 0u) {
        if (memcpy_s(sendBuf_, HTTPS_BODY_MAX_LEN, body, length) != 0) {
            PC_LOGE("secure func return fail, error code : %d", 1);
            return 1u;
        }
        // Set after the copy has succeeded and before the head is sent, because a writable event
        // may follow the head at once and must find the body ready.
        bodyLength_.store(length);
        bodyRemaining_.store(length);
    }
    const uint32_t ret = VQSP_HTTP_ClientSendHead(hHttpHandle_.load());
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientSendHead return ulRet = 0x%x\n", ret);
    }
    return ret;
}

// Sends what is left and moves the position by what was taken. For a body of 1000 bytes of which
// 600 are accepted, the offset becomes 600 and the rest 400; the next writable event offers those
// 400, and when they are gone the buffer is wiped.
void ProjectionHttpsClient::SendNextBodyPart()
{
    const uint32_t offset = bodyOffset_.load();
    const uint32_t remaining = bodyRemaining_.load();
    uint32_t sent = 0;
    const uint32_t ret = VQSP_HTTP_ClientSendBody(hHttpHandle_.load(), sendBuf_ + offset, remaining, &sent);
    // On failure the position is unchanged, so the next writable event offers the same part again.
    if (ret != 0u) {
        PC_LOGE("Call VQSP_HTTP_ClientSendBody return ulRet = 0x%x", ret);
        return;
    }
    // Keeps the subtraction below from wrapping: 400 minus 401 in unsigned arithmetic would leave
    // a huge remainder and push later reads past the buffer.
    if (sent > remaining) {
        sent = remaining;
    }
    bodyOffset_.store(offset + sent);
    bodyRemaining_.store(remaining - sent);
    if (remaining == sent) {
        /* The body may hold a password: nothing of it stays once it has been written. */
        OPENSSL_cleanse(sendBuf_, HTTPS_SEND_BUF_LEN);
        bodyWiped_.store(true);
    }
}

uint32_t ProjectionHttpsClient::ReadResponse()
{
    if (recvBuf_ == nullptr) {
        PC_LOGE("mRcvBuf is null!");
        return 1u;
    }
    const uint32_t handle = hHttpHandle_.load();
    char version[16] = {0};
    char reason[128] = {0};
    // Stays 0 if no status line can be read. That is outside the redirect range, so the body is
    // still fetched and 0 is stored as the HTTP status.
    uint32_t status = 0;
    (void)VQSP_HTTP_ClientGetStatusLine(handle, version, sizeof(version), &status, reason, sizeof(reason));
    // Covers 300 to 303 and 305 to 307. For these the body is not read, and the stored status and
    // received length keep their earlier values. 304 takes the normal path.
    if (status >= 300u && status <= 307u && status != 304u) {
        /* A body already wiped after sending is not offered again: it would go out as zeros. */
        if (!bodyWiped_.load()) {
            // Rewinds a body that was partly sent: with 600 of 1000 bytes gone, the rest becomes
            // 1000 and the offset 0, so the next writable event starts from the beginning.
            bodyRemaining_.store(bodyLength_.load());
            bodyOffset_.store(0);
        }
        PC_LOGE("lStatus = 0x%x\n", status);
        return 1u;
    }
    httpStatus_.store(static_cast<int32_t>(status));
    std::memset(recvBuf_, 0, HTTPS_RECV_BUF_LEN);
    uint32_t received = 0;
    const uint32_t ret = VQSP_HTTP_ClientGetBody(handle, recvBuf_, HTTPS_RECV_READ_LEN, &received);
    // GetBody copies this many bytes out of recvBuf_, so a reported count above the requested read
    // length is cut to it.
    recvLength_.store(received > HTTPS_RECV_READ_LEN ? HTTPS_RECV_READ_LEN : received);
    return ret;
}

// Copies from the start of the stored response without consuming it, so a second call gives the
// same bytes. With 500 bytes received and a buffer of 100, it copies 100 and returns 100. It gives
// -1 when there is no response data or no buffer, and adds no terminator.
int32_t ProjectionHttpsClient::GetBody(uint8_t *buffer, uint32_t size)
{
    const uint32_t received = recvLength_.load();
    if (recvBuf_ == nullptr || buffer == nullptr || received == 0u) {
        return -1;
    }
    const uint32_t n = received < size ? received : size;
    std::memcpy(buffer, recvBuf_, n);
    return static_cast<int32_t>(n);
}

// The index is not checked here; OnEvent passes constants, and a new one must be below
// HTTPS_CALLBACK_SLOTS. An empty slot is skipped.
void ProjectionHttpsClient::CallSlot(uint32_t slot, uint32_t event)
{
    const ProjectionHttpsSlot &s = slots_[slot];
    if (s.enabled != 0u && s.handler != nullptr) {
        (void)s.handler(hHttpHandle_.load(), s.userValue, event);
    }
}

// Turns library events into object state and slot calls. The connection status is updated before
// the handler runs, so a handler, or a thread polling in Connect, sees the new state.
void ProjectionHttpsClient::OnEvent(uint32_t event)
{
    lastEvent_.store(static_cast<int32_t>(event));
    switch (event) {
        case VQSP_HTTP_EVT_CONNECTED:
            enConnectionStatus_.store(HTTPS_CONN_UP, std::memory_order_release);
            CallSlot(3u, event);
            break;
        case VQSP_HTTP_EVT_CONNECT_FAIL:
            enConnectionStatus_.store(HTTPS_CONN_FAILED, std::memory_order_release);
            PC_LOGE("Call HttpCallback return state = %d\n", static_cast<int>(event));
            CallSlot(5u, event);
            break;
        case VQSP_HTTP_EVT_WRITABLE:
            if (enConnectionStatus_.load(std::memory_order_acquire) != HTTPS_CONN_UP) {
                break;
            }
            // The body goes first. Slot 0 is called on a writable event that finds nothing left to
            // send, so the event that writes the last part does not reach it, but a following one
            // does.
            if (bodyRemaining_.load() != 0u) {
                SendNextBodyPart();
            } else {
                CallSlot(0u, event);
            }
            break;
        // The response is read before slot 1 is called, so its handler can fetch the data with
        // GetBody. The handler also runs when ReadResponse reports an error or a redirect.
        case VQSP_HTTP_EVT_COMPLETE:
            (void)ReadResponse();
            CallSlot(1u, event);
            break;
        // Shares slot 1 with the completed response; the handler tells the two apart by the event
        // value.
        case VQSP_HTTP_EVT_READ_FAIL:
            PC_LOGE("Call HttpCallback return state = %d\n", static_cast<int>(event));
            CallSlot(1u, event);
            responseDone_.store(1u);
            break;
        case VQSP_HTTP_EVT_CLOSED: {
            // Saved first, because the calls below may change errno before it is logged.
            const int err = errno;
            enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
            char text[128] = {0};
            // This form of strerror_r returns the message and may point to a fixed string instead
            // of filling text, so the returned pointer is the one to print.
            const char *desc = strerror_r(err, text, sizeof(text));
            PC_LOGE("Call HttpCallback return state:%d, errno:%d, errdesc:%s", static_cast<int>(event), err,
                    desc != nullptr ? desc : "");
            CallSlot(6u, event);
            break;
        }
        // Calls no slot. The outcome is left in the stored status, 0 when there is no status line,
        // and in the done flag.
        case VQSP_HTTP_EVT_ERROR: {
            const uint32_t handle = hHttpHandle_.load();
            PC_LOGE("Call HttpCallback return state = %d, hHttpClientModule = %#x\n", static_cast<int>(event), handle);
            char version[16] = {0};
            char reason[128] = {0};
            uint32_t status = 0;
            if (VQSP_HTTP_ClientGetStatusLine(handle, version, sizeof(version), &status, reason, sizeof(reason)) !=
                0u) {
                status = 0;
            }
            httpStatus_.store(static_cast<int32_t>(status));
            responseDone_.store(1u);
            break;
        }
        case VQSP_HTTP_EVT_DISCONNECTED:
            enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
            PC_LOGI("Call HttpCallback return state = %d\n", static_cast<int>(event));
            CallSlot(7u, event);
            break;
        case VQSP_HTTP_EVT_STOPPED:
            enConnectionStatus_.store(HTTPS_CONN_NONE, std::memory_order_release);
            PC_LOGI("Call HttpCallback return state = %d\n", static_cast<int>(event));
            CallSlot(2u, event);
            // Set last: once StopSession sees it, the TLS settings and the object itself may be
            // destroyed, so nothing after this line may touch a member.
            stopped_.store(true);
            break;
        default:
            break;
    }
}

void ProjectionHttpsClient::HttpCallback(uint32_t handle, uintptr_t userData, uint32_t event)
{
    (void)handle;
    auto *self = reinterpret_cast<ProjectionHttpsClient *>(userData);
    if (self != nullptr) {
        self->OnEvent(event);
    }
}

// Called during the handshake, while another thread may be reading, hence the lock. The input must
// hold CERT_SHA256_LEN bytes.
void ProjectionHttpsClient::NotePeerFingerprint(const uint8_t *sha256)
{
    std::lock_guard<std::mutex> guard(peerLock_);
    std::memcpy(peerSha256_, sha256, CERT_SHA256_LEN);
    peerSeen_ = true;
}

// The fingerprint is noted before the hook gives its verdict, so it is available for a refused
// certificate too. On false the output is left untouched.
bool ProjectionHttpsClient::GetPeerFingerprint(uint8_t out[CERT_SHA256_LEN]) const
{
    std::lock_guard<std::mutex> guard(peerLock_);
    if (!peerSeen_) {
        return false;
    }
    std::memcpy(out, peerSha256_, CERT_SHA256_LEN);
    return true;
}

// OpenSSL may call this several times in one handshake, for different links of the chain and for
// different errors. Each call notes the peer's fingerprint, builds a record and asks the hook; 1
// lets verification go on and 0 ends it as failed. Calls that passed also reach the hook, with an
// otherwise mostly empty record.
int ProjectionHttpsClient::CertVerifyCallback(int preverify, X509_STORE_CTX *ctx)
{
    PC_LOGI(" VerifyResult %d", preverify);
    /* Cleared over more than the record, as the record always was. */
    union {
        CertfileIssuerInfo info;
        uint8_t raw[CERT_INFO_CLEAR_LEN];
    } rec;
    // ProjectionCertFillIssuerInfo may stop early, and its skipped fields must then read as empty.
    std::memset(&rec, 0, sizeof(rec));

    uint8_t leaf[CERT_SHA256_LEN] = {0};
    bool haveLeaf = false;
    ProjectionHttpsClient *client = nullptr;
    if (ctx != nullptr) {
        client = ClientOfCheck(ctx);
        /* The certificate the peer presented (the chain's end), whatever link is checked now. */
        X509 *target = X509_STORE_CTX_get0_cert(ctx);
        unsigned int len = 0;
        if (target != nullptr && X509_digest(target, EVP_sha256(), leaf, &len) == 1 && len == CERT_SHA256_LEN) {
            haveLeaf = true;
            if (client != nullptr) {
                client->NotePeerFingerprint(leaf);
            }
        }
    }
    if (preverify != 1) {
        if (ctx == nullptr) {
            PC_LOGE("argForHTTP is null");
        } else {
            // This is the link that failed, which can be an issuer further up the chain. The names
            // and dates in the record come from it, while leafSha256 identifies the peer's own
            // certificate.
            X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
            if (cert == nullptr) {
                PC_LOGE("ctx is null");
            } else {
                ProjectionCertFillIssuerInfo(cert, &rec.info);
            }
        }
    }
    rec.info.verifyResult = preverify == 1 ? 1 : 0;
    if (preverify != 1 && ctx != nullptr) {
        rec.info.verifyReason = ProjectionCertReason(X509_STORE_CTX_get_error(ctx));
    }
    if (preverify != 1 && haveLeaf) {
        std::memcpy(rec.info.leafSha256, leaf, CERT_SHA256_LEN);
    }
    PC_LOGI("return certfileIssuerInfo");
    ProjectionCertResultHook hook = g_certHook.load();
    // The hook gets null in place of the digest when none could be computed, so it cannot mistake
    // 32 zero bytes for a fingerprint. The record lives on this stack frame and must not be kept
    // after the hook returns.
    const uint32_t verdict = hook != nullptr ? hook(&rec.info, haveLeaf ? leaf : nullptr, client) : 0u;
    OPENSSL_cleanse(leaf, sizeof(leaf));
    // Just the value 1 accepts; another non-zero verdict, such as 2, counts as a refusal.
    return verdict == 1u ? 1 : 0;
}
