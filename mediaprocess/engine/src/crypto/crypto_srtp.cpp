// The SRTP session of one SSRC (RFC 3711 with the AES-GCM form of RFC 7714): index estimate,
// protection and its trailer (security level, MKI, tag), authentication with the ROC search,
// the replay window, key lifetimes and MKI key selection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "srtp_internal.h"

namespace {

// Half the 16-bit sequence space: a larger jump between two sequence numbers is read as a wrap.
constexpr uint32_t kHalf = 32768;
// How far AuthCheck looks below and above the estimated ROC. A full search costs up to 40 more
// hashes over the packet, counting the try at 0.
constexpr uint32_t kRocSearchDown = 20;
constexpr uint32_t kRocSearchUp = 19;
constexpr uint32_t kTagMax = 64;
constexpr uint8_t kPaddingBit = 0x20;

const SrtpMasterKey &CurrentKey(const SrtpSession *s)
{
    return s->param.masterKey[s->param.keyIndex % MEDIAPROCESS_SRTP_KEYS_ROOM];
}

// The length is that of the current key, so it has to be read again after a change of key.
uint32_t MkiLen(const SrtpSession *s)
{
    return s->param.mkiMethod == 1 ? CurrentKey(s).mkiLen : 0u;
}

// A keyed hash tags every packet but AES-GCM's, which carry their own tag; without a cipher the
// payload goes in clear (the NULL cipher) and is still tagged.
bool TagDue(const SrtpSession *s)
{
    return !SrtpIsGcm(s->cipher) && s->auth != nullptr;
}

// Decides whether the replay window is used: without authentication, invented sequence numbers
// could push it forward.
bool Authenticates(const SrtpSession *s)
{
    return TagDue(s) || SrtpIsGcm(s->cipher);
}

// Levels 1 to 4 give 15, 75, 135 and 195, all within a byte. Any other level gives 0 with *known
// false.
uint8_t LevelByte(uint32_t level, bool *known)
{
    *known = level >= 1 && level <= 4;
    return *known ? static_cast<uint8_t>(60u * level - 45u) : 0u;
}

// v of RFC 3711 appendix A.
uint32_t Estimate(const SrtpSession *s, uint32_t ssrc, uint16_t seq)
{
    // An SSRC not seen before starts at ROC 0.
    if (s->ssrcSet == 0 || ssrc != s->Ssrc) {
        return 0;
    }
    // The sequence number has wrapped: with Maxseq 65000 and seq 10, 10 + 32768 is below 65000, so
    // the packet belongs to the next ROC.
    if (s->Maxseq >= kHalf && static_cast<uint32_t>(seq) + kHalf < s->Maxseq) {
        return s->Roc + 1u;
    }
    // A late packet from before the wrap: with Maxseq 10 and seq 65000, 10 + 32768 is below 65000,
    // so the previous ROC applies. At ROC 0 there is none before it, and 0 is kept.
    if (s->Maxseq < kHalf && static_cast<uint32_t>(s->Maxseq) + kHalf < seq) {
        return s->Roc == 0 ? 0u : s->Roc - 1u;
    }
    return s->Roc;
}

// Gives the key functions access to the session's own fields, so that a new key replaces the
// session's algorithms and salt in place. The final false marks the RTP side.
SrtpKeyView Keys(SrtpSession *s)
{
    return SrtpKeyView{&s->param, &s->cipher, &s->auth, s->salt, s->keys, false};
}

// The current SSRC's state as a stream record, and back.
SrtpStreamState Current(const SrtpSession *s)
{
    SrtpStreamState c;
    c.used = s->ssrcSet;
    c.ssrc = s->Ssrc;
    c.roc = s->Roc;
    c.maxseq = s->Maxseq;
    c.total = s->Total;
    // packets counts over the whole session, so it serves as a clock: a larger lastUse means the
    // SSRC was current more recently.
    c.lastUse = s->packets;
    c.replay = s->replay;
    return c;
}

// lastUse is not copied back, because packets belongs to the session and not to one SSRC.
void MakeCurrent(SrtpSession *s, const SrtpStreamState &c)
{
    s->ssrcSet = c.used;
    s->Ssrc = c.ssrc;
    s->Roc = c.roc;
    s->Maxseq = c.maxseq;
    s->Total = c.total;
    s->replay = c.replay;
}

// The test of used matters: Settle frees a slot by clearing that field alone, so the old SSRC is
// still in it.
int32_t FindStream(const SrtpSession *s, uint32_t ssrc)
{
    for (uint32_t i = 0; i < SRTP_STREAMS_MAX; ++i) {
        if (s->streams[i].used != 0 && s->streams[i].ssrc == ssrc) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// A packet of another SSRC than the current one: that SSRC's kept state (fresh when unknown)
// becomes current for the packet; the state it replaced comes back in *saved and the kept
// record's slot in *slot (-1: none), for Settle.
void TryStream(SrtpSession *s, uint32_t ssrc, uint16_t seq, SrtpStreamState *saved, int32_t *slot)
{
    *saved = Current(s);
    *slot = FindStream(s, ssrc);
    // The record stays in its slot while its copy is current, so undoing a refused packet takes no
    // more than putting *saved back.
    if (*slot >= 0) {
        MakeCurrent(s, s->streams[*slot]);
        return;
    }
    SrtpStreamState fresh;
    std::memset(&fresh, 0, sizeof(fresh));
    // Marked as used with maxseq equal to this packet's number, so Estimate gives ROC 0 and Update
    // treats the SSRC as known.
    fresh.used = 1;
    fresh.ssrc = ssrc;
    fresh.maxseq = seq;
    MakeCurrent(s, fresh);
}

// After TryStream: a refused packet leaves everything as it was; an accepted one keeps its SSRC
// current, and the one it replaced is kept in its place (a free slot, or the slot of the SSRC
// unused longest, which is forgotten).
void Settle(SrtpSession *s, bool accepted, const SrtpStreamState &saved, int32_t slot)
{
    if (!accepted) {
        MakeCurrent(s, saved);
        return;
    }
    // Nothing was current before, so there is nothing to keep. The slot the accepted SSRC came
    // from is freed, as its state now lives in the session fields.
    if (saved.used == 0) {
        if (slot >= 0) {
            s->streams[slot].used = 0;
        }
        return;
    }
    // The accepted SSRC had no slot. The first free one is taken, otherwise the one with the
    // smallest lastUse: of 40, 12 and 30 the second.
    if (slot < 0) {
        for (uint32_t i = 0; i < SRTP_STREAMS_MAX; ++i) {
            if (s->streams[i].used == 0) {
                slot = static_cast<int32_t>(i);
                break;
            }
            if (slot < 0 || s->streams[i].lastUse < s->streams[slot].lastUse) {
                slot = static_cast<int32_t>(i);
            }
        }
        // An SSRC forgotten here counts as unknown if it comes back, and starts again from ROC 0.
        if (s->streams[slot].used != 0) {
            CryptoLog("ERROR", "[%s][%d] more than %u SSRCs: the state of ssrc %#x is forgotten", __FUNCTION__,
                      __LINE__, SRTP_STREAMS_MAX + 1u, s->streams[slot].ssrc);
        }
    }
    // If the accepted SSRC came from this slot, the two states have now changed places and no SSRC
    // is held twice.
    s->streams[slot] = saved;
}

// Step after a packet was protected or accepted (its SSRC is the current one).
void Update(SrtpSession *s, uint32_t v, uint32_t ssrc, uint16_t seq)
{
    // Reached by the first packet of a session. A later change of SSRC goes through TryStream,
    // which has already made the packet's SSRC the current one.
    if (s->ssrcSet == 0 || ssrc != s->Ssrc) {
        s->Roc = 0;
        s->Maxseq = seq;
        s->Ssrc = ssrc;
        s->Total = 0;
        s->ssrcSet = 1;
        std::memset(&s->replay, 0, sizeof(s->replay));
    } else if (v == s->Roc && seq > s->Maxseq) {
        s->Maxseq = seq;
    } else if (v == s->Roc + 1u) {
        s->Roc = v;
        s->Maxseq = seq;
    }
    // Total counts the packets of this SSRC towards the key's lifetime and is saved with its
    // stream; packets runs on across all SSRCs.
    s->Total += 1;
    s->packets += 1;
    const uint32_t life = CurrentKey(s).keyLife;
    // keyLife is an exponent: with life 2, the fifth packet lifts Total above 4 and the next key
    // is taken, the last being followed by the first. A life of 0, or of 64 and more, sets no
    // limit, and the bound keeps the shift valid.
    if (s->param.mkiMethod == 1 && life != 0 && life < 64 && s->Total > (uint64_t{1} << life)) {
        s->Total = 0;
        (void)SrtpUseKey(Keys(s), (s->param.keyIndex + 1u) % s->param.mkiNum);
    }
}

bool ComputeTag(SrtpSession *s, const uint8_t *data, uint32_t len, uint8_t *tag, uint32_t *tagLen)
{
    return s->auth->tag(s->auth, data, len, tag, tagLen) == 0;
}

// The tag of data[0..len) followed by v; data has 4 bytes of room after len.
bool TagWithRoc(SrtpSession *s, uint8_t *data, uint32_t len, uint32_t v, uint8_t *tag, uint32_t *tagLen)
{
    // The ROC goes into the hash but is not sent as such. The caller's buffer needs these 4 bytes
    // even if the trailer that later overwrites them is shorter.
    SrtpPut32(data + len, v);
    return ComputeTag(s, data, len + 4u, tag, tagLen);
}

// Compares the lengths first, then the bytes in constant time. Each call overwrites the 4 bytes
// behind data[len - 1] with its own ROC, so candidates can be tried one after another.
bool TagMatches(SrtpSession *s, uint8_t *data, uint32_t len, uint32_t v, const uint8_t *expect, uint32_t expectLen)
{
    uint8_t tag[kTagMax];
    uint32_t n = 0;
    return TagWithRoc(s, data, len, v, tag, &n) && n == expectLen && CRYPTO_memcmp(tag, expect, n) == 0;
}

// The tag check with the ROC search; the ROC that authenticated into *v. data holds the
// authenticated bytes with 4 bytes of room behind.
bool AuthCheck(SrtpSession *s, uint8_t *data, uint32_t len, const uint8_t *tag, uint32_t tagLen, uint16_t seq,
               uint32_t *v)
{
    // The usual case: the estimate was right, one hash is enough and the run of failures ends.
    if (TagMatches(s, data, len, *v, tag, tagLen)) {
        s->auth->tagFailCount = 0;
        return true;
    }
    s->auth->tagFailCount += 1;
    // After too many failures in a row only the estimated ROC is tried, so a flood of bad packets
    // costs one hash each. The next packet that matches its estimate sets the count back and
    // allows the search again.
    if (s->auth->tagFailCount > SRTP_TAG_FAIL_SEARCH_MAX) {
        SLOG("srtp auth failed %d", static_cast<int>(seq));
        return false;
    }
    const uint32_t src = *v;
    // Goes down from the nearest ROC and stops at 1; 0 has its own try at the end. From 30 it
    // tries 29 to 10, from 5 it tries 4 to 1. As low is at least 1, the unsigned counter ends the
    // loop at 0 instead of wrapping.
    if (src >= 2) {
        const uint32_t low = src > kRocSearchDown ? src - kRocSearchDown : 1u;
        for (uint32_t c = src - 1u; c >= low; --c) {
            if (TagMatches(s, data, len, c, tag, tagLen)) {
                CryptoLog("ERROR", "[%s][%d] Recalc New ROC[%u] by sub srcROC[%u]", "HashFailRecalcRoc", __LINE__, c,
                          src);
                // Both the session's ROC and *v must follow the find: *v goes into the replay
                // index and the IV, and Update compares it with Roc.
                s->Roc = c;
                s->auth->tagFailCount = 0;
                *v = c;
                return true;
            }
        }
    }
    // Covers a receiver that missed one or more wraps: from 5 it tries 6 to 24.
    for (uint32_t c = src + 1u; c <= src + kRocSearchUp; ++c) {
        if (TagMatches(s, data, len, c, tag, tagLen)) {
            CryptoLog("ERROR", "[%s][%d] Recalc New ROC[%u] by add srcROC[%u]", "HashFailRecalcRoc", __LINE__, c, src);
            s->Roc = c;
            s->auth->tagFailCount = 0;
            *v = c;
            return true;
        }
    }
    // Covers a sender that has started its count again, however far away the estimate is.
    if (TagMatches(s, data, len, 0, tag, tagLen)) {
        CryptoLog("ERROR", "[%s][%d] Recalc New ROC To 0.", "HashFailRecalcRoc", __LINE__);
        s->Roc = 0;
        s->auth->tagFailCount = 0;
        *v = 0;
        return true;
    }
    SLOG("srtp auth failed %d", static_cast<int>(seq));
    return false;
}

// Removes the padding the P bit announces; false for a count of 0 or beyond the payload.
bool Unpad(uint8_t *out, uint32_t header, uint32_t *outLen)
{
    if ((out[0] & kPaddingBit) == 0) {
        return true;
    }
    // The count is the payload's last byte, so this must run on decrypted text. With a 12-byte
    // header and 172 bytes in all, a count of 4 leaves 168, while 0 or 161 is refused.
    const uint32_t pad = *outLen > header ? out[*outLen - 1u] : 0u;
    if (pad == 0 || pad > *outLen - header) {
        SLOG("padding %u of a %u-byte payload refused", pad, *outLen - header);
        return false;
    }
    *outLen -= pad;
    // With the padding gone the P bit has to go too, or a later reader would take payload bytes
    // for padding.
    out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
    return true;
}

int32_t EncryptCurrent(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
int32_t DecryptWithKey(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);

// Whether a packet's SSRC is another one than the current stream's.
bool OtherSsrc(const SrtpSession *s, const uint8_t *in, uint32_t inLen)
{
    // False for a packet too short to hold an SSRC, which the normal path then refuses, and false
    // before the first packet, whose SSRC is adopted by Update.
    return inLen >= CRYPTO_RTP_FIXED_HEADER_LEN && s->ssrcSet != 0 && SrtpGet32(in + 8) != s->Ssrc;
}

int32_t SrtpEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SrtpSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    if (!OtherSsrc(s, in, inLen)) {
        return EncryptCurrent(s, in, inLen, out, outLen);
    }
    SrtpStreamState saved;
    int32_t slot = -1;
    // The packet is protected with its own SSRC's ROC and counters. Settle must follow on success
    // and failure alike, or a failed packet would leave the wrong stream current.
    TryStream(s, SrtpGet32(in + 8), static_cast<uint16_t>((in[2] << 8) | in[3]), &saved, &slot);
    const int32_t ret = EncryptCurrent(s, in, inLen, out, outLen);
    Settle(s, ret == 0, saved, slot);
    return ret;
}

int32_t EncryptCurrent(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    // 0 stands for a header that cannot be read. The header is copied in clear, and h is where the
    // payload begins.
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    if (h == 0) {
        SLOG("Head copy error");
        return 1;
    }
    std::memcpy(out, in, h);
    const uint16_t seq = static_cast<uint16_t>((in[2] << 8) | in[3]);
    const uint32_t ssrc = SrtpGet32(in + 8);
    // Taken before anything is changed. The IV, the tag and Update must all use this same ROC.
    const uint32_t v = Estimate(s, ssrc, seq);
    uint32_t run = 0;
    if (s->cipher != nullptr) {
        uint8_t iv[kSrtpCmIvLen];
        uint32_t ivLen = 0;
        (void)SrtpMakeIv(s->cipher, s->salt, s->param.rtpSaltLen, ssrc, v, seq, false, iv, &ivLen);
        uint32_t n = 0;
        int32_t ret = 0;
        // AES-GCM gets the whole packet and finds the payload through aadLen, while the other
        // ciphers get the payload alone. In both cases the length is that of the payload.
        if (SrtpIsGcm(s->cipher)) {
            s->cipher->aadLen = h;
            ret = s->cipher->encrypt(s->cipher, iv, ivLen, in, inLen - h, out + h, &n);
        } else {
            ret = s->cipher->encrypt(s->cipher, iv, ivLen, in + h, inLen - h, out + h, &n);
        }
        OPENSSL_cleanse(iv, sizeof(iv));
        if (ret != 0) {
            SLOG("AlgorithmEncrypt error");
            return 1;
        }
        run = h + n;
    } else {
        std::memcpy(out + h, in + h, inLen - h);
        run = inLen;
    }
    // The level byte sits behind the payload in clear, and before the tag is computed, so that the
    // keyed hash covers it. An unknown level is logged and sent as 0.
    if (s->param.securityLevel != 0) {
        bool known = false;
        out[run] = LevelByte(s->param.securityLevel, &known);
        if (!known) {
            SLOG("securityLevel[%u] error!", s->param.securityLevel);
        }
        run += 1;
    }
    uint8_t tag[kTagMax];
    uint32_t tagLen = 0;
    if (TagDue(s) && !TagWithRoc(s, out, run, v, tag, &tagLen)) {
        SLOG("auth error");
        return 1;
    }
    const uint32_t mki = MkiLen(s);
    // The MKI and tag overwrite the ROC that TagWithRoc left at this place. Example without a
    // cipher: 172 bytes of packet, 1 of level, 4 of MKI and 10 of tag make 187.
    std::memcpy(out + run, CurrentKey(s).mki, mki);
    std::memcpy(out + run + mki, tag, tagLen);
    *outLen = run + mki + tagLen;
    // Comes last for two reasons: a failed packet must not advance the state, and Update may
    // change the key, whose MKI has just been written.
    Update(s, v, ssrc, seq);
    return 0;
}

int32_t DecryptCurrent(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);

int32_t SrtpDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SrtpSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    if (!OtherSsrc(s, in, inLen)) {
        return DecryptWithKey(s, in, inLen, out, outLen);
    }
    SrtpStreamState saved;
    int32_t slot = -1;
    TryStream(s, SrtpGet32(in + 8), static_cast<uint16_t>((in[2] << 8) | in[3]), &saved, &slot);
    // The stream is chosen outside and the key inside, so trying another key works on the state of
    // the packet's own SSRC.
    const int32_t ret = DecryptWithKey(s, in, inLen, out, outLen);
    Settle(s, ret == 0, saved, slot);
    return ret;
}

// A packet that names another master key is checked with that key's session keys; only one
// that is accepted makes the key current.
int32_t DecryptWithKey(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    // For AES-GCM this is 0: its tag belongs to the ciphertext, and the MKI then ends the packet.
    const uint32_t tagLen = TagDue(s) ? CryptoGetTagLen(s->auth) : 0u;
    return SrtpDecryptWithKey(Keys(s), SrtpNamedKey(s->param, in, inLen, tagLen),
                              [&] { return DecryptCurrent(s, in, inLen, out, outLen); });
}

int32_t DecryptCurrent(SrtpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    const uint32_t tagLen = TagDue(s) ? CryptoGetTagLen(s->auth) : 0u;
    const uint32_t mki = MkiLen(s);
    uint32_t secLen = 0;
    if (s->param.securityLevel != 0) {
        // Makes sure the level byte read below lies inside the packet.
        if (inLen <= mki + tagLen) {
            SLOG("error textLen %u, authLen %u mkiLen %u secLen %u", inLen, tagLen, mki, 1u);
            return 1;
        }
        bool known = false;
        const uint8_t level = LevelByte(s->param.securityLevel, &known);
        // A cheap test ahead of the hash. An unknown level expects 0, which is what EncryptCurrent
        // sends for it.
        if (in[inLen - tagLen - mki - 1u] != level) {
            SLOG("error level %u", in[inLen - tagLen - mki - 1u]);
            return 1;
        }
        secLen = 1;
    }
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    // Guarantees that the lengths computed below by subtraction do not wrap.
    if (h == 0 || inLen < h + mki + secLen + tagLen) {
        SLOG("error textLen %u, authLen %u mkiLen %u UnencryptHdr %u secLen %u", inLen, tagLen, mki, h, secLen);
        return 1;
    }
    const uint16_t seq = static_cast<uint16_t>((in[2] << 8) | in[3]);
    const uint32_t ssrc = SrtpGet32(in + 8);
    // Only an estimate so far; AuthCheck may replace it with the ROC that really matches the tag.
    uint32_t v = Estimate(s, ssrc, seq);
    const uint32_t authLen = inLen - mki - tagLen; // everything before the MKI
    if (TagDue(s)) {
        // The authenticated bytes and the ROC are laid out in the output; the input stays as it came.
        uint8_t tag[kTagMax];
        // AuthCheck writes each ROC it tries at out + authLen, so out needs authLen + 4 bytes,
        // more than the final text takes.
        std::memcpy(tag, in + inLen - tagLen, tagLen);
        std::memcpy(out, in, authLen);
        if (!AuthCheck(s, out, authLen, tag, tagLen, seq, &v)) {
            s->authFailures += 1;
            return 1;
        }
    }
    // The 48-bit packet index: ROC 1 and sequence number 5 give 65541. It must be built after
    // AuthCheck, which may have corrected v.
    const uint64_t index = (static_cast<uint64_t>(v) << 16) | seq;
    // A check only; the packet is marked as seen at the very end, once everything else has passed.
    if (Authenticates(s) && !SrtpReplayCheck(s->replay, index, SRTP_REPLAY_WINDOW)) {
        SrtpLogReplay(&s->replayLogMs, __FUNCTION__, index);
        return 1;
    }
    // Needed although the tag check may have filled out already, because AES-GCM and sessions
    // without a hash skip that step.
    std::memcpy(out, in, h);
    uint32_t len = 0;
    if (s->cipher != nullptr) {
        uint8_t iv[kSrtpCmIvLen];
        uint32_t ivLen = 0;
        (void)SrtpMakeIv(s->cipher, s->salt, s->param.rtpSaltLen, ssrc, v, seq, false, iv, &ivLen);
        uint32_t n = 0;
        int32_t ret = 0;
        if (SrtpIsGcm(s->cipher)) {
            s->cipher->aadLen = h;
            // tagLen is 0 here, so this length equals authLen - h - secLen and still includes the
            // AES-GCM tag that decrypt checks.
            ret = s->cipher->decrypt(s->cipher, iv, ivLen, in, inLen - h - secLen - mki, out + h, &n);
        } else {
            ret = s->cipher->decrypt(s->cipher, iv, ivLen, in + h, authLen - h - secLen, out + h, &n);
        }
        OPENSSL_cleanse(iv, sizeof(iv));
        if (ret != 0) {
            SLOG("AlgorithmDecrypt error");
            return 1;
        }
        len = h + n;
    } else {
        len = authLen - secLen;
        std::memcpy(out + h, in + h, len - h);
    }
    // Before Update, so a packet refused for its padding does not advance the stream or the replay
    // window.
    if (!Unpad(out, h, &len)) {
        return 1;
    }
    // Must come before SrtpReplayAccept: for the session's first packet Update clears the replay
    // window, which would lose the mark.
    Update(s, v, ssrc, seq);
    if (Authenticates(s)) {
        SrtpReplayAccept(&s->replay, index, SRTP_REPLAY_WINDOW);
    }
    *outLen = len;
    return 0;
}

// Returns the length written, or 0 if the text was cut or could not be formatted. A missing
// algorithm gives "NULL", so 0 always means an error.
uint32_t AlgText(char *text, uint32_t size, const CryptoAlgorithm *alg)
{
    const int n = alg == nullptr ? std::snprintf(text, size, "NULL")
                                 : std::snprintf(text, size, "%s key_len=%ubits mode=%s", alg->name, alg->keyLen * 8u,
                                                 alg->hardware != 0 ? "HARD" : "SOFT");
    return n < 0 || static_cast<uint32_t>(n) >= size ? 0u : static_cast<uint32_t>(n);
}

// Total is cut to its low 32 bits for display, and only the first byte of the MKI is shown. A text
// that does not fit returns 0.
uint32_t SrtpDisplayCtx(char *text, uint32_t size, void *session)
{
    auto *s = static_cast<SrtpSession *>(session);
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    char cipher[128];
    char auther[128];
    if (AlgText(cipher, sizeof(cipher), s->cipher) == 0) {
        SLOG("snprintf_s szCipher error");
        return 0;
    }
    if (AlgText(auther, sizeof(auther), s->auth) == 0) {
        SLOG("snprintf_s szAuther error");
        return 0;
    }
    const SrtpMasterKey &key = CurrentKey(s);
    const int n = std::snprintf(text, size,
                                "SRTP Session: \r\nRoc:%u Maxseq:%u Ssrc:0x%x Total:%u\r\nCipher:%s\r\nAuther:%s\r\n"
                                "KeyDeriveMethod:%u\r\nMkiLen:%u Life:%u Value:%u\r\n\r\n",
                                s->Roc, s->Maxseq, s->Ssrc, static_cast<uint32_t>(s->Total), cipher, auther,
                                s->param.mkiMethod, key.mkiLen, key.keyLife, key.mki[0]);
    return n < 0 || static_cast<uint32_t>(n) >= size ? 0u : static_cast<uint32_t>(n);
}

// The algorithms and key sets hang on pointers inside the session, so they are freed before it is
// wiped. A null or already cleared handle is ignored.
void SrtpDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *s = static_cast<SrtpSession *>(*session);
    SrtpFreeAlgorithms(&s->cipher, &s->auth);
    SrtpFreeKeySets(s->keys);
    CryptoWipe(s, sizeof(*s));
    std::free(s);
    *session = nullptr;
}

void SrtpHook(void *, void *, uint8_t)
{
    // No hardware hook is ever installed.
}

// The limits on mkiNum and keyIndex keep the key lookup in range and the division in Update away
// from 0. On failure the caller's handle is left untouched.
int32_t SrtpCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const SrtpParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr || p->mkiNum == 0 ||
        p->mkiNum > MEDIAPROCESS_SRTP_KEYS_ROOM || p->keyIndex >= p->mkiNum) {
        SLOG("param invaild");
        return 1;
    }
    // Zeroed memory means ssrcSet 0 and every stream slot free, the state in which the first
    // packet's SSRC is adopted.
    auto *s = static_cast<SrtpSession *>(std::calloc(1, sizeof(SrtpSession)));
    if (s == nullptr) {
        SLOG("malloc");
        return 1;
    }
    s->type = *type;
    s->param = *p;
    // If this fails, the session already holds a copy of the master keys, so it is wiped before it
    // is freed.
    if (!SrtpMakeAlgorithms(s->param, false, &s->cipher, &s->auth)) {
        CryptoWipe(s, sizeof(*s));
        std::free(s);
        return 1;
    }
    SrtpDeriveKeys(s->param, kSrtpLabelRtpKey, s->cipher, s->auth, s->salt);
    *session = s;
    return 0;
}

} // namespace

// extern gives the const table external linkage, which it would not have by default.
extern const CryptoSessionType kSrtpSessionType = {CRYPTO_SESSION_SRTP, SrtpEncrypt, SrtpDecrypt, nullptr, nullptr,
                                                   SrtpCreate, SrtpDestroy, SrtpDisplayCtx, SrtpHook};
