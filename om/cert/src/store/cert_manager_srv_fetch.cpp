// What the services that present a certificate fetch: sizes, the certificate with its key and
// the clear key password, or the holder's key.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_keym_client.h"

namespace cert {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

void WipeString(std::string *s)
{
    if (!s->empty()) {
        OPENSSL_cleanse(&(*s)[0], s->size());
    }
    s->clear();
}

/* Which files a service gets: the key and password only where the service needs the key. */
uint32_t ReadSrvCertFiles(uint32_t flag, const CertificateInfo &rec, std::string *cert, std::string *key,
                          bool *wantPwd)
{
    *wantPwd = false;
    const bool tee = CertXml::Instance().EnableTEE();
    uint32_t ret = 0u;
    if (!tee || flag == kSrvType8021X || flag == kSrvTypeEnc || flag == kSrvTypeSign) {
        ret = CertReadFile(rec.certFileName, cert) | CertReadFileBytes(rec.prvKeyFileName, key);
        *wantPwd = true;
    } else if (flag == kSrvTypeTandril) {
        ret = CertReadFile(rec.jksFileName, cert);
        *wantPwd = true;
    } else {
        ret = CertReadFile(rec.certFileName, cert);
    }
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert:read cert fail");
        return 1u;
    }
    return 0u;
}

}  // namespace

SrvCertContent::~SrvCertContent()
{
    WipeString(&cert);
    WipeString(&key);
    OPENSSL_cleanse(pwd, sizeof(pwd));
}

uint32_t CertManagerSrv::GetExpectedSrvCertSize(uint32_t flag, SrvCertSizes *out)
{
    if (out == nullptr) {
        return kCertErrNoCert;
    }
    uint32_t ret = 0u;
    {
        Lock lock(mu_);
        *out = SrvCertSizes{0u, 0u, 0u};
        auto holder = certFlagMap_.find(flag);
        if (holder == certFlagMap_.end()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "no such srv cert:0x%x", flag);
            return kCertErrNoCert;
        }
        auto it = Map(0u).find(holder->second);
        if (it == Map(0u).end()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert size:certInfo not exist");
            ret = kCertErrNoCert;
        } else if (it->second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert size:certInfo null");
            ret = kCertErrNoCert;
        } else {
            const CertificateInfo &rec = *it->second;
            out->certSize = rec.certFileSize;
            out->keySize = rec.prvKeyFileSize;
            if (rec.jksFlag != 0u) {
                std::string jks;
                if (CertReadFile(rec.jksFileName, &jks) != 0u) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert size:read jks fail");
                    ret = kCertErrNoCert;
                } else {
                    out->certSize = static_cast<uint32_t>(jks.size());
                    out->keySize = 0u;
                }
            }
            if (ret == 0u) {
                out->pwdSize = rec.prvKeyPwdFileSize;
            }
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get srv cert size:%u|%u|%u", out->certSize, out->keySize, out->pwdSize);
    return ret;
}

uint32_t CertManagerSrv::ReadSrvCertKeyPwd(const CertificateInfo &record, uint8_t *buf, uint32_t capacity,
                                           uint32_t *len)
{
    if (buf == nullptr || capacity == 0u || len == nullptr) {
        return 1u;
    }
    if (!record.secretData.empty()) {
        if (capacity < record.secretData.size()) {
            return 1u;
        }
        std::memcpy(buf, record.secretData.data(), record.secretData.size());
        *len = static_cast<uint32_t>(record.secretData.size());
        return 0u;
    }
    if (record.prvKeyPwdFileName.empty()) {
        return 1u;
    }
    uint32_t n = 0;
    if (CertReadFileToBuf(record.prvKeyPwdFileName, buf, &n, std::min(capacity, kPwdEncodeMax)) != 0u || n == 0u) {
        return 1u;
    }
    *len = n;
    return 0u;
}

uint32_t CertManagerSrv::GetServiceCert(uint32_t flag, SrvCertContent *out)
{
    if (out == nullptr) {
        return kCertErrNoCert;
    }
    Lock lock(mu_);
    auto holder = certFlagMap_.find(flag);
    if (holder == certFlagMap_.end()) {
        return kCertErrNoCert;
    }
    auto it = Map(0u).find(holder->second);
    if (it == Map(0u).end() || it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert:certInfo null");
        return kCertErrNoCert;
    }
    bool wantPwd = false;
    if (ReadSrvCertFiles(flag, *it->second, &out->cert, &out->key, &wantPwd) != 0u) {
        WipeString(&out->key);
        return 1u;
    }
    if (wantPwd) {
        uint8_t encoded[kPwdEncodeMax + 1u] = {};
        uint32_t encodedLen = 0;
        if (ReadSrvCertKeyPwd(*it->second, encoded, sizeof(encoded), &encodedLen) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "read srv cert pwdEncode failed!");
        } else {
            // The client writes up to its whole plain field whatever the length asked for: the
            // clear text lands in a buffer of that size and only what fits the reply's field is kept.
            std::vector<char> plain(KEYM_PLAIN_MAX, 0);
            uint32_t plainLen = 256u;
            if (VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, encoded, encodedLen, plain.data(), &plainLen) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "keym decrypt error");
            } else {
                const uint32_t n = std::min<uint32_t>(plainLen, 256u);
                std::memcpy(out->pwd, plain.data(), n);
                out->pwd[n] = '\0';
                out->pwdLen = n;
            }
            OPENSSL_cleanse(plain.data(), plain.size());
        }
        OPENSSL_cleanse(encoded, sizeof(encoded));
    }
    return 0u;
}

uint32_t CertManagerSrv::GetSrvCertId(uint32_t flag, std::string *key)
{
    Lock lock(mu_);
    auto holder = certFlagMap_.find(flag);
    if (holder != certFlagMap_.end() && key != nullptr) {
        *key = holder->second;
    }
    return 0u;
}

}  // namespace cert
