// Re-protection of the stored key passwords when key management changes the key they are
// protected under: all of them decrypted with the old key into a list, then protected again with
// the new one, and the clear texts wiped.
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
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

constexpr uint32_t kPwdPlainMax = 256u;

std::atomic<DecryptPwdFreeHook> g_freeHook{nullptr};

}  // namespace

DecryptPwdInfo::~DecryptPwdInfo()
{
    OPENSSL_cleanse(pwd, sizeof(pwd));
    if (DecryptPwdFreeHook hook = g_freeHook.load()) {
        hook(*this);
    }
}

void CertSetDecryptPwdFreeHookForTest(DecryptPwdFreeHook hook)
{
    g_freeHook.store(hook);
}

void ClearDecryptInfo(DecryptPwdList *list)
{
    if (list == nullptr) {
        return;
    }
    while (!list->empty()) {
        std::unique_ptr<DecryptPwdInfo> &front = list->front();
        if (front == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "clear decrypt info: info null, please check!");
        } else {
            OPENSSL_cleanse(front->pwd, sizeof(front->pwd));
        }
        list->pop_front();
    }
}

uint32_t CertManagerSrv::DecryptAllPwd(DecryptPwdList *list)
{
    if (list == nullptr) {
        return 1u;
    }
    ClearDecryptInfo(list);
    uint8_t encoded[kPwdEncodeMax + 1u] = {};
    // The client may fill its whole plain field whatever the length asked for.
    std::vector<char> plain(KEYM_PLAIN_MAX, 0);
    uint32_t ret = 0u;
    {
        Lock lock(mu_);
        for (const auto &item : Map(0u)) {
            if (item.second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "Decrypt all: certInfo null, please check!");
                continue;
            }
            const CertificateInfo &rec = *item.second;
            OPENSSL_cleanse(encoded, sizeof(encoded));
            uint32_t encodedLen = 0;
            if (ReadSrvCertKeyPwd(rec, encoded, sizeof(encoded), &encodedLen) != 0u) {
                // A certificate without a stored password has nothing to re-protect.
                if (!rec.prvKeyPwdFileName.empty() || !rec.secretData.empty()) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "Decrypt all: read encode failed, please check!");
                }
                continue;
            }
            std::unique_ptr<DecryptPwdInfo> info(new (std::nothrow) DecryptPwdInfo);
            if (info == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "Decrypt all: new ptr fail");
                ret = 1u;
                break;
            }
            info->pwdFileName = rec.prvKeyPwdFileName;
            info->key = item.first;
            uint32_t plainLen = kPwdPlainMax;
            const uint32_t r = VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, encoded, encodedLen, plain.data(), &plainLen);
            if (r != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "Decrypt all: decrypt %s failed %u", rec.issuer.c_str(), r);
                ret = 1u;
                break;
            }
            const size_t n = std::min<size_t>(strnlen(plain.data(), std::min<size_t>(plainLen, plain.size())),
                                              kPwdPlainMax);
            std::memcpy(info->pwd, plain.data(), n);
            OPENSSL_cleanse(plain.data(), plain.size());
            list->push_back(std::move(info));
        }
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(encoded, sizeof(encoded));
    if (ret != 0u) {
        ClearDecryptInfo(list);
    }
    return ret;
}

uint32_t CertManagerSrv::EncryptAllPwd(const DecryptPwdList &list)
{
    Lock lock(mu_);
    for (const auto &info : list) {
        if (info == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Dncrypt all: info null, please check!");
            continue;
        }
        // The certificate may have been deleted or replaced since its password was read: only
        // the record that still owns this password file is written.
        auto it = Map(0u).find(info->key);
        if (it == Map(0u).end() || it->second == nullptr || it->second->prvKeyPwdFileName != info->pwdFileName) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Dncrypt all: cert %s gone", LogKey(info->key).c_str());
            continue;
        }
        CertificateInfo &rec = *it->second;
        // Without storage the protected password lives with the record only; it is protected
        // again there, else it would no longer open once the old key is gone.
        const bool inMemory = !StorageEnabled() && !rec.secretData.empty();
        if (!inMemory && !CertFileExists(info->pwdFileName)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Dncrypt all: file %s not exist", BaseName(info->pwdFileName).c_str());
            continue;
        }
        if (!inMemory && !rec.secretData.empty()) {
            OPENSSL_cleanse(rec.secretData.data(), rec.secretData.size());
            rec.secretData.clear();
        }
        CertFileOperator op(kCertKindServer, 0u);
        const uint32_t pwdLen = static_cast<uint32_t>(strnlen(info->pwd, sizeof(info->pwd)));
        if (op.SavePrvKeyPwd(info->pwdFileName, info->pwd, pwdLen, &rec) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Dncrypt all: encrypt error");
            return 1u;
        }
        // The index keeps the digest of the new protected bytes, so the start-up file check
        // does not take the new file for a damaged one.
        if (CertXml::Instance().InsertSrvNode(info->key, rec) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Dncrypt all: encrypt error");
            return 1u;
        }
    }
    return 0u;
}

}  // namespace cert
