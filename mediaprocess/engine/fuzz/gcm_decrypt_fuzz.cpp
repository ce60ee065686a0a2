// AES-256-GCM packet mode on any datagram, as the protection sessions hand it over: the first
// input byte chooses RTP (even) or RTCP (odd), the second is the header length the caller
// believes (the additional-data length), the rest is the datagram, exactly as long as it is.
// The text length is what follows the caller's header. Whatever the datagram's header claims,
// nothing is read past it; a failure leaves no plaintext, a success claims no more than it had.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_crypto_rtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096) {
        return 0;
    }
    const bool rtcp = (data[0] & 1u) != 0;
    const uint32_t aadLen = data[1];
    const std::vector<uint8_t> packet(data + 2, data + size);
    if (packet.empty() || aadLen > packet.size()) {
        return 0; // no datagram: no input pointer to hand over
    }
    static CryptoAlgorithm *alg = [] {
        CryptoAlgorithm *a = nullptr;
        (void)CryptoCreateAlgorithm(CRYPTO_AES_GCM_256, &a);
        static const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        (void)AlgorithmSetKey(a, key, sizeof(key));
        a->mode = 2;
        return a;
    }();
    alg->rtcp = rtcp ? 1 : 0;
    alg->rtcpIndex = 0x80000001u;
    alg->aadLen = aadLen;
    const uint8_t iv[12] = {0};
    const uint32_t textLen = static_cast<uint32_t>(packet.size() - aadLen);
    std::vector<uint8_t> out(textLen + 16, 0xA5);
    uint32_t outLen = 77;
    const int32_t ret = CipherDecrypotGcmWithOpenSSL(alg, iv, sizeof(iv), packet.data(), textLen, out.data(), &outLen);
    if (ret != 0) {
        if (outLen != 0) {
            std::abort();
        }
        for (uint32_t i = 0; i + 16u < textLen; ++i) {
            if (out[i] != 0 && out[i] != 0xA5) {
                std::abort(); // unauthenticated plaintext left behind
            }
        }
    } else if (outLen + 16u != textLen) {
        std::abort();
    }
    // Sealing the same datagram either works and gives text and tag, or gives nothing.
    outLen = 77;
    if (CipherGcmEncryptWithOpenSSL(alg, iv, sizeof(iv), packet.data(), textLen, out.data(), &outLen) == 0) {
        if (outLen != textLen + 16u) {
            std::abort();
        }
    } else if (outLen > textLen + 16u) {
        std::abort();
    }
    return 0;
}
