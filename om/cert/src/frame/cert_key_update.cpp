// What the service does when key management changes the key its key passwords are protected
// under: every stored password is decrypted with the old key, the key is updated, and the
// passwords are protected again and read back, with a few retries; the clear texts are wiped
// whatever happens.
#include <cstring>

#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "vyra_om_keym_client.h"

namespace cert {
namespace {

constexpr uint32_t kUpdateAttempts = 3u;
constexpr uint32_t kEncryptTries = 3u;
constexpr size_t kCertKeyIdLen = 13u;

/* Protects the list again and reads every password back; 0 when both went through. */
uint32_t ReprotectAndVerify(CertManagerSrv *srv, const DecryptPwdList &list)
{
    if (srv->EncryptAllPwd(list) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: encrypt failed");
        return 1u;
    }
    DecryptPwdList check;
    if (srv->DecryptAllPwd(&check) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: decrypt failed");
        return 1u;
    }
    ClearDecryptInfo(&check);
    return 0u;
}

}  // namespace
}  // namespace cert

extern "C" int CertKeyUpdateCallback(KeymUpdateInfo *info)
{
    using namespace cert;
    CERT_SRV_LOG(CERT_SRV_INFO, "recv update msg from keym");
    if (info == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: null input");
        return 1;
    }
    const size_t idLen = strnlen(info->keyId, sizeof(info->keyId));
    if (idLen == sizeof(info->keyId) || std::strncmp(info->keyId, CERT_KEYM_KEY_ID, kCertKeyIdLen) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: not cert key update %.*s", static_cast<int>(idLen),
                     info->keyId);
        return 1;
    }
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    DecryptPwdList passwords;
    if (srv == nullptr || srv->DecryptAllPwd(&passwords) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: decrypt failed");
        return 1;
    }
    if (VyraOmKeymUpdate() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: update failed");
        ClearDecryptInfo(&passwords);
        return 1;
    }
    uint32_t updateRet = 1u;
    uint32_t attempts = 0u;
    while (attempts < kUpdateAttempts && updateRet != 0u) {
        ++attempts;
        if (VyraOmKeymUpdate() != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: update failed");
            continue;
        }
        uint32_t checkRet = 1u;
        uint32_t tries = 0u;
        while (tries < kEncryptTries && checkRet != 0u) {
            ++tries;
            checkRet = ReprotectAndVerify(srv, passwords);
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "update keyId checkRet[%d],  retryNum[%d].", static_cast<int>(checkRet),
                     static_cast<int>(tries));
        updateRet = checkRet;
    }
    ClearDecryptInfo(&passwords);
    CERT_SRV_LOG(CERT_SRV_INFO, "update key in keym, checkRet[%d],  retryNum[%d].", static_cast<int>(updateRet),
                 static_cast<int>(attempts));
    // A pass that could not protect every password again is a failure, not a success.
    if (updateRet != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "key update callback: passwords not protected again");
        return 1;
    }
    return 0;
}
