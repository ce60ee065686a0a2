// Air protection: the RTP payload encrypted with key 0's cipher under the one configured IV and
// associated data (AES-256-GCM on the projection's video), the payload type replaced on sending.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "srtp_internal.h"

namespace {

CryptoAlgorithm *MakeCipher(const MediaProcessAirKey &key, const AirParam &param)
{
    CryptoAlgorithm *alg = nullptr;
    if (CryptoCreateAlgorithm(key.Algorith, &alg) != 0) {
        SLOG("CryptoCreateAlgorithm cipher failed");
        return nullptr;
    }
    if (AlgorithmSetKey(alg, key.key, key.keylen) != 0 || AlgorithmSetAad(alg, param.aad, param.addLen) != 0) {
        // Kept, as a failed creation is: every packet then fails in the cipher.
        SLOG("AlgorithmSetKey cipher failed");
    }
    alg->mode = 0;
    return alg;
}

int32_t AirEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<AirSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    if (h == 0) {
        SLOG("Head copy error");
        return 1;
    }
    std::memcpy(out, in, h);
    if (s->cipher[0] == nullptr) {
        SLOG("Not found cipher");
        return 1;
    }
    out[1] = static_cast<uint8_t>((out[1] & 0x80u) | (s->param.key[0].pt & 0x7Fu));
    uint32_t n = 0;
    if (s->cipher[0]->encrypt(s->cipher[0], s->param.iv, s->param.ivlen, in + h, inLen - h, out + h, &n) != 0) {
        SLOG("algorithm encrypt error");
        return 1;
    }
    *outLen = h + n;
    return 0;
}

int32_t AirDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<AirSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    *outLen = 0;
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    if (h == 0) {
        SLOG("Head copy error");
        return 1;
    }
    if (s->cipher[0] == nullptr) {
        return 1;
    }
    if (SrtpIsGcm(s->cipher[0]) && inLen < h + CRYPTO_GCM_TAG_LEN) {
        SLOG("algorithm decrypt error");
        return 1;
    }
    std::memcpy(out, in, h);
    uint32_t n = 0;
    if (s->cipher[0]->decrypt(s->cipher[0], s->param.iv, s->param.ivlen, in + h, inLen - h, out + h, &n) != 0) {
        OPENSSL_cleanse(out + h, inLen - h);
        SLOG("algorithm decrypt error");
        return 1;
    }
    *outLen = h + n;
    return 0;
}

uint32_t AirDisplay(char *text, uint32_t size, void *session)
{
    auto *s = static_cast<AirSession *>(session);
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    const int n = std::snprintf(text, size, "Air srtp session\r\n[0]: alg=%s pt=%u\r\n[1]: alg=%s pt=%u\r\nivLen: %u\r\n",
                                s->cipher[0] != nullptr ? s->cipher[0]->name : "Null", s->param.key[0].pt,
                                s->cipher[1] != nullptr ? s->cipher[1]->name : "Null", s->param.key[1].pt,
                                s->param.ivlen);
    return n < 0 || static_cast<uint32_t>(n) >= size ? 0u : static_cast<uint32_t>(n);
}

void AirDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *s = static_cast<AirSession *>(*session);
    CryptoDestroyAlgorithm(&s->cipher[0]);
    CryptoDestroyAlgorithm(&s->cipher[1]);
    CryptoWipe(s, sizeof(*s));
    std::free(s);
    *session = nullptr;
}

int32_t AirCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const AirParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr) {
        return 1;
    }
    auto *s = static_cast<AirSession *>(std::calloc(1, sizeof(AirSession)));
    if (s == nullptr) {
        SLOG("malloc");
        return 1;
    }
    s->type = *type;
    s->param = *p;
    if (s->param.ivlen > MEDIAPROCESS_KEY_LEN) {
        s->param.ivlen = MEDIAPROCESS_KEY_LEN;
    }
    if (p->keyNum >= 1) {
        s->cipher[0] = MakeCipher(p->key[0], *p);
    }
    if (p->keyNum >= 2) {
        s->cipher[1] = MakeCipher(p->key[1], *p);
    }
    *session = s;
    return 0;
}

} // namespace

extern const CryptoSessionType kAirSessionType = {CRYPTO_SESSION_AIR, AirEncrypt, AirDecrypt, nullptr, nullptr,
                                                  AirCreate, AirDestroy, AirDisplay, nullptr};
