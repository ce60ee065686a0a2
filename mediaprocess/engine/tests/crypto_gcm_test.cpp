// AES-256-GCM protection of whole RTP and RTCP packets, checked both ways against libsrtp2's
// AES-256-GCM cipher with the RFC 7714 IV computed by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <srtp2/cipher.h>
#include <srtp2/srtp.h>
#include <vector>

#include "crypto_rtp_internal.h"
#include "vyra_crypto_rtp.h"

extern "C" srtp_err_status_t srtp_crypto_kernel_alloc_cipher(srtp_cipher_type_id_t id, srtp_cipher_t **cp,
                                                             int key_len, int tag_len);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 29u);
    }
    return b;
}

const Bytes kKey = Pattern(32, 0x11);
const Bytes kSalt = Pattern(12, 0x51);

// IV of RFC 7714: (00 00 | SSRC | ROC | SEQ) for RTP, (00 00 | SSRC | 00 00 | index) for RTCP,
// XOR the 12-byte salt.
Bytes RtpIv(uint32_t ssrc, uint32_t roc, uint16_t seq)
{
    Bytes iv = {0, 0, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc),
                uint8_t(roc >> 24), uint8_t(roc >> 16), uint8_t(roc >> 8), uint8_t(roc), uint8_t(seq >> 8), uint8_t(seq)};
    for (size_t i = 0; i < iv.size(); ++i) {
        iv[i] ^= kSalt[i];
    }
    return iv;
}

Bytes RtcpIv(uint32_t ssrc, uint32_t index)
{
    Bytes iv = {0, 0, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc), 0, 0,
                uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
    for (size_t i = 0; i < iv.size(); ++i) {
        iv[i] ^= kSalt[i];
    }
    return iv;
}

Bytes RtpPacket(uint8_t csrcs, uint16_t extWords, size_t payload)
{
    Bytes p(12 + 4u * csrcs + (extWords != 0 ? 4u + 4u * extWords : 0u), 0);
    p[0] = static_cast<uint8_t>(0x80 | csrcs | (extWords != 0 ? 0x10 : 0));
    p[1] = 96;
    p[2] = 0x12;
    p[3] = 0x34;
    p[8] = 0xCA;
    p[9] = 0xFE;
    p[10] = 0xBA;
    p[11] = 0xBE;
    if (extWords != 0) {
        const size_t at = 12u + 4u * csrcs;
        p[at] = 0xBE;
        p[at + 1] = 0xDE;
        p[at + 3] = static_cast<uint8_t>(extWords);
    }
    const Bytes body = Pattern(payload, 0x33);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

class Libsrtp {
public:
    explicit Libsrtp(const Bytes &key = kKey)
    {
        static const bool inited = srtp_init() == srtp_err_status_ok;
        EXPECT_TRUE(inited);
        EXPECT_EQ(srtp_crypto_kernel_alloc_cipher(SRTP_AES_GCM_256, &cipher_, SRTP_AES_GCM_256_KEY_LEN_WSALT, 16),
                  srtp_err_status_ok);
        EXPECT_EQ(srtp_cipher_init(cipher_, key.data()), srtp_err_status_ok);
    }
    ~Libsrtp() { srtp_cipher_dealloc(cipher_); }
    // Ciphertext and tag of text, with aad.
    Bytes Seal(Bytes iv, const Bytes &aad, Bytes text)
    {
        iv.resize(16); // the library reads a 16-byte IV block of which GCM uses 12
        EXPECT_EQ(srtp_cipher_set_iv(cipher_, iv.data(), srtp_direction_encrypt), srtp_err_status_ok);
        EXPECT_EQ(srtp_cipher_set_aad(cipher_, aad.data(), static_cast<uint32_t>(aad.size())), srtp_err_status_ok);
        uint32_t n = static_cast<uint32_t>(text.size());
        text.resize(text.size() + 16); // the library may write the tag behind the text too
        EXPECT_EQ(srtp_cipher_encrypt(cipher_, text.data(), &n), srtp_err_status_ok);
        text.resize(n);
        uint8_t tag[16];
        uint32_t tagLen = 0;
        EXPECT_EQ(srtp_cipher_get_tag(cipher_, tag, &tagLen), srtp_err_status_ok);
        text.insert(text.end(), tag, tag + tagLen);
        return text;
    }
    // Plain text of ciphertext and tag; empty when the tag does not verify.
    Bytes Open(Bytes iv, const Bytes &aad, Bytes sealed)
    {
        iv.resize(16);
        EXPECT_EQ(srtp_cipher_set_iv(cipher_, iv.data(), srtp_direction_decrypt), srtp_err_status_ok);
        EXPECT_EQ(srtp_cipher_set_aad(cipher_, aad.data(), static_cast<uint32_t>(aad.size())), srtp_err_status_ok);
        uint32_t n = static_cast<uint32_t>(sealed.size());
        if (srtp_cipher_decrypt(cipher_, sealed.data(), &n) != srtp_err_status_ok) {
            return {};
        }
        sealed.resize(n);
        return sealed;
    }

private:
    srtp_cipher_t *cipher_ = nullptr;
};

class GcmTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        CryptoSetContextPerPacketForTest(GetParam());
        ASSERT_EQ(CryptoCreateAlgorithm(CRYPTO_AES_GCM_256, &alg_), 0);
        ASSERT_EQ(AlgorithmSetKey(alg_, kKey.data(), 32), 0);
        alg_->mode = 2;
    }
    void TearDown() override
    {
        CryptoDestroyAlgorithm(&alg_);
        CryptoSetContextPerPacketForTest(false);
    }
    CryptoAlgorithm *alg_ = nullptr;
    Libsrtp srtp_;
};

TEST_P(GcmTest, RtpPacketsBothWays)
{
    const struct {
        uint8_t csrcs;
        uint16_t ext;
        size_t payload;
    } shapes[] = {{0, 0, 160}, {2, 3, 1200}, {0, 1, 1}, {15, 0, 37}};
    uint16_t seq = 0x1234;
    for (const auto &shape : shapes) {
        const Bytes packet = RtpPacket(shape.csrcs, shape.ext, shape.payload);
        const uint32_t h = CryptoRtpHeaderLen(packet.data(), static_cast<uint32_t>(packet.size()));
        ASSERT_EQ(h, packet.size() - shape.payload);
        const Bytes iv = RtpIv(0xCAFEBABE, 1, seq++);
        const Bytes header(packet.begin(), packet.begin() + h);
        const Bytes payload(packet.begin() + h, packet.end());
        alg_->aadLen = h; // as the providers set it before each packet
        Bytes out(shape.payload + 16, 0);
        uint32_t outLen = 0;
        ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, packet.data(), static_cast<uint32_t>(shape.payload), out.data(), &outLen), 0);
        EXPECT_EQ(outLen, shape.payload + 16);
        EXPECT_EQ(out, srtp_.Seal(iv, header, payload));
        // libsrtp2's packet opened here.
        Bytes wire = header;
        const Bytes sealed = srtp_.Seal(iv, header, payload);
        wire.insert(wire.end(), sealed.begin(), sealed.end());
        Bytes plain(shape.payload, 0);
        uint32_t plainLen = 0;
        ASSERT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), static_cast<uint32_t>(sealed.size()), plain.data(), &plainLen), 0);
        EXPECT_EQ(plainLen, shape.payload);
        EXPECT_EQ(plain, payload);
        // And this one opened by libsrtp2.
        EXPECT_EQ(srtp_.Open(iv, header, out), payload);
    }
}

TEST_P(GcmTest, RtcpPacketsAuthenticateTheIndex)
{
    Bytes packet = {0x80, 200, 0x00, 0x06, 0x11, 0x22, 0x33, 0x44};
    const Bytes body = Pattern(20, 0x71);
    packet.insert(packet.end(), body.begin(), body.end());
    const uint32_t index = 0x80000005u; // E flag and index 5
    alg_->rtcp = 1;
    alg_->rtcpIndex = index;
    alg_->aadLen = 8;
    const Bytes iv = RtcpIv(0x11223344, index & 0x7FFFFFFFu);
    Bytes aad(packet.begin(), packet.begin() + 8);
    aad.insert(aad.end(), {0x80, 0x00, 0x00, 0x05});
    Bytes out(body.size() + 16, 0);
    uint32_t outLen = 0;
    ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, packet.data(), static_cast<uint32_t>(body.size()), out.data(), &outLen), 0);
    EXPECT_EQ(outLen, body.size() + 16);
    EXPECT_EQ(out, srtp_.Seal(iv, aad, body));
    EXPECT_EQ(srtp_.Open(iv, aad, out), body);

    Bytes wire(packet.begin(), packet.begin() + 8);
    wire.insert(wire.end(), out.begin(), out.end());
    Bytes plain(body.size(), 0);
    uint32_t plainLen = 0;
    ASSERT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), outLen, plain.data(), &plainLen), 0);
    EXPECT_EQ(plain, body);
    // Another index fails to authenticate.
    alg_->rtcpIndex = 0x80000006u;
    EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), outLen, plain.data(), &plainLen), 1);
}

TEST_P(GcmTest, TamperedOrShortTextLeavesNothing)
{
    const Bytes packet = RtpPacket(0, 0, 64);
    const Bytes iv = RtpIv(0xCAFEBABE, 0, 7);
    alg_->aadLen = 12;
    Bytes wire(packet.begin(), packet.begin() + 12);
    Bytes out(80, 0);
    uint32_t outLen = 0;
    ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, packet.data(), 64, out.data(), &outLen), 0);
    wire.insert(wire.end(), out.begin(), out.end());
    wire.back() ^= 0x01;
    Bytes plain(64, 0xAA);
    uint32_t plainLen = 99;
    EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), 80, plain.data(), &plainLen), 1);
    EXPECT_EQ(plainLen, 0u);
    EXPECT_EQ(plain, Bytes(64, 0));
    // A text shorter than its tag is never decrypted.
    plainLen = 99;
    EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), 15, plain.data(), &plainLen), 1);
    EXPECT_EQ(plainLen, 0u);
}

TEST_P(GcmTest, PayloadModeUsesTheStoredAad)
{
    alg_->mode = 0;
    const Bytes aad = Pattern(20, 0x42);
    ASSERT_EQ(AlgorithmSetAad(alg_, aad.data(), 20), 0);
    const Bytes iv = RtpIv(1, 2, 3);
    const Bytes text = Pattern(100, 0x19);
    Bytes out(116, 0);
    uint32_t outLen = 0;
    ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, text.data(), 100, out.data(), &outLen), 0);
    EXPECT_EQ(out, srtp_.Seal(iv, aad, text));
    Bytes plain(100, 0);
    uint32_t plainLen = 0;
    ASSERT_EQ(alg_->decrypt(alg_, iv.data(), 12, out.data(), 116, plain.data(), &plainLen), 0);
    EXPECT_EQ(plain, text);
}

Bytes Hex(const char *hex)
{
    Bytes b;
    for (const char *p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        b.push_back(static_cast<uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
    }
    return b;
}

// The published AES-256 GCM test vectors (McGrew and Viega's test cases 14, 15 and 16),
// sealed and opened with the stored AAD. Packet mode reads its AAD from an RTP header, which these
// vectors do not have: the libsrtp2 cross-checks above cover it.
TEST_P(GcmTest, PublishedKnownAnswers)
{
    const char *const kPlain = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                               "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
    const char *const kCipher = "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";
    struct Case {
        const char *key;
        const char *iv;
        const char *aad;
        Bytes plain;
        Bytes sealed; // ciphertext and tag
    };
    const Bytes plain = Hex(kPlain);
    const Bytes cipher = Hex(kCipher);
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         Bytes(16, 0), Hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "",
         plain, [&] { Bytes b = cipher; Bytes t = Hex("b094dac5d93471bdec1a502270e3cc6c"); b.insert(b.end(), t.begin(), t.end()); return b; }()},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2", Bytes(plain.begin(), plain.begin() + 60),
         [&] { Bytes b(cipher.begin(), cipher.begin() + 60); Bytes t = Hex("76fc6ece0f4e1768cddf8853bb2d551b"); b.insert(b.end(), t.begin(), t.end()); return b; }()},
    };
    for (const Case &c : cases) {
        const Bytes key = Hex(c.key);
        const Bytes iv = Hex(c.iv);
        const Bytes aad = Hex(c.aad);
        ASSERT_EQ(AlgorithmSetKey(alg_, key.data(), 32), 0);
        const uint32_t n = static_cast<uint32_t>(c.plain.size());

        alg_->mode = 0;
        ASSERT_EQ(AlgorithmSetAad(alg_, aad.empty() ? nullptr : aad.data(), static_cast<uint32_t>(aad.size())), 0);
        Bytes out(n + 16, 0);
        uint32_t outLen = 0;
        ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, c.plain.data(), n, out.data(), &outLen), 0) << c.aad;
        EXPECT_EQ(out, c.sealed) << "aad " << c.aad;
        Bytes back(n, 0xAA);
        uint32_t backLen = 0;
        ASSERT_EQ(alg_->decrypt(alg_, iv.data(), 12, c.sealed.data(), n + 16, back.data(), &backLen), 0);
        EXPECT_EQ(back, c.plain);
    }
}

// A datagram whose header claims more than the caller's header length, or more than the datagram
// holds, is refused both ways; each datagram is exactly as long as it is, so that any read past
// it is caught.
TEST_P(GcmTest, AHeaderThatDoesNotFitIsRefused)
{
    struct Case {
        const char *what;
        Bytes header;     // the first bytes of the datagram
        uint32_t aadLen;  // the header length the caller set
        uint32_t textLen; // bytes after the caller's header (ciphertext and tag when decrypting)
    };
    const Case cases[] = {
        {"X bit, no room for the extension header", {0x90, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 12, 16},
        {"15 CSRCs in 28 bytes", {0x8F, 96}, 12, 16},
        {"2 CSRCs and 3 extension words behind a 12-byte header", RtpPacket(2, 3, 0), 12, 40},
        {"an extension of 65535 words", [] { Bytes h = RtpPacket(0, 1, 0); h[14] = 0xFF; h[15] = 0xFF; return h; }(),
         16, 64},
        {"a header shorter than the caller's", RtpPacket(0, 0, 0), 20, 32},
        {"no additional data", RtpPacket(0, 0, 0), 0, 28},
    };
    const Bytes iv = RtpIv(0xCAFEBABE, 0, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes datagram(c.aadLen + c.textLen, 0x3C);
        std::memcpy(datagram.data(), c.header.data(), std::min(c.header.size(), datagram.size()));
        alg_->aadLen = c.aadLen;
        Bytes out(c.textLen + 16, 0x55);
        uint32_t outLen = 99;
        EXPECT_EQ(alg_->encrypt(alg_, iv.data(), 12, datagram.data(), c.textLen, out.data(), &outLen), 1);
        EXPECT_EQ(outLen, 0u);
        outLen = 99;
        std::fill(out.begin(), out.end(), 0x55);
        EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, datagram.data(), c.textLen, out.data(), &outLen), 1);
        EXPECT_EQ(outLen, 0u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + (c.textLen - 16)), Bytes(c.textLen - 16, 0)) << "output left";
    }
    // An RTCP packet is authenticated from its first 8 bytes: with other additional data, or in
    // fewer bytes, it is refused.
    alg_->rtcp = 1;
    Bytes rtcp = {0x80, 200, 0, 1};
    Bytes out(32, 0);
    uint32_t outLen = 0;
    for (uint32_t aadLen : {0u, 4u, 12u}) {
        alg_->aadLen = aadLen;
        EXPECT_EQ(alg_->encrypt(alg_, iv.data(), 12, rtcp.data(), 4 - std::min(aadLen, 4u), out.data(), &outLen), 1);
    }
}

// The 256-bit channel runs with a 32-byte key only: a 16-byte one is refused when set, and a key
// length changed behind the setter's back is refused when the cipher runs.
TEST_P(GcmTest, TheKeyIsThirtyTwoBytesOrNothingRuns)
{
    EXPECT_EQ(AlgorithmSetKey(alg_, kKey.data(), 16), 1);
    EXPECT_EQ(alg_->keyLen, 32u);
    const Bytes packet = RtpPacket(0, 0, 40);
    const Bytes iv = RtpIv(1, 0, 2);
    alg_->aadLen = 12;
    Bytes out(56 + 16, 0);
    uint32_t outLen = 0;
    alg_->keyLen = 16;
    EXPECT_EQ(alg_->encrypt(alg_, iv.data(), 12, packet.data(), 40, out.data(), &outLen), 1);
    alg_->keyLen = 0;
    Bytes wire(packet.begin(), packet.begin() + 12);
    wire.resize(12 + 56, 0);
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), 56, out.data(), &outLen), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), Bytes(40, 0)) << "output left";
}

// The kept cipher state follows the object's key: a new key seals as libsrtp2 does with that key,
// and sealing and opening alternate on one object.
TEST_P(GcmTest, ANewKeyIsTakenUpAndBothDirectionsAlternate)
{
    const Bytes other = Pattern(44, 0x99);
    Libsrtp second(other);
    const Bytes packet = RtpPacket(1, 0, 300);
    const uint32_t h = 16;
    const Bytes header(packet.begin(), packet.begin() + h);
    const Bytes payload(packet.begin() + h, packet.end());
    alg_->aadLen = h;
    for (int round = 0; round < 4; ++round) {
        const bool useOther = (round % 2) == 1;
        ASSERT_EQ(AlgorithmSetKey(alg_, useOther ? other.data() : kKey.data(), 32), 0);
        Libsrtp &peer = useOther ? second : srtp_;
        const Bytes iv = RtpIv(0xCAFEBABE, 0, static_cast<uint16_t>(round));
        Bytes out(payload.size() + 16, 0);
        uint32_t outLen = 0;
        ASSERT_EQ(alg_->encrypt(alg_, iv.data(), 12, packet.data(), static_cast<uint32_t>(payload.size()), out.data(), &outLen), 0);
        EXPECT_EQ(out, peer.Seal(iv, header, payload)) << round;
        Bytes wire = header;
        wire.insert(wire.end(), out.begin(), out.end());
        Bytes plain(payload.size(), 0);
        uint32_t plainLen = 0;
        ASSERT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), outLen, plain.data(), &plainLen), 0) << round;
        EXPECT_EQ(plain, payload);
        // A packet that fails its tag leaves the object able to open the next one.
        wire[h] ^= 1;
        EXPECT_EQ(alg_->decrypt(alg_, iv.data(), 12, wire.data(), outLen, plain.data(), &plainLen), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Context, GcmTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "PerPacket" : "KeptPerObject";
                         });

} // namespace
