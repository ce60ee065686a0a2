// Multiplex id, RTP header and the air protection of the payload (OpenSSL EVP).
#include <openssl/evp.h>

#include <memory>

#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"

namespace roompeer {
namespace rxair {

// Reads and builds the 16-bit multiplex id, splits an RTP packet into header fields and payload,
// and decrypts or encrypts a buffer with AES-256 in CBC or GCM mode. The parsers check each length
// before they read the bytes it covers. AirOpen and AirSeal mirror each other: both first ask
// KeysFit about the key set, then run one OpenSSL context that is freed on every return path. In
// GCM mode the sealed form is the ciphertext followed by a 16-byte tag, which AirOpen expects at
// the end of its input.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Both ciphers need a 32-byte key and a 16-byte IV; GCM also needs non-empty additional data.
// Other cipher values fail here, which lets AirOpen and AirSeal treat whatever is not GCM as CBC.
bool KeysFit(const AirKeys &k)
{
    if (k.key.size() != 32 || k.iv.size() != 16) {
        return false;
    }
    return k.cipher == kAirCbc || (k.cipher == kAirGcm && !k.aad.empty());
}

}  // namespace rxair

using namespace rxwire;
using namespace rxair;

std::optional<MuxId> ParseMuxId(const uint8_t *p, size_t len)
{
    if (len < 2) {
        return std::nullopt;
    }
    const uint16_t v = Be16(p);
    // The id uses the low 11 bits, so a value with one of the top five set is rejected.
    if ((v & 0xf800u) != 0) {
        return std::nullopt;
    }
    MuxId m;
    m.raw = v;
    m.rtcp = (v & 1u) != 0;
    m.slot = uint8_t((v >> 1) & 3u);
    m.index = uint8_t((v >> 3) & 0x7fu);
    m.flag = ((v >> 10) & 1u) != 0;
    return m;
}

uint16_t MakeMuxId(bool rtcp, uint8_t slot, uint8_t index, bool flag)
{
    // Inverse of ParseMuxId; slot and index are masked to 2 and 7 bits, so larger values lose
    // their high bits. Example: rtcp, slot 2, index 5 and flag give 1 + 4 + 40 + 1024 = 0x042d.
    return uint16_t((rtcp ? 1u : 0u) | (slot & 3u) << 1 | (index & 0x7fu) << 3 | (flag ? 1u : 0u) << 10);
}

bool ParseRtp(const uint8_t *p, size_t len, RtpView &out)
{
    if (len < 12 || (p[0] >> 6) != 2) {
        return false;
    }
    const size_t cc = p[0] & 0x0f;
    size_t h = 12 + 4 * cc;
    if (h > len) {
        return false;
    }
    // From here on a failed parse can leave out partly filled, so its fields count only after a
    // true return.
    out = RtpView();
    out.marker = (p[1] & 0x80) != 0;
    out.pt = p[1] & 0x7f;
    out.seq = Be16(p + 2);
    out.ts = Be32(p + 4);
    out.ssrc = Be32(p + 8);
    if ((p[0] & 0x10) != 0) {
        if (h + 4 > len) {
            return false;
        }
        out.hasExtension = true;
        out.extensionProfile = Be16(p + h);
        // The extension length counts 32-bit words after its own 4-byte header. With two CSRCs and
        // a length of 1, h goes from 20 to 28.
        h += 4 + 4 * size_t(Be16(p + h + 2));
        if (h > len) {
            return false;
        }
    }
    size_t end = len;
    if ((p[0] & 0x20) != 0) {
        // The last byte counts the padding including itself, so zero is invalid. With len 100, h
        // 12 and pad 4 the payload is 84 bytes.
        const size_t pad = p[len - 1];
        if (pad == 0 || h + pad > len) {
            return false;
        }
        end -= pad;
    }
    // The view points into the caller's packet, which has to outlive it.
    out.header = p;
    out.headerLen = h;
    out.payload = p + h;
    out.payloadLen = end - h;
    return true;
}

std::optional<Buf> AirOpen(const AirKeys &k, const uint8_t *in, size_t len)
{
    if (!KeysFit(k)) {
        return std::nullopt;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (ctx == nullptr) {
        return std::nullopt;
    }
    // The spare 32 bytes leave room for the extra block a cipher call may need beyond the input
    // length.
    Buf out(len + 32);
    int got = 0;
    int last = 0;
    if (k.cipher == kAirGcm) {
        if (len < 16) {
            return std::nullopt;
        }
        const size_t body = len - 16;
        int aadLen = 0;
        // The order matters: the cipher is chosen without key or IV so that the IV length can be
        // set to 16 before the IV is loaded. Additional data goes in with a null output, ahead of
        // the body. The tag has to be set before the final call, which verifies it; on a mismatch
        // the plaintext already written to out is discarded.
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(k.iv.size()), nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_DecryptUpdate(ctx.get(), nullptr, &aadLen, k.aad.data(), int(k.aad.size())) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out.data(), &got, in, int(body)) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t *>(in + body)) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
            return std::nullopt;
        }
    } else {
        if (len == 0 || len % 16 != 0) {
            return std::nullopt;
        }
        // The final call checks and strips the padding: 32 input bytes holding 20 bytes of
        // plaintext give got 16 and last 4.
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
            return std::nullopt;
        }
    }
    out.resize(size_t(got + last));
    return out;
}

std::optional<Buf> AirSeal(const AirKeys &k, const uint8_t *in, size_t len)
{
    if (!KeysFit(k)) {
        return std::nullopt;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (ctx == nullptr) {
        return std::nullopt;
    }
    Buf out(len + 32);
    int got = 0;
    int last = 0;
    if (k.cipher == kAirGcm) {
        int aadLen = 0;
        if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(k.iv.size()), nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &aadLen, k.aad.data(), int(k.aad.size())) != 1 ||
            EVP_EncryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out.data() + got, &last) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + got + last) != 1) {
            return std::nullopt;
        }
        out.resize(size_t(got + last + 16));
        return out;
    }
    // CBC padding always adds 1 to 16 bytes: 20 input bytes become 32, and so do 16.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
        return std::nullopt;
    }
    out.resize(size_t(got + last));
    return out;
}

}  // namespace roompeer
