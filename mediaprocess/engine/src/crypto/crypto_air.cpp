// Air protection: the RTP payload encrypted with key 0's cipher under the one configured IV and
// associated data (AES-256-GCM on the projection's video), the payload type replaced on sending.
// The room device's wire format leaves the header unauthenticated and the nonce fixed; what the
// receiver checks without a byte more on the wire, it does: a number accepted once, and a sealed
// payload not taken again under its number with another SSRC or timestamp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

constexpr uint32_t kHalf = 32768;

// The extended number of seq against the highest one the stream accepted (RFC 3711 appendix A).
uint64_t ExtendedIndex(const AirStream &st, uint16_t seq)
{
    const uint32_t roc = static_cast<uint32_t>(st.replay.top >> 16);
    const uint32_t maxSeq = static_cast<uint32_t>(st.replay.top & 0xFFFFu);
    uint32_t v = roc;
    if (maxSeq >= kHalf && static_cast<uint32_t>(seq) + kHalf < maxSeq) {
        v = roc + 1u;
    } else if (maxSeq < kHalf && maxSeq + kHalf < seq) {
        v = roc == 0 ? 0u : roc - 1u;
    }
    return (static_cast<uint64_t>(v) << 16) | seq;
}

AirSeenTag &SlotOf(AirSession *s, const uint8_t *tag)
{
    const uint32_t key = (static_cast<uint32_t>(tag[0]) << 8 | tag[1]) % AIR_TAGS_KEPT;
    return s->seen[key];
}

// At most once a second per session.
void LogRefused(AirSession *s, const char *why, uint32_t ssrc, uint16_t seq)
{
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    const uint32_t now = static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    if (s->refusedLogMs != 0 && now - s->refusedLogMs < 1000u) {
        return;
    }
    s->refusedLogMs = now == 0 ? 1u : now;
    SLOG("air packet ssrc %#x seq %u %s (%u replayed, %u rewritten, %u far ahead)", ssrc, seq, why, s->replays,
         s->rewrites, s->farHeld);
}

AirStream *FindStream(AirSession *s, uint32_t ssrc)
{
    for (AirStream &st : s->streams) {
        if (st.used != 0 && st.ssrc == ssrc) {
            return &st;
        }
    }
    return nullptr;
}

// A fresh stream for ssrc: a free slot, else the one unused longest, which is forgotten.
AirStream *NewStream(AirSession *s, uint32_t ssrc)
{
    AirStream *slot = nullptr;
    for (AirStream &st : s->streams) {
        if (st.used == 0) {
            slot = &st;
            break;
        }
        if (slot == nullptr || st.lastUse < slot->lastUse) {
            slot = &st;
        }
    }
    if (slot->used != 0) {
        SLOG("air session keeps %u SSRCs: ssrc %#x forgotten for %#x", AIR_STREAMS_MAX, slot->ssrc, ssrc);
    }
    std::memset(slot, 0, sizeof(*slot));
    slot->used = 1;
    slot->ssrc = ssrc;
    return slot;
}

// The checks of a packet that decrypted: its number not accepted before (for its SSRC), its tag
// not seen under the same number with another SSRC or timestamp. Only then are both recorded,
// except for a number a window or more ahead, which is recorded once its next number confirms
// it (a lone renumbered packet is taken, as the RTP layer holds it, and moves nothing).
bool AcceptOnce(AirSession *s, const uint8_t *in, uint32_t inLen)
{
    const uint16_t seq = static_cast<uint16_t>((in[2] << 8) | in[3]);
    const uint32_t timestamp = SrtpGet32(in + 4);
    const uint32_t ssrc = SrtpGet32(in + 8);
    AirStream *st = FindStream(s, ssrc);
    const uint64_t index = st != nullptr ? ExtendedIndex(*st, seq) : seq;
    if (st != nullptr && !SrtpReplayCheck(st->replay, index, SRTP_REPLAY_WINDOW)) {
        s->replays += 1;
        LogRefused(s, "refused: number already accepted", ssrc, seq);
        return false;
    }
    const bool tagged = SrtpIsGcm(s->cipher[0]) && inLen >= CRYPTO_GCM_TAG_LEN;
    const uint8_t *tag = tagged ? in + inLen - CRYPTO_GCM_TAG_LEN : nullptr;
    if (tag != nullptr) {
        // The same sealed payload under the same number but another SSRC or timestamp is a
        // captured packet with its header rewritten. Under another number it may be one as well,
        // but also the sender's own repeat of an identical payload (parameter sets before every
        // key frame seal alike under the fixed IV): that one is taken.
        const AirSeenTag &seen = SlotOf(s, tag);
        if (seen.used != 0 && CRYPTO_memcmp(seen.tag, tag, CRYPTO_GCM_TAG_LEN) == 0 &&
            static_cast<uint16_t>(seen.index) == seq && (seen.ssrc != ssrc || seen.timestamp != timestamp)) {
            s->rewrites += 1;
            LogRefused(s, "refused: payload already seen with another header", ssrc, seq);
            return false;
        }
    }
    if (st == nullptr) {
        st = NewStream(s, ssrc);
    } else if (st->replay.any != 0 && index > st->replay.top && index - st->replay.top >= SRTP_REPLAY_WINDOW) {
        if (st->farSet == 0 || index != st->farIndex + 1u) {
            st->farSet = 1;
            st->farIndex = index;
            s->farHeld += 1;
            LogRefused(s, "taken unrecorded: beyond the window until its next number", ssrc, seq);
            return true;
        }
        SrtpReplayAccept(&st->replay, st->farIndex, SRTP_REPLAY_WINDOW);
    }
    st->farSet = 0;
    s->packets += 1;
    st->lastUse = s->packets;
    SrtpReplayAccept(&st->replay, index, SRTP_REPLAY_WINDOW);
    if (tag != nullptr) {
        AirSeenTag &slot = SlotOf(s, tag);
        slot.used = 1;
        std::memcpy(slot.tag, tag, CRYPTO_GCM_TAG_LEN);
        slot.ssrc = ssrc;
        slot.timestamp = timestamp;
        slot.index = index;
    }
    return true;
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
    if (!AcceptOnce(s, in, inLen)) {
        OPENSSL_cleanse(out + h, n);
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
