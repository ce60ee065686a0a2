// AES-256-GCM packet-mode decryption of any datagram, as RTP (first input byte even) or RTCP
// (odd): a failure never leaves plaintext, a success never claims more than it was given.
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
    const std::vector<uint8_t> packet(data + 1, data + size);
    // The header length the function will compute must lie inside the datagram.
    size_t h = CRYPTO_RTCP_HEADER_LEN;
    if (!rtcp) {
        h = 12u + 4u * (packet[0] & 0x0Fu);
        if ((packet[0] & 0x10u) != 0) {
            if (packet.size() < h + 4u) {
                return 0;
            }
            h += 4u + 4u * ((static_cast<size_t>(packet[h + 2]) << 8) | packet[h + 3]);
        }
    }
    if (packet.size() < h) {
        return 0;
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
    alg->aadLen = static_cast<uint32_t>(h);
    const uint8_t iv[12] = {0};
    const uint32_t textLen = static_cast<uint32_t>(packet.size() - h);
    std::vector<uint8_t> out(textLen + 1, 0xA5);
    uint32_t outLen = 77;
    const int32_t ret = CipherDecrypotGcmWithOpenSSL(alg, iv, sizeof(iv), packet.data(), textLen, out.data(), &outLen);
    if (ret != 0) {
        if (outLen != 0) {
            std::abort();
        }
        for (uint32_t i = 0; i + 16u < textLen; ++i) {
            if (out[i] != 0) {
                std::abort(); // unauthenticated plaintext left behind
            }
        }
    } else if (outLen + 16u != textLen) {
        std::abort();
    }
    return 0;
}
