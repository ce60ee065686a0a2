// SRTP, SRTCP and SRTP map decryption of any datagram: the first input byte chooses the session
// (AES-CM with HMAC-SHA1-80, MKI and a security level; AES-256-GCM; SRTCP of both; a map), the
// rest is the datagram, exactly as long as it is. Nothing is read past it, and a packet that
// passes claims no more bytes than it had.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_crypto_rtp.h"

namespace {

SrtpParam MakeParam(bool gcm, bool mki)
{
    SrtpParam p;
    std::memset(&p, 0, sizeof(p));
    p.encAlg = gcm ? CRYPTO_AES_GCM_256 : CRYPTO_AES_CTR_128;
    p.authAlg = gcm ? 0u : CRYPTO_HMAC_SHA1_80;
    p.isRtpEnc = p.isRtcpEnc = 1;
    p.isRtpAuth = p.isRtcpAuth = gcm ? 0 : 1;
    p.mkiNum = mki ? 2u : 1u;
    for (uint32_t k = 0; k < p.mkiNum; ++k) {
        p.masterKey[k].keyLen = gcm ? 32 : 16;
        std::memset(p.masterKey[k].key, 0x11 + static_cast<int>(k), 32);
        p.masterKey[k].saltLen = gcm ? 12 : 14;
        std::memset(p.masterKey[k].salt, 0x22, 14);
        if (mki) {
            p.masterKey[k].mkiLen = 2;
            p.masterKey[k].mki[0] = static_cast<uint8_t>(k + 1);
        }
    }
    p.mkiMethod = mki ? 1u : 0u;
    p.securityLevel = mki ? 2u : 0u;
    p.rtpKeyLen = p.rtcpKeyLen = gcm ? 32 : 16;
    p.rtpSaltLen = p.rtcpSaltLen = gcm ? 12 : 14;
    p.rtpAuthKeyLen = p.rtcpAuthKeyLen = gcm ? 0 : 20;
    return p;
}

void *Make(uint32_t type, const SrtpParam &p)
{
    void *s = nullptr;
    if (CryptoSessionCreate(type, &p, &s) != 0) {
        std::abort();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096) {
        return 0;
    }
    static void *sessions[] = {
        Make(CRYPTO_SESSION_SRTP, MakeParam(false, true)),   Make(CRYPTO_SESSION_SRTP, MakeParam(true, false)),
        Make(CRYPTO_SESSION_SRTCP, MakeParam(false, true)),  Make(CRYPTO_SESSION_SRTCP, MakeParam(true, false)),
        Make(CRYPTO_SESSION_SRTP_MP, MakeParam(false, false)),
    };
    void *session = sessions[data[0] % (sizeof(sessions) / sizeof(sessions[0]))];
    const std::vector<uint8_t> packet(data + 1, data + size);
    std::vector<uint8_t> out(packet.size() + 64 + 15);
    uint32_t outLen = 0xFFFFFFFFu;
    if (CryptoSessionDecrypt(session, packet.data(), static_cast<uint32_t>(packet.size()), out.data(), &outLen) == 0 &&
        outLen > packet.size()) {
        std::abort();
    }
    return 0;
}
