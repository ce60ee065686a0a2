// The certificate reader on any text: every question the service asks of a parsed chain, and
// the free functions over single entries.
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "cert_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    cert::CertFile file;
    uint32_t count = 0;
    // The accessors run only on a chain that parsed, while the two free functions at the end take
    // the raw text either way and so also meet input that Parse refuses.
    if (file.Parse(text, &count) == 0u) {
        std::string s;
        (void)file.GetIssuerName(&s);
        (void)file.GetSubjectName(&s);
        (void)file.GetSerialNumber(&s);
        struct tm t = {};
        if (file.GetNotBefore(&t) == 0u) {
            (void)file.IsCertInUse(t);
        }
        if (file.GetNotAfter(&t) == 0u) {
            (void)cert::GetTmOverdueType(t, 30u);
        }
        // The result of GetPubKeyBits is ignored and bits starts at 0, so the length check runs
        // even after a failed read.
        uint32_t bits = 0;
        (void)file.GetPubKeyBits(&bits);
        (void)file.IsPubKeyLengthValid(bits, false);
        (void)file.IsGmKey();
        (void)file.IsCaCert();
        (void)file.IsWeakSignAlg();
        (void)file.GetOverdueType(30u);
        (void)file.GetChainMinDays(30u);
        int64_t end = 0;
        (void)file.GetSecondCertNotAfter(&end);
        (void)file.GetRsaMaxDataLen(cert::kRsaPkcs1);
        (void)file.CheckPrvKeyMatch(text.data(), text.size(), "");
    }
    std::vector<std::string> issuers;
    (void)cert::GetCertListIssuer(text, &issuers);
    // The returned entry belongs to the caller. X509_INFO_free accepts null, so a text without an
    // entry needs no test here.
    X509_INFO_free(cert::ParseFirstCertInfo(text));
    return 0;
}
