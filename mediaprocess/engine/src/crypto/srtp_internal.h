// What the SRTP, SRTCP and SRTP map files share: key derivation, IVs, index estimates, the
// replay window and the log of the sessions.
#ifndef SRTP_INTERNAL_H
#define SRTP_INTERNAL_H

#include <stdint.h>

#include "crypto_rtp_internal.h"
#include "vyra_crypto_rtp.h"

// The session types of the SRTP families.
extern const CryptoSessionType kSrtpSessionType;
extern const CryptoSessionType kSrtcpSessionType;
extern const CryptoSessionType kSrtpMapSessionType;
extern const CryptoSessionType kSecSessionType;
extern const CryptoSessionType kSecSynchSessionType;
extern const CryptoSessionType kAirSessionType;

#define SLOG(format, ...) CryptoLog("ERROR", "[%s][%d] " format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

constexpr uint32_t kSrtpLabelRtpKey = 0;
constexpr uint32_t kSrtcpLabelKey = 3;
constexpr uint32_t kSrtpGcmIvLen = 12;
constexpr uint32_t kSrtpCmIvLen = 16;

inline bool SrtpIsGcm(const CryptoAlgorithm *alg)
{
    return alg != nullptr && alg->id == CRYPTO_AES_GCM_256;
}
inline void SrtpPut32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint32_t SrtpGet32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Creates the cipher and keyed hash a parameter record asks for (RTCP: its RTCP flags); false
// when one cannot be made (logged; nothing is left made).
bool SrtpMakeAlgorithms(const SrtpParam &param, bool rtcp, CryptoAlgorithm **cipher, CryptoAlgorithm **auth);
// Derives the three session keys of labels first .. first + 2 from the current master key:
// the cipher's key, the hash's key and the salt (wiped and rewritten).
void SrtpDeriveKeys(const SrtpParam &param, uint32_t first, CryptoAlgorithm *cipher, CryptoAlgorithm *auth,
                    uint8_t *salt);
// The IV of (SSRC, word a, word b) XOR the salt: GCM 12 bytes (a at 6, b at 10 as 16 bits for
// SRTP, 32 for SRTCP); AES-CM 16 bytes. False (logged) for a salt that does not fit.
bool SrtpMakeIv(const CryptoAlgorithm *cipher, const uint8_t *salt, uint32_t saltLen, uint32_t ssrc, uint32_t roc,
                uint32_t seq, bool rtcp, uint8_t *iv, uint32_t *ivLen);
// The index of the MKI a packet names (its first byte - 1) when it is a valid key number.
bool SrtpMkiKeyIndex(const SrtpParam &param, uint8_t first, uint32_t *index);

// Whether index may be accepted: not seen yet and not older than the window.
bool SrtpReplayCheck(const SrtpReplayWindow &w, uint64_t index, uint32_t window);
void SrtpReplayAccept(SrtpReplayWindow *w, uint64_t index, uint32_t window);
// "replay" at most once a second per session.
void SrtpLogReplay(uint32_t *lastMs, const char *function, uint64_t index);

void SrtpFreeAlgorithms(CryptoAlgorithm **cipher, CryptoAlgorithm **auth);

// The live keys of a session (the current master key's) and the kept ones of its other keys.
struct SrtpKeyView {
    SrtpParam *param;
    CryptoAlgorithm **cipher;
    CryptoAlgorithm **auth;
    uint8_t *salt;
    SrtpKeySet *keys;
    bool rtcp;
};
// Makes master key k current: its session keys (derived on first use and kept) become the live
// ones, the live ones are kept as the previous key's. False (logged) when k's cannot be made;
// nothing changes then.
bool SrtpUseKey(const SrtpKeyView &view, uint32_t k);
// Frees and wipes the kept keys.
void SrtpFreeKeySets(SrtpKeySet *keys);
// The master key the MKI of a packet names (it stands before the tag of tagLen bytes), or the
// current key when MKIs are off or it names none.
uint32_t SrtpNamedKey(const SrtpParam &param, const uint8_t *in, uint32_t inLen, uint32_t tagLen);
// Runs decrypt with the named key current; when it refuses the packet, the key that was current
// is again (a packet that does not authenticate switches nothing).
template <typename F>
int32_t SrtpDecryptWithKey(const SrtpKeyView &view, uint32_t named, F decrypt)
{
    const uint32_t was = view.param->keyIndex;
    if (named != was && !SrtpUseKey(view, named)) {
        return 1;
    }
    const int32_t ret = decrypt();
    if (ret != 0 && named != was) {
        (void)SrtpUseKey(view, was);
    }
    return ret;
}

#endif
