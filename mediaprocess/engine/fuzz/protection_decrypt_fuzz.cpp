// Decryption of any datagram by every protection family: the first input byte chooses the
// session (SRTP with AES-CM, HMAC-SHA1-80, MKI and a security level; SRTP with AES-256-GCM;
// SRTCP of both; an SRTP map; SEC with AES-CBC and HMAC-SHA1-80; SEC with AES-OFB; a SEC pair;
// air with AES-256-GCM), the rest is the datagram, exactly as long as it is. Nothing is read
// past it, and a packet that passes claims no more bytes than it had.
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

SecParam MakeSec(uint32_t cipher, uint32_t keyLen, bool hash, uint8_t pt)
{
    SecParam p;
    std::memset(&p, 0, sizeof(p));
    p.needEncrypted = 1;
    p.EncryptAlgorith = cipher;
    std::memset(p.cipherKey, 0x33, keyLen);
    p.cipherKeySize = keyLen;
    p.needAuthed = hash ? 1 : 0;
    p.autnAlg = CRYPTO_HMAC_SHA1_80;
    std::memset(p.authKey, 0x44, 20);
    p.authKeyLen = 20;
    std::memset(p.saltKey, 0x55, 16);
    p.saltKeySize = 16;
    p.SyncFlag = pt;
    p.pt = 96;
    return p;
}

AirParam MakeAir()
{
    AirParam a;
    std::memset(&a, 0, sizeof(a));
    a.keyNum = 1;
    a.key[0].Algorith = CRYPTO_AES_GCM_256;
    std::memset(a.key[0].key, 0x66, 32);
    a.key[0].keylen = 32;
    a.ivlen = 12;
    a.addLen = 8;
    return a;
}

SecSynchParam MakePair()
{
    SecSynchParam p;
    std::memset(&p, 0, sizeof(p));
    p.param[0] = MakeSec(CRYPTO_AES_CBC_1024, 16, true, 100);
    p.param[1] = MakeSec(CRYPTO_AES_CBC_4096, 32, false, 101);
    p.num = 2;
    return p;
}

template <typename P>
void *Make(uint32_t type, const P &p)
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
        Make(CRYPTO_SESSION_SEC, MakeSec(CRYPTO_AES_CBC_1024, 16, true, 100)),
        Make(CRYPTO_SESSION_SEC, MakeSec(CRYPTO_AES_EOFB_128, 16, false, 100)),
        Make(CRYPTO_SESSION_SEC_SYNCH, MakePair()),
        Make(CRYPTO_SESSION_AIR, MakeAir()),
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
