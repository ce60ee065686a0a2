// The private-key readers on any text, with and without a pass phrase. Input: one byte giving
// the pass phrase's length n, n bytes of pass phrase, then the key text (also read as the
// certificate text of the match check).
#include <stdint.h>

#include <string>

#include "cert_key_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    size_t pwdLen = data[0];
    if (pwdLen > size - 1u) {
        pwdLen = size - 1u;
    }
    std::string pwd(reinterpret_cast<const char *>(data + 1), pwdLen);
    std::string key(reinterpret_cast<const char *>(data + 1 + pwdLen), size - 1u - pwdLen);
    const uint32_t keyLen = static_cast<uint32_t>(key.size());
    const uint32_t passLen = static_cast<uint32_t>(pwd.size());
    uint8_t flag = 0;
    (void)cert::GetPrvKeyPlaintextFlag(key.data(), keyLen, &flag);
    (void)cert::rsa::CheckPrvKeyPwdIsMatch(key.data(), keyLen, pwd.c_str(), passLen, &flag);
    (void)cert::gm::CheckPrvKeyPwdIsMatch(key.data(), keyLen, pwd.c_str(), passLen, &flag);
    cert::CertSrvImportInfo in;
    in.certData = key.data();
    in.certLen = keyLen;
    in.keyData = &key[0];
    in.keyLen = keyLen;
    in.pwd = passLen != 0u ? &pwd[0] : nullptr;
    in.pwdLen = passLen;
    (void)cert::GmCheckCertPrvKeyIsMatch(&in);
    return 0;
}
