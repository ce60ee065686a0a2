/*
 * The X.509 reader on OpenSSL 3.
 */
#include "cert_file.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>

#include "cert_frame.h"
#include "cert_util.h"

namespace cert {
namespace {

constexpr size_t kNameMax = 128u;
constexpr size_t kSerialMax = 127u;
constexpr int64_t kDaySeconds = 86400;
/* The pass phrase handed to the PEM reader when none is given: never a prompt on a terminal. */
char kNoPassword[] = "";

std::atomic<CertNowFunc> g_now{nullptr};

int64_t Now()
{
    CertNowFunc now = g_now.load();
    return now != nullptr ? now() : static_cast<int64_t>(std::time(nullptr));
}

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct BnFree {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

void FreeStack(STACK_OF(X509_INFO) *stack) { sk_X509_INFO_pop_free(stack, X509_INFO_free); }

BioPtr TextBio(const std::string &text)
{
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

STACK_OF(X509_INFO) *ReadStack(const std::string &text, const char *bioFail)
{
    BioPtr bio = TextBio(text);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", bioFail);
        return nullptr;
    }
    STACK_OF(X509_INFO) *stack = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, kNoPassword);
    ERR_clear_error();
    return stack;
}

/* The common name of a name; false without one. */
bool CommonName(X509_NAME *name, std::string *out)
{
    char buf[kNameMax] = {0};
    if (name == nullptr || X509_NAME_get_text_by_NID(name, NID_commonName, buf, sizeof(buf)) < 0) {
        return false;
    }
    *out = buf;
    return true;
}

/* A certificate time as seconds since 1970 (UTC fields, never the local zone). */
bool TimeOf(const ASN1_TIME *t, int64_t *out)
{
    struct tm fields = {};
    if (t == nullptr || ASN1_TIME_to_tm(t, &fields) != 1) {
        return false;
    }
    *out = static_cast<int64_t>(timegm(&fields));
    return true;
}

uint32_t OverdueOf(int64_t end, uint32_t thresholdDays)
{
    const int64_t now = Now();
    if (end < now) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cert overdued curtime:%ld, expires:%ld", static_cast<long>(now),
                     static_cast<long>(end));
        return kOverdue;
    }
    if (end < now + static_cast<int64_t>(thresholdDays) * kDaySeconds) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cert will overdue curtime:%ld, threshold:%u", static_cast<long>(now),
                     thresholdDays);
        return kWillOverdue;
    }
    return kOverdueNormal;
}

// One bound of the leaf's validity (read by get) as broken-down time; 1 (failLog logged) when
// there is no leaf or the time cannot be read.
uint32_t LeafTime(X509 *leaf, const ASN1_TIME *(*get)(const X509 *), const char *failLog, struct tm *out)
{
    if (out == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "err input");
        return 1u;
    }
    const ASN1_TIME *t = leaf != nullptr ? get(leaf) : nullptr;
    if (t == nullptr || ASN1_TIME_to_tm(t, out) != 1) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", failLog);
        return 1u;
    }
    return 0u;
}

}  // namespace

void CertSetNowForTest(CertNowFunc now) { g_now.store(now); }

int64_t CertNow() { return Now(); }

CertFile::~CertFile()
{
    m_x509InfoList.clear();
    if (parsed_ != nullptr) {
        FreeStack(parsed_);
    }
}

X509 *CertFile::Leaf() const { return m_x509InfoList.empty() ? nullptr : m_x509InfoList[0]->x509; }

uint32_t CertFile::Parse(const std::string &text, uint32_t *count)
{
    if (count != nullptr) {
        *count = 0u;
    }
    m_x509InfoList.clear();
    if (parsed_ != nullptr) {
        FreeStack(parsed_);
    }
    parsed_ = ReadStack(text, "BIO_new error");
    if (parsed_ == nullptr || sk_X509_INFO_num(parsed_) <= 0) {
        return 1u;
    }
    const int n = sk_X509_INFO_num(parsed_);
    if (count != nullptr) {
        *count = static_cast<uint32_t>(n);
    }
    for (int i = 0; i < n; ++i) {
        X509_INFO *info = sk_X509_INFO_value(parsed_, i);
        if (info == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "sk_X509_INFO_value error");
            continue;
        }
        if (info->x509 == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "sk_X509_INFO_value x509 error");
            continue;
        }
        m_x509InfoList.push_back(info);
    }
    return m_x509InfoList.empty() ? 1u : 0u;
}

uint32_t CertFile::Parse(const std::string &text) { return Parse(text, nullptr); }

uint32_t CertFile::CheckPrvKeyMatch(const char *key, size_t len, const char *password)
{
    X509 *leaf = Leaf();
    if (leaf == nullptr || key == nullptr || len > static_cast<size_t>(INT32_MAX)) {
        return 1u;
    }
    BioPtr bio(BIO_new_mem_buf(key, static_cast<int>(len)));
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new prvkey bioIn error");
        return 1u;
    }
    PkeyPtr pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr,
                                         password != nullptr ? const_cast<char *>(password) : kNoPassword));
    if (pkey == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "get prvkey error");
        return 1u;
    }
    if (X509_check_private_key(leaf, pkey.get()) != 1) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "cert match with prvKey fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "cert match with prvKey success");
    return 0u;
}

uint32_t CertFile::GetIssuerName(std::string *out)
{
    X509 *leaf = Leaf();
    if (leaf == nullptr) {
        return 1u;
    }
    if (!CommonName(X509_get_issuer_name(leaf), out)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_issuer_name error");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get issuer name:%s", out->c_str());
    return 0u;
}

uint32_t CertFile::GetSubjectName(std::string *out)
{
    X509 *leaf = Leaf();
    if (leaf == nullptr) {
        return 1u;
    }
    if (!CommonName(X509_get_subject_name(leaf), out)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_subject_name error");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get subject name successful");
    return 0u;
}

std::string CertFile::NormaliseSerial(const std::string &serial)
{
    std::string out = serial;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    TrimHead(&out, "00");
    return out;
}

uint32_t CertFile::GetSerialNumber(std::string *out)
{
    X509 *leaf = Leaf();
    const ASN1_INTEGER *sn = leaf != nullptr ? X509_get0_serialNumber(leaf) : nullptr;
    if (sn == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_serialNumber error");
        return 1u;
    }
    std::unique_ptr<BIGNUM, BnFree> bn(ASN1_INTEGER_to_BN(sn, nullptr));
    if (bn == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ASN1_INTEGER_to_BN error");
        return 1u;
    }
    char *hex = BN_bn2hex(bn.get());
    if (hex == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "BN_bn2hex error");
        return 1u;
    }
    const std::string text = NormaliseSerial(hex);
    OPENSSL_free(hex);
    if (text.size() > kSerialMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Get serialLength:%zu is error!", text.size());
        return 1u;
    }
    *out = text;
    CERT_SRV_LOG(CERT_SRV_INFO, "get serial number successful");
    return 0u;
}

uint32_t CertFile::GetNotBefore(struct tm *out)
{
    return LeafTime(Leaf(), X509_get0_notBefore, "X509_get_notBefore error", out);
}

uint32_t CertFile::GetNotAfter(struct tm *out)
{
    return LeafTime(Leaf(), X509_get0_notAfter, "X509_get_notAfter error", out);
}

uint32_t CertFile::GetPubKeyBits(uint32_t *out)
{
    X509 *leaf = Leaf();
    EVP_PKEY *key = leaf != nullptr ? X509_get0_pubkey(leaf) : nullptr;
    if (key == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_pubkey error");
        return 1u;
    }
    *out = static_cast<uint32_t>(EVP_PKEY_get_bits(key));
    CERT_SRV_LOG(CERT_SRV_INFO, "pubkey size:%u", *out);
    return 0u;
}

bool CertFile::IsGmKey()
{
    X509 *leaf = Leaf();
    EVP_PKEY *key = leaf != nullptr ? X509_get0_pubkey(leaf) : nullptr;
    if (key == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_pubkey error");
        return false;
    }
    return IsSm2Key(key);
}

bool CertFile::IsSm2Key(const EVP_PKEY *key)
{
    if (key == nullptr) {
        return false;
    }
    if (EVP_PKEY_is_a(key, "SM2") == 1) {
        return true;
    }
    // An EC key on the SM2 curve is an SM2 key too; any other curve is plain ECDSA.
    char group[64] = {};
    size_t len = 0;
    if (EVP_PKEY_is_a(key, "EC") != 1 ||
        EVP_PKEY_get_group_name(key, group, sizeof(group), &len) != 1) {
        ERR_clear_error();
        return false;
    }
    return OBJ_txt2nid(group) == NID_sm2;
}

bool CertFile::IsCaCert()
{
    X509 *leaf = Leaf();
    if (leaf == nullptr) {
        return false;
    }
    BASIC_CONSTRAINTS *bc =
        static_cast<BASIC_CONSTRAINTS *>(X509_get_ext_d2i(leaf, NID_basic_constraints, nullptr, nullptr));
    const bool ca = bc != nullptr && bc->ca != 0;
    BASIC_CONSTRAINTS_free(bc);
    return ca;
}

bool CertFile::IsUsableAsCa()
{
    X509 *leaf = Leaf();
    return leaf != nullptr && X509_check_ca(leaf) != 0;
}

bool CertFile::IsWeakSignAlg()
{
    X509 *leaf = Leaf();
    if (leaf == nullptr) {
        return false;
    }
    const int nid = X509_get_signature_nid(leaf);
    CERT_SRV_LOG(CERT_SRV_INFO, "cert nid %u, md2 %u, md4 %u, md5 %u, sha1 %u sha1WithRSA %u",
                 static_cast<unsigned>(nid), static_cast<unsigned>(NID_md2), static_cast<unsigned>(NID_md4),
                 static_cast<unsigned>(NID_md5), static_cast<unsigned>(NID_sha1),
                 static_cast<unsigned>(NID_sha1WithRSAEncryption));
    // The signature's digest decides, whatever the key type (md5WithRSA, ecdsa-with-SHA1 and
    // dsaWithSHA1 are as weak as their digests).
    int md = NID_undef;
    int pk = NID_undef;
    if (OBJ_find_sigid_algs(nid, &md, &pk) != 1) {
        md = nid;
    }
    return md == NID_md2 || md == NID_md4 || md == NID_md5 || md == NID_sha1 || nid == NID_sha1WithRSAEncryption;
}

bool CertFile::IsPubKeyLengthValid(uint32_t bits, bool skip)
{
    if (skip) {
        return true;
    }
    X509 *leaf = Leaf();
    EVP_PKEY *key = leaf != nullptr ? X509_get0_pubkey(leaf) : nullptr;
    if (key == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_pubkey error");
        return false;  // a key that cannot be read is no valid key
    }
    // An SM2 key is an elliptic-curve key of its own type here: it counts as EC.
    if (EVP_PKEY_is_a(key, "EC") == 1 || EVP_PKEY_is_a(key, "SM2") == 1) {
        CERT_SRV_LOG(CERT_SRV_INFO, "pubkey ecdsa");
        return bits >= 224u;
    }
    const int base = EVP_PKEY_get_base_id(key);
    if (EVP_PKEY_is_a(key, "DSA") == 1) {
        CERT_SRV_LOG(CERT_SRV_INFO, "pubkey dsa");
    } else if (EVP_PKEY_is_a(key, "RSA") == 1) {
        CERT_SRV_LOG(CERT_SRV_INFO, "pubkey rsa");
    } else {
        CERT_SRV_LOG(CERT_SRV_INFO, "pubkey unknow %u", static_cast<unsigned>(base));
    }
    return bits >= 2048u;
}

bool CertFile::IsCertInUse(const struct tm &notBefore)
{
    struct tm fields = notBefore;
    const int64_t start = static_cast<int64_t>(timegm(&fields));
    const int64_t now = Now();
    if (now < start) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cert not in used:%ld-%ld", static_cast<long>(now), static_cast<long>(start));
        return false;
    }
    return true;
}

uint32_t CertFile::GetOverdueType(uint32_t thresholdDays)
{
    uint32_t type = kOverdueNormal;
    for (X509_INFO *info : m_x509InfoList) {
        int64_t end = 0;
        if (!TimeOf(X509_get0_notAfter(info->x509), &end)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get expiresTime null");
            return kOverdue;
        }
        const uint32_t one = OverdueOf(end, thresholdDays);
        type = one < type ? one : type;
    }
    return type;
}

uint32_t CertFile::GetChainMinDays(uint32_t thresholdDays)
{
    uint32_t min = kChainDaysMax;
    const int64_t now = Now();
    for (X509_INFO *info : m_x509InfoList) {
        const ASN1_TIME *t = X509_get0_notAfter(info->x509);
        if (t == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get expiresTime null");
            return min;
        }
        uint32_t days = kChainDaysMax;
        int64_t end = 0;
        if (!TimeOf(t, &end)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "ASN1_TIME_to_tm error");
        } else {
            const int64_t from = now + static_cast<int64_t>(thresholdDays) * kDaySeconds;
            days = from >= end ? 0u : static_cast<uint32_t>((end - from) / kDaySeconds);
        }
        min = days < min ? days : min;
    }
    return min;
}

bool CertFile::GetSecondCertNotAfter(int64_t *out)
{
    const size_t n = m_x509InfoList.size();
    if (n < 2u || n > 4u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "m_x509InfoList.size = %zu", n);
        return false;
    }
    const ASN1_TIME *t = X509_get0_notAfter(m_x509InfoList[1]->x509);
    if (t == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_notAfter fail");
        return false;
    }
    if (!TimeOf(t, out)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ASN1_TIME_to_tm error");
        return false;
    }
    return true;
}

uint32_t CertFile::GetRsaMaxDataLen(uint32_t padding)
{
    X509 *leaf = Leaf();
    EVP_PKEY *key = leaf != nullptr ? X509_get0_pubkey(leaf) : nullptr;
    if (key == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_pubkey error");
        return 1u;
    }
    if (EVP_PKEY_is_a(key, "RSA") != 1) {
        CERT_SRV_LOG(CERT_SRV_ERR, "pubkey info rsa null");
        return 1u;
    }
    const uint32_t size = static_cast<uint32_t>(EVP_PKEY_get_size(key));
    switch (padding) {
        case kRsaPkcs1:
            return size - 11u;
        case kRsaNone:
            return size;
        case kRsaOaep:
            return size - 42u;
        default:
            CERT_SRV_LOG(CERT_SRV_ERR, "Unsupported padding type.\n");
            return 0u;
    }
}

uint32_t CertFile::RsaPublicEncrypt(const uint8_t *data, int len, uint8_t *out)
{
    X509 *leaf = Leaf();
    EVP_PKEY *key = leaf != nullptr ? X509_get0_pubkey(leaf) : nullptr;
    if (data == nullptr || out == nullptr || len <= 0 || key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1 ||
        len != EVP_PKEY_get_size(key)) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "Invalid input parameters");
        return 1u;
    }
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t outLen = static_cast<size_t>(len);
    bool ok = ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
              EVP_PKEY_encrypt(ctx, out, &outLen, data, static_cast<size_t>(len)) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
        char err[256] = {0};
        ERR_error_string_n(ERR_get_error(), err, sizeof(err));
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "RSA_public_encrypt err: %s", err);
        return 1u;
    }
    return 0u;
}

X509_INFO *ParseFirstCertInfo(const std::string &text)
{
    BioPtr bio = TextBio(text);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "BIO_new error");
        return nullptr;
    }
    STACK_OF(X509_INFO) *stack = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, kNoPassword);
    ERR_clear_error();
    if (stack == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "PEM_X509_INFO_read_bio error");
        return nullptr;
    }
    const int n = sk_X509_INFO_num(stack);
    if (n <= 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "sk_X509_INFO_num=%d, as is wrong", n);
        FreeStack(stack);
        return nullptr;
    }
    X509_INFO *first = sk_X509_INFO_shift(stack);
    FreeStack(stack);
    if (first == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "sk_X509_INFO_value error");
    }
    return first;
}

uint32_t GetCertListIssuer(const std::string &text, std::vector<std::string> *out)
{
    BioPtr bio = TextBio(text);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "BIO_new error");
        return 1u;
    }
    STACK_OF(X509_INFO) *stack = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, kNoPassword);
    ERR_clear_error();
    if (stack == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetCertListIssuer: PEM_X509_INFO_read_bio error");
        return 1u;
    }
    const int n = sk_X509_INFO_num(stack);
    uint32_t ret = 0u;
    if (n <= 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetCertListIssuer: sk_X509_INFO_num=%d, as is wrong", n);
        ret = 1u;
    }
    for (int i = 0; i < n && ret == 0u; ++i) {
        X509_INFO *info = sk_X509_INFO_value(stack, i);
        std::string name;
        if (info == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "GetCertListIssuer: sk_X509_INFO_value %d error", i);
            ret = 1u;
        } else if (info->x509 == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "GetCertListIssuer: %d x509 null", i);
            ret = 1u;
        } else if (!CommonName(X509_get_issuer_name(info->x509), &name)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "GetCertListIssuer: get %d issuer error", i);
            ret = 1u;
        } else {
            out->push_back(name);
        }
    }
    FreeStack(stack);
    return ret;
}

STACK_OF(X509_INFO) *ParseCertStack(const std::string &text) { return ReadStack(text, "BIO_new error"); }

uint32_t GetTmOverdueType(const struct tm &notAfter, uint32_t thresholdDays)
{
    struct tm fields = notAfter;
    return OverdueOf(static_cast<int64_t>(timegm(&fields)), thresholdDays);
}

int CompareTime(const struct tm &a, const struct tm &b)
{
    int days = 0;
    int secs = 0;
    if (OPENSSL_gmtime_diff(&days, &secs, &a, &b) != 1) {
        return -1;
    }
    if (days > 0 || secs > 0) {
        return 1;
    }
    return days == 0 && secs == 0 ? 0 : -1;
}

}  // namespace cert
