// SRTP and SRTCP sessions against libsrtp2 (protect and unprotect both ways for every profile,
// MKI with key lifetimes) and against answers the test computes itself with raw OpenSSL (the
// RFC 3711 key derivation and AES-CM key stream, HMAC tags, the RFC 7714 IV and associated
// data); the ROC estimate and search, the replay windows, trailer and padding rows and the
// SRTP map.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

#include <srtp2/srtp.h>

#include "mediapro_toolkit_internal.h"
#include "engine_test_support.h"
#include "srtp_internal.h"
#include "vyra_crypto_rtp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row drives both sides: the numbers fill our session's parameters, while the two functions
// set up the same suite in libsrtp2. The two halves of a row must agree, or each cross check
// fails.
struct Profile {
    const char *name;
    // tagLen is the RTP tag. The SRTCP tag differs from it in the 32-bit suite, so the RTCP checks
    // work theirs out separately.
    uint32_t encAlg, authAlg, keyLen, saltLen, authKeyLen, tagLen;
    void (*rtpPolicy)(srtp_crypto_policy_t *);
    void (*rtcpPolicy)(srtp_crypto_policy_t *);
};

// Tests pick rows by position: 0 is taken as AES-128 with the 80-bit tag and 3 as GCM, so a new
// row belongs at the end.
const Profile kProfiles[] = {
    {"AES_CM_128_HMAC_SHA1_80", CRYPTO_AES_CTR_128, CRYPTO_HMAC_SHA1_80, 16, 14, 20, 10,
     srtp_crypto_policy_set_rtp_default, srtp_crypto_policy_set_rtp_default},
    // SRTCP under the 32-bit suite carries the 80-bit tag (RFC 4568 6.2.2).
    {"AES_CM_128_HMAC_SHA1_32", CRYPTO_AES_CTR_128, CRYPTO_HMAC_SHA1_32, 16, 14, 20, 4,
     srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32, srtp_crypto_policy_set_rtp_default},
    {"AES_256_CM_HMAC_SHA1_80", CRYPTO_AES_CTR_256, CRYPTO_HMAC_SHA1_80, 32, 14, 20, 10,
     srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80, srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80},
    {"AEAD_AES_256_GCM", CRYPTO_AES_GCM_256, 0, 32, 12, 0, 16, srtp_crypto_policy_set_aes_gcm_256_16_auth,
     srtp_crypto_policy_set_aes_gcm_256_16_auth},
};

// Each seed starts the pattern at another value, so keys, salts and payloads made from nearby
// seeds differ.
Bytes SrtpPattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed * 31u + i * 7u + 1u);
    }
    return b;
}

// The cleared record leaves the MKI, the key life and the security level off; tests that need them
// set them afterwards. More than one key gives each its own key and salt bytes.
SrtpParam Param(const Profile &p, uint32_t keys = 1)
{
    SrtpParam s;
    std::memset(&s, 0, sizeof(s));
    s.encAlg = p.encAlg;
    s.authAlg = p.authAlg;
    s.isRtpEnc = 1;
    s.isRtcpEnc = 1;
    // GCM rows have authAlg 0: the cipher makes its own tag, so no separate hash is asked for.
    s.isRtpAuth = p.authAlg != 0 ? 1 : 0;
    s.isRtcpAuth = s.isRtpAuth;
    s.mkiNum = keys;
    for (uint32_t k = 0; k < keys; ++k) {
        SrtpMasterKey &m = s.masterKey[k];
        m.keyLen = static_cast<uint8_t>(p.keyLen);
        const Bytes key = SrtpPattern(p.keyLen, static_cast<uint8_t>(10 + k));
        std::memcpy(m.key, key.data(), key.size());
        m.saltLen = static_cast<uint8_t>(p.saltLen);
        const Bytes salt = SrtpPattern(p.saltLen, static_cast<uint8_t>(20 + k));
        std::memcpy(m.salt, salt.data(), salt.size());
    }
    // The session keys get the same lengths as the master key and salt they are derived from.
    s.rtpKeyLen = s.rtcpKeyLen = p.keyLen;
    s.rtpSaltLen = s.rtcpSaltLen = p.saltLen;
    s.rtpAuthKeyLen = s.rtcpAuthKeyLen = p.authKeyLen;
    return s;
}

// libsrtp2 takes the master key and its salt as one buffer with no gap, so the lengths of the two
// parts must match the suite of the policy.
Bytes KeyAndSalt(const SrtpParam &s, uint32_t k = 0)
{
    Bytes b(s.masterKey[k].key, s.masterKey[k].key + s.masterKey[k].keyLen);
    b.insert(b.end(), s.masterKey[k].salt, s.masterKey[k].salt + s.masterKey[k].saltLen);
    return b;
}

// Timestamp, payload type and the clear marker are fixed; only SSRC, number and payload vary. The
// payload begins at byte 12, which the tests rely on when they change single bytes.
Bytes RtpPacket(uint32_t ssrc, uint16_t seq, size_t payload, uint8_t seed = 1)
{
    Bytes b = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0x10, 0x00,
               static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16), static_cast<uint8_t>(ssrc >> 8),
               static_cast<uint8_t>(ssrc)};
    const Bytes p = SrtpPattern(payload, seed);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

// The length field is words less one: 8 + 20 bytes are 7 words, so 6. extra must be a multiple of
// 4 for that to hold. The body is a plain pattern, as the sessions need no real sender report.
Bytes RtcpPacket(uint32_t ssrc, size_t extra = 20)
{
    Bytes b = {0x80, 200, 0, static_cast<uint8_t>((8 + extra) / 4 - 1), static_cast<uint8_t>(ssrc >> 24),
               static_cast<uint8_t>(ssrc >> 16), static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    const Bytes p = SrtpPattern(extra, 9);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A libsrtp2 context for one direction of a profile.
class Peer {
public:
    // Without an MKI length only the first key is used; with one, each key is paired with its MKI.
    // The member arrays have four places, so keys may not exceed 4.
    Peer(const Profile &p, const SrtpParam &param, bool inbound, uint32_t keys = 1, uint32_t mkiLen = 0)
    {
        srtp_policy_t policy;
        std::memset(&policy, 0, sizeof(policy));
        p.rtpPolicy(&policy.rtp);
        p.rtcpPolicy(&policy.rtcp);
        // The direction is fixed here: one context serves any SSRC, but either for receiving or
        // for sending, so a test that does both needs two.
        policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        policy.window_size = 1024;
        // Lets the same number be protected again, which libsrtp2 otherwise refuses. The MKI test
        // protects number 2 four times.
        policy.allow_repeat_tx = 1;
        for (uint32_t k = 0; k < keys; ++k) {
            // The policy holds bare pointers into these members, so they are filled before
            // srtp_create reads them.
            keyBytes_[k] = KeyAndSalt(param, k);
        }
        if (mkiLen != 0) {
            for (uint32_t k = 0; k < keys; ++k) {
                mki_[k] = Bytes(param.masterKey[k].mki, param.masterKey[k].mki + mkiLen);
                master_[k].key = keyBytes_[k].data();
                master_[k].mki_id = mki_[k].data();
                master_[k].mki_size = mkiLen;
                masters_[k] = &master_[k];
            }
            // The list of keys and the single key are alternatives in the policy; the list is
            // needed as soon as an MKI is sent.
            policy.keys = masters_;
            policy.num_master_keys = keys;
        } else {
            policy.key = keyBytes_[0].data();
        }
        EXPECT_EQ(srtp_create(&ctx_, &policy), srtp_err_status_ok);
    }
    ~Peer() { srtp_dealloc(ctx_); }
    // Takes the packet by value because libsrtp2 works in place. Without a key index the call for
    // packets with no MKI is used.
    Bytes Protect(Bytes pkt, bool rtcp = false, int mkiIndex = -1)
    {
        int len = static_cast<int>(pkt.size());
        // libsrtp2 appends behind the packet and doesn't check the room. The 4 bytes beyond its
        // trailer limit are for the SRTCP index word. The length is read first, since it must be
        // that of the plain packet.
        pkt.resize(pkt.size() + SRTP_MAX_TRAILER_LEN + 4);
        srtp_err_status_t st;
        if (mkiIndex >= 0) {
            st = rtcp ? srtp_protect_rtcp_mki(ctx_, pkt.data(), &len, 1, static_cast<unsigned>(mkiIndex))
                      : srtp_protect_mki(ctx_, pkt.data(), &len, 1, static_cast<unsigned>(mkiIndex));
        } else {
            st = rtcp ? srtp_protect_rtcp(ctx_, pkt.data(), &len) : srtp_protect(ctx_, pkt.data(), &len);
        }
        EXPECT_EQ(st, srtp_err_status_ok);
        pkt.resize(static_cast<size_t>(len));
        return pkt;
    }
    // The plain packet, or empty when libsrtp refuses it.
    Bytes Unprotect(Bytes pkt, bool rtcp = false, bool mki = false)
    {
        // In and out: the protected length goes in, the plain one comes back and cuts the buffer.
        int len = static_cast<int>(pkt.size());
        const srtp_err_status_t st =
            mki ? (rtcp ? srtp_unprotect_rtcp_mki(ctx_, pkt.data(), &len, 1) : srtp_unprotect_mki(ctx_, pkt.data(), &len, 1))
                : (rtcp ? srtp_unprotect_rtcp(ctx_, pkt.data(), &len) : srtp_unprotect(ctx_, pkt.data(), &len));
        if (st != srtp_err_status_ok) {
            return {};
        }
        pkt.resize(static_cast<size_t>(len));
        return pkt;
    }

private:
    srtp_t ctx_ = nullptr;
    Bytes keyBytes_[4];
    Bytes mki_[4];
    srtp_master_key_t master_[4];
    srtp_master_key_t *masters_[4];
};

// Owns one engine session of whichever type is asked for. Encrypt and Decrypt turn a refusal into
// an empty vector, so the tests read acceptance from empty().
struct Session {
    explicit Session(uint32_t type, const SrtpParam &param) { EXPECT_EQ(CryptoSessionCreate(type, &param, &s), 0); }
    ~Session() { CryptoSessionDestroy(&s); }
    Bytes Encrypt(const Bytes &in)
    {
        // 200 bytes beyond the packet are room for the tag, the MKI, the level byte and the SRTCP
        // index word.
        Bytes out(in.size() + 200);
        uint32_t n = 0;
        if (CryptoSessionEncrypt(s, in.data(), static_cast<uint32_t>(in.size()), out.data(), &n) != 0) {
            return {};
        }
        out.resize(n);
        return out;
    }
    Bytes Decrypt(const Bytes &in)
    {
        Bytes out(in.size() + 200);
        uint32_t n = 0;
        if (CryptoSessionDecrypt(s, in.data(), static_cast<uint32_t>(in.size()), out.data(), &n) != 0) {
            return {};
        }
        out.resize(n);
        return out;
    }
    // Right only for a session created as CRYPTO_SESSION_SRTP. The SRTCP and map sessions are
    // other structures, which the tests cast themselves.
    SrtpSession *Srtp() { return static_cast<SrtpSession *>(s); }
    void *s = nullptr;
};

class SrtpTest : public ::testing::Test {
protected:
    // The kernel is started here unless another suite of the program started it first, and
    // then shut down again, so that a later suite can start it.
    static void SetUpTestSuite() { ownKernel_ = srtp_init() == srtp_err_status_ok; }
    static void TearDownTestSuite()
    {
        // Shut down only what this suite started; another suite may still be using the library.
        if (ownKernel_) {
            (void)srtp_shutdown();
        }
    }
    static bool ownKernel_;
    void SetUp() override
    {
        // Other tests of this program register stand-ins for these types.
        ASSERT_EQ(CryptoRegisterSessionType(&kSrtpSessionType), 0);
        ASSERT_EQ(CryptoRegisterSessionType(&kSrtcpSessionType), 0);
        ASSERT_EQ(CryptoRegisterSessionType(&kSrtpMapSessionType), 0);
        CryptoSetPrintFunc(mptest::CaptureLog);
        mptest::ClearLogs();
    }
};

bool SrtpTest::ownKernel_ = false;

// For each suite four paths run side by side: ours to libsrtp2, libsrtp2 to ours, and for RTP a
// comparison of the protected bytes themselves, which fails even where two errors would cancel out
// in a round trip.
TEST_F(SrtpTest, CrossProtectionWithLibsrtpBothWays)
{
    for (const Profile &p : kProfiles) {
        SCOPED_TRACE(p.name);
        const SrtpParam param = Param(p);
        // Sending and receiving use separate sessions, because each keeps its own idea of the
        // highest number and the rollover counter.
        Session ours(CRYPTO_SESSION_SRTP, param);
        Session oursIn(CRYPTO_SESSION_SRTP, param);
        Peer theirsIn(p, param, true);
        Peer theirsOut(p, param, false);
        // Sequence numbers across the 16-bit wrap, payloads of several sizes.
        for (uint32_t i = 0; i < 40; ++i) {
            // Runs from 65520 over the wrap at i = 16 to number 23, so most of the packets lie in
            // the second cycle.
            const uint16_t seq = static_cast<uint16_t>(65520u + i);
            // The sizes start at 1, 38 and 75 and wrap at 1200, so nearly all of them end inside a
            // cipher block.
            const Bytes plain = RtpPacket(0x11223344, seq, 1 + (i * 37) % 1200, static_cast<uint8_t>(i));
            const Bytes mine = ours.Encrypt(plain);
            ASSERT_EQ(mine.size(), plain.size() + p.tagLen);
            EXPECT_EQ(theirsIn.Unprotect(mine), plain) << seq;
            const Bytes theirs = theirsOut.Protect(plain);
            EXPECT_EQ(theirs, mine) << seq; // the same keys, index and layout give the same bytes
            EXPECT_EQ(oursIn.Decrypt(theirs), plain) << seq;
        }
        // One wrap was crossed, and the receiver had to notice it by itself: the counter is not in
        // the packet.
        EXPECT_EQ(oursIn.Srtp()->Roc, 1u);
        Session rtcpOut(CRYPTO_SESSION_SRTCP, param);
        Session rtcpIn(CRYPTO_SESSION_SRTCP, param);
        for (uint32_t i = 0; i < 5; ++i) {
            const Bytes plain = RtcpPacket(0x11223344, 20 + 4 * i);
            const Bytes mine = rtcpOut.Encrypt(plain);
            // An SRTCP packet also gains the 4-byte word of E flag and index. The suite with the
            // 4-byte RTP tag has 10 bytes here.
            ASSERT_EQ(mine.size(), plain.size() + 4 + (p.tagLen == 4 ? 10u : p.tagLen));
            EXPECT_EQ(theirsIn.Unprotect(mine, true), plain);
            const Bytes theirs = theirsOut.Protect(plain, true);
            EXPECT_EQ(rtcpIn.Decrypt(theirs), plain);
        }
    }
}

// ---- Known answers computed here with raw OpenSSL ----

Bytes AesEcbStream(const Bytes &key, const uint8_t iv[16], size_t len)
{
    Bytes out;
    uint8_t block[16];
    // The last two bytes of the block are overwritten by the counter in each round, so whatever
    // the IV holds there has no effect.
    std::memcpy(block, iv, 16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Counter mode is the plain block cipher run over counting blocks, so ECB gives the key stream
    // without using the mode under test.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, key.size() == 32 ? EVP_aes_256_ecb() : EVP_aes_128_ecb(), nullptr, key.data(),
                                 nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (uint32_t counter = 0; out.size() < len; ++counter) {
        block[14] = static_cast<uint8_t>(counter >> 8);
        block[15] = static_cast<uint8_t>(counter);
        uint8_t ks[16];
        int n = 0;
        EXPECT_EQ(EVP_EncryptUpdate(ctx, ks, &n, block, 16), 1);
        out.insert(out.end(), ks, ks + 16);
    }
    EVP_CIPHER_CTX_free(ctx);
    // Whole blocks were produced; the last is cut, for instance to 14 bytes for a salt.
    out.resize(len);
    return out;
}

// RFC 3711 section 4.3 with a key derivation rate of 0: x = label << 48 XOR salt, key stream
// of AES-CM from x * 2^16.
Bytes Derive(const Bytes &masterKey, const Bytes &masterSalt, uint8_t label, size_t len)
{
    // A salt of 14 bytes ends just before the two counter bytes. The 12-byte salt of GCM leaves
    // two more zero bytes in between.
    uint8_t x[16] = {0};
    std::memcpy(x, masterSalt.data(), masterSalt.size());
    // The salt is a number of 14 bytes; shifting the label by 48 bits puts it six bytes from the
    // end, at index 13 - 6 = 7.
    x[7] ^= label;
    return AesEcbStream(masterKey, x, len);
}

// Takes the chain apart: the derived keys first, then the key stream, then the tag. A failure
// names the first step that differs, which the round trips with libsrtp2 can't do.
TEST_F(SrtpTest, KeyDerivationKeyStreamAndTagAgainstRawOpenssl)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    const Bytes mk(param.masterKey[0].key, param.masterKey[0].key + 16);
    const Bytes ms(param.masterKey[0].salt, param.masterKey[0].salt + 14);
    Session ours(CRYPTO_SESSION_SRTP, param);
    SrtpSession *s = ours.Srtp();
    // Labels 0, 1 and 2 stand for the SRTP cipher key, authentication key and salt; 3, 4 and 5 are
    // the same three for SRTCP. The same master key thus gives six separate results.
    const Bytes ke = Derive(mk, ms, 0, 16);
    const Bytes ka = Derive(mk, ms, 1, 20);
    const Bytes ks = Derive(mk, ms, 2, 14);
    EXPECT_EQ(Bytes(s->cipher->key, s->cipher->key + s->cipher->keyLen), ke);
    EXPECT_EQ(Bytes(s->auth->key, s->auth->key + s->auth->keyLen), ka);
    EXPECT_EQ(Bytes(s->salt, s->salt + 14), ks);
    Session rtcp(CRYPTO_SESSION_SRTCP, param);
    auto *c = static_cast<SrtcpSession *>(rtcp.s);
    EXPECT_EQ(Bytes(c->cipher->key, c->cipher->key + 16), Derive(mk, ms, 3, 16));
    EXPECT_EQ(Bytes(c->auth->key, c->auth->key + 20), Derive(mk, ms, 4, 20));
    EXPECT_EQ(Bytes(c->salt, c->salt + 14), Derive(mk, ms, 5, 14));

    // A zero payload encrypts to the key stream of IV = salt XOR (SSRC at 4, index at 8).
    const uint32_t ssrc = 0xCAFEF00D;
    const Bytes plain = RtpPacket(ssrc, 7, 48);
    Bytes zero = plain;
    // XOR with zero leaves the key stream itself in the packet, where it can be compared directly.
    std::fill(zero.begin() + 12, zero.end(), 0);
    const Bytes sealed = ours.Encrypt(zero);
    uint8_t iv[16] = {0};
    // The 48-bit index takes bytes 8 to 13 with its low byte last. The rollover counter is 0, so
    // only the number 7 shows.
    iv[4] = 0xCA, iv[5] = 0xFE, iv[6] = 0xF0, iv[7] = 0x0D, iv[13] = 7;
    for (int i = 0; i < 14; ++i) {
        // Only the 14 salt bytes are mixed in; the last two bytes remain the block counter.
        iv[i] ^= ks[i];
    }
    EXPECT_EQ(Bytes(sealed.begin() + 12, sealed.begin() + 60), AesEcbStream(ke, iv, 48));
    // The tag: HMAC-SHA1 over the packet and the ROC, first 10 bytes.
    Bytes authed(sealed.begin(), sealed.begin() + 60);
    // The rollover counter goes into the HMAC but not onto the wire: 64 bytes are hashed, and the
    // packet is 60 bytes and the tag.
    authed.insert(authed.end(), {0, 0, 0, 0});
    uint8_t mac[20];
    unsigned int macLen = 0;
    HMAC(EVP_sha1(), ka.data(), 20, authed.data(), authed.size(), mac, &macLen);
    EXPECT_EQ(Bytes(sealed.begin() + 60, sealed.end()), Bytes(mac, mac + 10));
}

// Returns the ciphertext with its 16-byte tag behind it, the layout that GCM packets use on the
// wire.
Bytes GcmSeal(const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &text)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes out(text.size() + 16);
    int n = 0;
    // The cipher is chosen first without key and IV, because the IV length has to be set before
    // the IV itself is given.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, text.data(), static_cast<int>(text.size())), 1);
    int last = 0;
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &last), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + text.size()), 1);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Rebuilds whole GCM packets, so that the IV, the associated data and the place of each part are
// all checked at once.
TEST_F(SrtpTest, GcmIvAndAssociatedDataOfRfc7714)
{
    const Profile &p = kProfiles[3];
    const SrtpParam param = Param(p);
    const Bytes mk(param.masterKey[0].key, param.masterKey[0].key + 32);
    const Bytes ms(param.masterKey[0].salt, param.masterKey[0].salt + 12);
    const Bytes ke = Derive(mk, ms, 0, 32);
    const Bytes ks = Derive(mk, ms, 2, 12);
    Session ours(CRYPTO_SESSION_SRTP, param);
    // The state is set by hand to the middle of a stream: after number 100 in cycle 5, number 101
    // must be sealed with rollover counter 5. That puts a nonzero counter into the IV without
    // sending five cycles of packets.
    ours.Srtp()->Ssrc = 0x01020304;
    ours.Srtp()->ssrcSet = 1;
    ours.Srtp()->Roc = 5;
    ours.Srtp()->Maxseq = 100;
    const Bytes plain = RtpPacket(0x01020304, 101, 33);
    // Two zero bytes, the SSRC, the rollover counter and the number make 12 bytes, which are then
    // mixed with the derived salt.
    Bytes iv = {0, 0, 1, 2, 3, 4, 0, 0, 0, 5, 0, 101};
    for (int i = 0; i < 12; ++i) {
        iv[i] ^= ks[i];
    }
    // The header is associated data and stays readable, so the expected packet begins with it
    // unchanged.
    Bytes expect(plain.begin(), plain.begin() + 12);
    const Bytes sealed =
        GcmSeal(ke, iv, Bytes(plain.begin(), plain.begin() + 12), Bytes(plain.begin() + 12, plain.end()));
    expect.insert(expect.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(ours.Encrypt(plain), expect);

    // SRTCP: IV salt XOR (0 0 SSRC 0 0 index), associated data = header and E word.
    Session rtcp(CRYPTO_SESSION_SRTCP, param);
    const Bytes kc = Derive(mk, ms, 3, 32);
    const Bytes kcs = Derive(mk, ms, 5, 12);
    const Bytes packet = RtcpPacket(0x0A0B0C0D);
    (void)rtcp.Encrypt(packet); // index 0
    // The packet before this one used index 0, so this one has index 1.
    Bytes riv = {0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 12; ++i) {
        riv[i] ^= kcs[i];
    }
    Bytes aad(packet.begin(), packet.begin() + 8);
    // 0x80 is the E flag on top of index 1. The word is authenticated with the header although it
    // is sent elsewhere.
    aad.insert(aad.end(), {0x80, 0, 0, 1});
    Bytes rexpect(packet.begin(), packet.begin() + 8);
    const Bytes rs = GcmSeal(kc, riv, aad, Bytes(packet.begin() + 8, packet.end()));
    rexpect.insert(rexpect.end(), rs.begin(), rs.end());
    // For GCM the word comes after the tag. With the HMAC suites it stands before the tag.
    rexpect.insert(rexpect.end(), {0x80, 0, 0, 1});
    EXPECT_EQ(rtcp.Encrypt(packet), rexpect);
}

// The late packet belongs to the cycle before the current one. It must be opened with counter 0
// and must not pull the session back.
TEST_F(SrtpTest, RocFollowsTheWrapAndALatePacketKeepsIt)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    Peer sender(p, param, false);
    Session in(CRYPTO_SESSION_SRTP, param);
    std::vector<Bytes> sent;
    // Ten packets: six up to 65535 and then 0 to 3 of the next cycle.
    for (uint32_t i = 65530; i < 65536 + 4; ++i) {
        sent.push_back(sender.Protect(RtpPacket(7, static_cast<uint16_t>(i), 20)));
    }
    // 65530 is held back and arrives after 3.
    for (size_t k = 1; k < sent.size(); ++k) {
        ASSERT_FALSE(in.Decrypt(sent[k]).empty()) << k;
    }
    EXPECT_EQ(in.Srtp()->Roc, 1u);
    EXPECT_EQ(in.Srtp()->Maxseq, 3);
    // 65530 seen from number 3 is closer going back over the wrap than going forward, so the
    // previous cycle is tried. Neither the counter nor the highest number may follow it.
    ASSERT_FALSE(in.Decrypt(sent[0]).empty());
    EXPECT_EQ(in.Srtp()->Roc, 1u);
    EXPECT_EQ(in.Srtp()->Maxseq, 3);
}

// The rollover counter is part of the tag, so a wrong guess looks just like a changed packet. A
// receiver can try higher counters, but each try costs an HMAC, which is why a run of failures
// ends the search.
TEST_F(SrtpTest, RocSearchStopsAfterAHundredFailures)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    Session out(CRYPTO_SESSION_SRTP, param);
    Session in(CRYPTO_SESSION_SRTP, param);
    // The sender is five cycles ahead of what the receiver believes.
    ASSERT_FALSE(out.Encrypt(RtpPacket(9, 1, 10)).empty());
    // Set after a first packet, which made the sender take up its SSRC; the next packet then goes
    // out under counter 5.
    out.Srtp()->Roc = 5;
    const Bytes ahead = out.Encrypt(RtpPacket(9, 2, 10));
    Session fresh(CRYPTO_SESSION_SRTP, param);
    // Puts the receiver into the state of one that has seen number 1 of this SSRC under counter 0.
    fresh.Srtp()->Ssrc = 9;
    fresh.Srtp()->ssrcSet = 1;
    fresh.Srtp()->Maxseq = 1;
    ASSERT_FALSE(fresh.Decrypt(ahead).empty());
    // The counter that made the tag match is kept, so the next packets need no search.
    EXPECT_EQ(fresh.Srtp()->Roc, 5u);
    EXPECT_EQ(mptest::Logged("Recalc New ROC[5] by add srcROC[0]"), 1u);
    // From the 101st consecutive failure on, no search.
    Session tired(CRYPTO_SESSION_SRTP, param);
    tired.Srtp()->Ssrc = 9;
    tired.Srtp()->ssrcSet = 1;
    tired.Srtp()->Maxseq = 1;
    // 100 failures are already counted, so the failure of this packet's first guess is the 101st.
    tired.Srtp()->auth->tagFailCount = 100;
    EXPECT_TRUE(tired.Decrypt(ahead).empty());
    // The counter stays as it was, where the fresh session found 5 for the same packet.
    EXPECT_EQ(tired.Srtp()->Roc, 0u);
}

// The window is measured from the newest number, 4299. Three packets are left out on the way, so
// that a late one can be told from a repeated one.
TEST_F(SrtpTest, ReplayWindowRows)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    Peer sender(p, param, false);
    Session in(CRYPTO_SESSION_SRTP, param);
    std::vector<Bytes> sent;
    for (uint32_t i = 0; i < 4300; ++i) {
        // All packets are protected beforehand, so each row can bring back the exact bytes of an
        // earlier one.
        sent.push_back(sender.Protect(RtpPacket(5, static_cast<uint16_t>(i), 8)));
    }
    // Packets 10, 202 and 299 are lost on the way; everything else up to 4299 arrives.
    for (uint32_t i = 0; i < 4300; ++i) {
        if (i != 10 && i != 202 && i != 299) {
            ASSERT_FALSE(in.Decrypt(sent[i]).empty()) << i;
        }
    }
    // Taken after the normal run, to compare with the count once the rows are through.
    const uint32_t fails = in.Srtp()->auth->tagFailCount;
    // 299 is 4000 behind and still inside the window; its second arrival fails because the first
    // was recorded. 202 never arrived, but 4097 behind is too old to tell, so it is refused all
    // the same.
    struct Row {
        const char *name;
        uint32_t index;
        bool accepted;
    } rows[] = {
        {"the newest again", 4299, false},
        {"4000 behind, lost on the way", 299, true},
        {"the same again", 299, false},
        {"4097 behind, lost on the way", 202, false},
        {"4099 behind", 200, false},
        {"4289 behind", 10, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(!in.Decrypt(sent[r.index]).empty(), r.accepted) << r.name;
    }
    EXPECT_EQ(in.Srtp()->auth->tagFailCount, fails); // a replay is no tag failure
    // A forged packet moves nothing.
    Bytes forged = sender.Protect(RtpPacket(5, 4300, 8));
    // Byte 14 lies in the payload, so the tag no longer matches. 4300 would be the new highest
    // number, but state may move only after the tag is checked.
    forged[14] ^= 1;
    const uint32_t roc = in.Srtp()->Roc;
    EXPECT_TRUE(in.Decrypt(forged).empty());
    EXPECT_EQ(in.Srtp()->Maxseq, 4299);
    EXPECT_EQ(in.Srtp()->Roc, roc);
}

// SRTCP carries its index in the packet, so nothing has to be estimated and a window of the last
// 128 indexes is enough.
TEST_F(SrtpTest, SrtcpReplayWindowAndEFlag)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    Peer sender(p, param, false);
    Session in(CRYPTO_SESSION_SRTCP, param);
    std::vector<Bytes> sent;
    for (uint32_t i = 0; i < 200; ++i) {
        sent.push_back(sender.Protect(RtcpPacket(3), true));
    }
    // The newest packet comes first, so the older ones are unseen and are judged by distance
    // alone: 127 behind passes, 128 does not.
    ASSERT_FALSE(in.Decrypt(sent[199]).empty());
    EXPECT_TRUE(in.Decrypt(sent[199]).empty());
    EXPECT_FALSE(in.Decrypt(sent[199 - 127]).empty());
    EXPECT_TRUE(in.Decrypt(sent[199 - 128]).empty());

    // A packet whose E flag is clear is authenticated and comes out without its trailer.
    SrtpParam clear = param;
    // The session itself is set to encrypt. Whether a packet is decrypted must follow the flag
    // inside that packet.
    clear.isRtcpEnc = 1;
    Session plainIn(CRYPTO_SESSION_SRTCP, clear);
    const Bytes body = RtcpPacket(4);
    Bytes unencrypted = body;
    // The top bit is the E flag, here clear, and the rest is index 7.
    unencrypted.insert(unencrypted.end(), {0x00, 0x00, 0x00, 0x07});
    auto *session = static_cast<SrtcpSession *>(plainIn.s);
    uint8_t mac[20];
    unsigned int macLen = 0;
    // The SRTCP tag covers the packet and its index word. No rollover counter is added, unlike for
    // RTP.
    HMAC(EVP_sha1(), session->auth->key, static_cast<int>(session->auth->keyLen), unencrypted.data(),
         unencrypted.size(), mac, &macLen);
    Bytes wire = unencrypted;
    wire.insert(wire.end(), mac, mac + 10);
    EXPECT_EQ(plainIn.Decrypt(wire), body);
    // Byte 10 is in the report body, which travels in clear here but is still under the tag.
    wire[10] ^= 1;
    EXPECT_TRUE(plainIn.Decrypt(wire).empty());
}

// Two master keys with 4-byte MKIs (first byte the key's number from 1) and a key life.
SrtpParam TwoKeys(const Profile &p, uint32_t keyLife)
{
    // The MKIs are 01 00 00 5A and 02 00 00 5A: the first byte is the key's place counted from 1,
    // while keyIndex counts from 0.
    SrtpParam param = Param(p, 2);
    param.mkiMethod = 1;
    for (uint32_t k = 0; k < 2; ++k) {
        param.masterKey[k].mkiLen = 4;
        param.masterKey[k].mki[0] = static_cast<uint8_t>(k + 1);
        param.masterKey[k].mki[3] = 0x5A;
        param.masterKey[k].keyLife = keyLife;
    }
    return param;
}

// The life is an exponent: 10 stands for 2^10 = 1024 packets. The sender changes keys by itself,
// and the receiver learns of it from the MKI.
TEST_F(SrtpTest, MkiWithTwoKeysAndKeyLife10)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = TwoKeys(p, 10);
    Session ours(CRYPTO_SESSION_SRTP, param);
    Peer receiver(p, param, true, 2, 4);
    for (uint32_t i = 0; i < 1026; ++i) {
        const Bytes plain = RtpPacket(0xABC, static_cast<uint16_t>(i), 16);
        const Bytes sealed = ours.Encrypt(plain);
        // The MKI stands between payload and tag, so its first byte is 10 + 4 from the end.
        const uint8_t mki = sealed[sealed.size() - 10 - 4];
        ASSERT_EQ(mki, i < 1025 ? 1 : 2) << i; // the 1025th still under the first key
        // libsrtp2 knows both keys and picks by MKI, so it also proves that the packet was really
        // sealed with the key it names.
        ASSERT_EQ(receiver.Unprotect(sealed, false, true), plain) << i;
    }
    // The receiver follows the MKI of what libsrtp sends with the second key.
    Peer sender(p, param, false, 2, 4);
    Session in(CRYPTO_SESSION_SRTP, param);
    const Bytes plain = RtpPacket(0xABD, 1, 16);
    EXPECT_EQ(in.Decrypt(sender.Protect(plain, false, 1)), plain);
    // The session began with key 0 and moved on because a packet of the second key passed its
    // check.
    EXPECT_EQ(in.Srtp()->param.keyIndex, 1u);
    // MKI first bytes that name no key leave the key as it is.
    for (uint8_t first : {uint8_t{0}, uint8_t{3}, uint8_t{128}, uint8_t{255}}) {
        // Protected with the first key and then renamed. Only 1 and 2 name keys here, so 0 and 3
        // are the nearest wrong values and 128 and 255 test the upper half of a byte.
        Bytes bad = sender.Protect(RtpPacket(0xABD, 2, 16), false, 0);
        bad[bad.size() - 10 - 4] = first;
        EXPECT_TRUE(in.Decrypt(bad).empty()) << int(first);
        EXPECT_EQ(in.Srtp()->param.keyIndex, 1u) << int(first);
    }
}

// The level byte and RTP padding both sit at the end of the payload; each has one value or range
// that passes and others that fail the packet.
TEST_F(SrtpTest, SecurityLevelAndPaddingRows)
{
    const Profile &p = kProfiles[0];
    SrtpParam param = Param(p);
    param.securityLevel = 3;
    Session out(CRYPTO_SESSION_SRTP, param);
    Session in(CRYPTO_SESSION_SRTP, param);
    const Bytes plain = RtpPacket(1, 1, 20);
    const Bytes sealed = out.Encrypt(plain);
    // Level 3 adds one byte after the payload, before the 10-byte tag. The receiver takes it off
    // again, so the plain packet comes back unchanged.
    ASSERT_EQ(sealed.size(), plain.size() + 1 + 10);
    EXPECT_EQ(sealed[plain.size()], 135);
    EXPECT_EQ(in.Decrypt(sealed), plain);
    Bytes wrong = out.Encrypt(RtpPacket(1, 2, 20));
    wrong[plain.size()] = 136;
    EXPECT_TRUE(in.Decrypt(wrong).empty());
    // Shows which check refused the packet: it was the level and not the tag.
    EXPECT_EQ(mptest::Logged("error level 136"), 1u);

    // Padding: a count of 0 or beyond the payload fails the packet.
    SrtpParam none = Param(p);
    // The payload has 20 bytes, so a count of 20 is the largest that passes and leaves the bare
    // header. 21 would reach into the header, and 0 is impossible because the count includes its
    // own byte.
    struct Row {
        const char *name;
        uint8_t pad;
        bool ok;
    } rows[] = {{"pad 4", 4, true}, {"pad 0", 0, false}, {"pad beyond", 21, false}, {"pad whole payload", 20, true}};
    uint16_t seq = 10;
    for (const Row &r : rows) {
        // New sessions for each row, so a refused packet has no effect on the next one.
        Session o(CRYPTO_SESSION_SRTP, none);
        Session i(CRYPTO_SESSION_SRTP, none);
        Bytes padded = RtpPacket(1, seq++, 20);
        // The P bit announces padding, and the last payload byte is then its count.
        padded[0] |= 0x20;
        padded.back() = r.pad;
        const Bytes got = i.Decrypt(o.Encrypt(padded));
        EXPECT_EQ(!got.empty(), r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(got.size(), padded.size() - r.pad) << r.name;
            // With the padding removed the P bit must go as well, or a reader would strip payload
            // bytes a second time.
            EXPECT_EQ(got[0] & 0x20, 0) << r.name;
        }
    }
}

std::vector<std::string> g_serviceLog;
void ServiceTap(uint16_t, const char *text)
{
    // Copied into a string, so the line can still be read after the logger has returned.
    g_serviceLog.emplace_back(text);
}

// One map session goes through two modes: without a range everything uses slot 0, and with a range
// each SSRC has a slot of its own.
TEST_F(SrtpTest, MapFilesOneSessionPerSsrc)
{
    // Global to the process, so it is taken out again at the end of the test.
    MediaProLogSetTapForTest(ServiceTap);
    g_serviceLog.clear();
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    Session map(CRYPTO_SESSION_SRTP_MP, param);
    Peer sender(p, param, false);
    // Looks at the slots directly, because Decrypt alone can't show which one served the packet.
    auto *m = static_cast<SrtpMapSession *>(map.s);
    // No range: one SSRC at a time in slot 0.
    const Bytes a = RtpPacket(0xA, 1, 10);
    EXPECT_EQ(map.Decrypt(sender.Protect(a)), a);
    EXPECT_EQ(m->slot[0].ssrc, 0xAu);
    EXPECT_EQ(m->Mapped, 1u);
    ASSERT_EQ(g_serviceLog.size(), 1u);
    // The SSRC is logged in hexadecimal, hence a for 0xA.
    EXPECT_NE(g_serviceLog[0].find("Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=a"), std::string::npos);
    // A forged packet of a new SSRC creates and replaces nothing.
    Bytes forged = sender.Protect(RtpPacket(0xB, 1, 10));
    forged[13] ^= 0x40;
    EXPECT_TRUE(map.Decrypt(forged).empty());
    EXPECT_EQ(m->slot[0].ssrc, 0xAu);
    // A failed packet of an unknown SSRC has its own counter; slot 0 still belongs to 0xA.
    EXPECT_EQ(m->newDecErrCnt, 1u);
    // A second SSRC's packets go through slot 0's session, which keeps each SSRC's window: the
    // first SSRC's packets are still refused when replayed.
    const Bytes a2 = sender.Protect(RtpPacket(0xA, 2, 10));
    EXPECT_EQ(map.Decrypt(a2), RtpPacket(0xA, 2, 10));
    const Bytes b = RtpPacket(0xB, 2, 10);
    EXPECT_EQ(map.Decrypt(sender.Protect(b)), b);
    // Packets of 0xB went through the same session in between, and the numbers of 0xA must have
    // survived that.
    EXPECT_TRUE(map.Decrypt(a2).empty());
    EXPECT_EQ(m->slot[0].ssrc, 0xAu);
    EXPECT_EQ(m->Mapped, 1u);
    // A range refuses what lies outside it.
    ASSERT_EQ(SrtpMpSetRestrict(map.s, 0x20, 0x10), 0);
    // The call takes the upper bound first and then the lower one, so the range is 0x10 to 0x20.
    EXPECT_TRUE(map.Encrypt(RtpPacket(0x30, 1, 10)).empty());
    EXPECT_EQ(mptest::Logged("check ssrc 0x30 error, Asynchronous 0"), 1u);
    EXPECT_FALSE(map.Encrypt(RtpPacket(0x12, 1, 10)).empty());
    // The slot is the distance from the lower bound: 0x12 - 0x10 = 2.
    EXPECT_EQ(m->slot[2].ssrc, 0x12u);
    char text[4096];
    const uint32_t n = CryptoSessionDisplay(text, sizeof(text), map.s);
    ASSERT_GT(n, 0u);
    // Both ends belong to the range, so 0x20 - 0x10 + 1 = 17. The one mapped SSRC is 0x12; the
    // entry from before the range no longer counts.
    EXPECT_NE(std::string(text).find("Ssrc_min=10 Ssrc_max=20 Mapped=1 Range=17"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("Cipher:AES_CTR_128 key_len=128bits mode=SOFT"), std::string::npos) << text;
    MediaProLogSetTapForTest(nullptr);
}

// ---- Faults found against libsrtp2 ----

void GcmAuthOnly(srtp_crypto_policy_t *p)
{
    srtp_crypto_policy_set_aes_gcm_256_16_auth(p);
    // Leaves out confidentiality only: libsrtp2 then sends the report in clear with the E flag
    // off, but still with a GCM tag.
    p->sec_serv = sec_serv_auth;
}

// A receiver report that claims every packet lost (fraction 255).
Bytes LossyReport(uint32_t ssrc)
{
    // RC 1 and length 7 describe 32 bytes: 8 of header and SSRC, and one block of 24. The fraction
    // lost is at offset 12, behind the SSRC of the block.
    Bytes b = {0x81, 201, 0, 7, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
               static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    const Bytes block = {0, 0, 0, 9, 0xFF, 0, 0, 10, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

// The E flag says only whether the body is encrypted. Under GCM the tag is there in both forms, so
// it has to be checked in both.
TEST_F(SrtpTest, GcmSrtcpIsAuthenticatedWhateverItsEFlag)
{
    // A copy in which only libsrtp2's RTCP policy changes. Our session is made with encryption on,
    // so it has to cope with the clear form because of the packet's own flag.
    Profile authOnly = kProfiles[3];
    authOnly.rtcpPolicy = GcmAuthOnly;
    const SrtpParam param = Param(authOnly);
    Peer sender(authOnly, param, false);
    Session in(CRYPTO_SESSION_SRTCP, param);
    auto *session = static_cast<SrtcpSession *>(in.s);
    // libsrtp2's form with the E flag clear: the report in clear, its tag, the E word.
    const Bytes report = LossyReport(0x77);
    const Bytes sent = sender.Protect(report, true);
    ASSERT_EQ(sent.size(), report.size() + 16 + 4);
    ASSERT_EQ(sent[sent.size() - 4] & 0x80, 0);
    EXPECT_EQ(in.Decrypt(sent), report);
    EXPECT_TRUE(in.Decrypt(sent).empty()) << "a replay";
    struct Row {
        const char *name;
        Bytes wire;
    };
    Bytes changed = sender.Protect(report, true);
    // The fraction lost goes from 255 to 128, a change a reader of the report would act on.
    changed[12] = 0x80; // another fraction lost
    Bytes madeUp = report;
    // A trailer of the right shape: 16 bytes in place of the tag and a word with the flag clear
    // and an unused index, so neither length nor replay check can be what refuses it.
    madeUp.insert(madeUp.end(), 16, 0x5A);
    madeUp.insert(madeUp.end(), {0x00, 0x00, 0x00, 0x09});
    Bytes shortTag = report;
    // With no tag added, the 16 bytes before the word are part of the report itself and must fail
    // as a tag.
    shortTag.insert(shortTag.end(), {0x00, 0x00, 0x00, 0x0A});
    const std::vector<Row> forged = {
        {"a report changed after it was tagged", changed},
        {"a report with a made-up trailer", madeUp},
        {"a report with an E word and no tag", shortTag},
    };
    const uint32_t before = session->authFailures;
    for (const Row &r : forged) {
        EXPECT_TRUE(in.Decrypt(r.wire).empty()) << r.name;
    }
    // The difference is taken because the count is checked for these three packets alone; each
    // must be refused at the tag.
    EXPECT_EQ(session->authFailures - before, forged.size());
    // The sealed form still goes both ways.
    Peer sealedIn(kProfiles[3], param, true);
    Session out(CRYPTO_SESSION_SRTCP, param);
    EXPECT_EQ(sealedIn.Unprotect(out.Encrypt(report), true), report);
}

// When a second SSRC arrives, the session must set the first one's window and counter aside and
// bring them back later. libsrtp2 gets the same packets to confirm what is expected.
TEST_F(SrtpTest, ReplayWindowsAndRolloverAreKeptPerSsrc)
{
    MediaProLogSetTapForTest(ServiceTap);
    const Profile &p = kProfiles[0];
    const SrtpParam param = Param(p);
    // As a stream's session is made: a map without a range, and a plain SRTP session.
    for (uint32_t type : {CRYPTO_SESSION_SRTP_MP, CRYPTO_SESSION_SRTP}) {
        SCOPED_TRACE(type);
        Session in(type, param);
        Peer sender(p, param, false);
        Peer reference(p, param, true);
        std::vector<Bytes> first;
        // The first SSRC crosses the 16-bit wrap, so that its rollover counter is 1.
        for (uint32_t i = 0; i < 20; ++i) {
            // 65530 to 65535 and then 0 to 13, so the first SSRC ends in its second cycle.
            first.push_back(sender.Protect(RtpPacket(0xA1, static_cast<uint16_t>(65530u + i), 12)));
            ASSERT_FALSE(in.Decrypt(first.back()).empty()) << i;
            ASSERT_FALSE(reference.Unprotect(first.back()).empty()) << i;
        }
        const Bytes other = sender.Protect(RtpPacket(0xB2, 7, 12));
        ASSERT_FALSE(in.Decrypt(other).empty());
        ASSERT_FALSE(reference.Unprotect(other).empty());
        uint32_t replayed = 0;
        uint32_t replayedThere = 0;
        for (const Bytes &b : first) {
            // Counts the packets that were wrongly accepted. All 20 are replayed after the other
            // SSRC has been active.
            replayed += in.Decrypt(b).empty() ? 0u : 1u;
            replayedThere += reference.Unprotect(b).empty() ? 0u : 1u;
        }
        EXPECT_EQ(replayedThere, 0u);
        EXPECT_EQ(replayed, 0u);
        // The first SSRC goes on under its own rollover counter.
        const Bytes next = RtpPacket(0xA1, 14, 12);
        // Number 14 continues the first SSRC and needs counter 1, while the second SSRC, used in
        // between, is still at 0.
        EXPECT_EQ(in.Decrypt(sender.Protect(next)), next);
    }
    // Bounded: past 16 other SSRCs the one unused longest is forgotten, and said so.
    mptest::ClearLogs();
    Session in(CRYPTO_SESSION_SRTP, param);
    Peer sender(p, param, false);
    const Bytes kept = sender.Protect(RtpPacket(0x100, 1, 12));
    ASSERT_FALSE(in.Decrypt(kept).empty());
    // With 0x100 this makes SRTP_STREAMS_MAX + 2 SSRCs, which is what it takes to lose the oldest:
    // one is current and SRTP_STREAMS_MAX others are kept.
    for (uint32_t k = 1; k <= SRTP_STREAMS_MAX + 1; ++k) {
        ASSERT_FALSE(in.Decrypt(sender.Protect(RtpPacket(0x100 + k, 1, 12))).empty()) << k;
    }
    EXPECT_EQ(mptest::Logged("the state of ssrc 0x100 is forgotten"), 1u);
    MediaProLogSetTapForTest(nullptr);
}

// The MKI is read before the tag can be checked, so it names a key that is only a candidate. The
// current key may change once the packet has passed.
TEST_F(SrtpTest, OnlyAnAuthenticatedPacketSwitchesTheMasterKey)
{
    const Profile &p = kProfiles[0];
    const SrtpParam param = TwoKeys(p, 0);
    Peer sender(p, param, false, 2, 4);
    for (bool rtcp : {false, true}) {
        SCOPED_TRACE(rtcp ? "SRTCP" : "SRTP");
        Session in(rtcp ? CRYPTO_SESSION_SRTCP : CRYPTO_SESSION_SRTP, param);
        // SRTP and SRTCP sessions are different structures, so the index has to be read through
        // the right type.
        auto keyIndex = [&] {
            return rtcp ? static_cast<SrtcpSession *>(in.s)->param.keyIndex : in.Srtp()->param.keyIndex;
        };
        const Bytes plain0 = rtcp ? RtcpPacket(0xC1) : RtpPacket(0xC1, 1, 16);
        EXPECT_EQ(in.Decrypt(sender.Protect(plain0, rtcp, 0)), plain0);
        // Named the second key, tag broken: refused, and the first key stays current.
        Bytes forged = sender.Protect(rtcp ? RtcpPacket(0xC1) : RtpPacket(0xC1, 2, 16), rtcp, 1);
        // The last byte is part of the tag in both formats, so the MKI stays intact and names the
        // second key.
        forged[forged.size() - 1] ^= 1;
        EXPECT_TRUE(in.Decrypt(forged).empty());
        EXPECT_EQ(keyIndex(), 0u);
        // The first key still opens packets after the forgery, which shows that its derived keys
        // were not replaced either.
        const Bytes plain1 = rtcp ? RtcpPacket(0xC1) : RtpPacket(0xC1, 3, 16);
        EXPECT_EQ(in.Decrypt(sender.Protect(plain1, rtcp, 0)), plain1);
        // A genuine packet of the second key switches; the first key's come back after it.
        const Bytes plain2 = rtcp ? RtcpPacket(0xC1) : RtpPacket(0xC1, 4, 16);
        EXPECT_EQ(in.Decrypt(sender.Protect(plain2, rtcp, 1)), plain2);
        EXPECT_EQ(keyIndex(), 1u);
        const Bytes plain3 = rtcp ? RtcpPacket(0xC1) : RtpPacket(0xC1, 5, 16);
        // Switching works in both directions: the key follows the last accepted packet, not the
        // higher index.
        EXPECT_EQ(in.Decrypt(sender.Protect(plain3, rtcp, 0)), plain3);
        EXPECT_EQ(keyIndex(), 0u);
    }
}

// With encryption off the payload travels in clear, but the tag and the replay window must work as
// before.
TEST_F(SrtpTest, AuthenticationWithoutEncryptionIsTheNullCipherWithItsTag)
{
    const Profile nullCipher = {"NULL_HMAC_SHA1_80", CRYPTO_AES_CTR_128, CRYPTO_HMAC_SHA1_80, 16, 14, 20, 10,
                                srtp_crypto_policy_set_null_cipher_hmac_sha1_80,
                                srtp_crypto_policy_set_null_cipher_hmac_sha1_80};
    SrtpParam param = Param(nullCipher);
    // The cipher still names AES and the key lengths stay, because the authentication key is
    // derived from the master key either way. Only these flags turn encryption off.
    param.isRtpEnc = 0;
    param.isRtcpEnc = 0;
    Session out(CRYPTO_SESSION_SRTP, param);
    Session in(CRYPTO_SESSION_SRTP, param);
    Peer theirsIn(nullCipher, param, true);
    Peer theirsOut(nullCipher, param, false);
    for (uint32_t i = 0; i < 16; ++i) {
        // Crosses the wrap after six packets. The rollover counter is in the tag, so byte equality
        // with libsrtp2 also proves that both count alike.
        const Bytes plain = RtpPacket(0xD1, static_cast<uint16_t>(65530u + i), 20 + i);
        const Bytes mine = out.Encrypt(plain);
        ASSERT_EQ(mine.size(), plain.size() + 10) << i;
        EXPECT_EQ(theirsIn.Unprotect(mine), plain) << i;
        const Bytes theirs = theirsOut.Protect(plain);
        EXPECT_EQ(theirs, mine) << i;
        EXPECT_EQ(in.Decrypt(theirs), plain) << i;
        // The same bytes once more: the number is now recorded, so a valid tag is no longer
        // enough.
        EXPECT_TRUE(in.Decrypt(theirs).empty()) << "replayed " << i;
        Bytes tampered = theirsOut.Protect(RtpPacket(0xD1, static_cast<uint16_t>(i), 20));
        // Byte 13 lies in the clear payload, where nothing but the tag can reveal the change.
        tampered[13] ^= 1;
        EXPECT_TRUE(in.Decrypt(tampered).empty()) << "tampered " << i;
    }
    Session rtcpOut(CRYPTO_SESSION_SRTCP, param);
    Session rtcpIn(CRYPTO_SESSION_SRTCP, param);
    for (uint32_t i = 0; i < 4; ++i) {
        const Bytes plain = RtcpPacket(0xD1, 20 + 4 * i);
        const Bytes mine = rtcpOut.Encrypt(plain);
        // Even without encryption the index word is sent, 4 bytes before the 10-byte tag.
        ASSERT_EQ(mine.size(), plain.size() + 4 + 10);
        EXPECT_EQ(theirsIn.Unprotect(mine, true), plain);
        const Bytes theirs = theirsOut.Protect(plain, true);
        EXPECT_EQ(rtcpIn.Decrypt(theirs), plain);
        Bytes tampered = theirs;
        tampered[9] ^= 1;
        EXPECT_TRUE(rtcpIn.Decrypt(tampered).empty());
    }
    // Asked to authenticate with what is no keyed hash, no session is made.
    SrtpParam noHash = param;
    // A cipher's identifier in place of a hash. Creation itself must fail, so that no session runs
    // without the authentication it was asked for.
    noHash.authAlg = CRYPTO_AES_CTR_128;
    void *refused = nullptr;
    EXPECT_NE(CryptoSessionCreate(CRYPTO_SESSION_SRTP, &noHash, &refused), 0);
    EXPECT_EQ(refused, nullptr);
}

} // namespace

namespace {

// Notes on one wiped record. Its contents are judged at once, because the memory is not to be read
// after the observer returns.
struct Wiped {
    size_t size;
    bool zero;
};
std::vector<Wiped> g_wiped;
// Called with each record as it is wiped. A single byte that is not zero makes the result false
// for the whole record.
void ObserveWipe(const void *record, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(record);
    bool zero = true;
    for (size_t i = 0; i < size; ++i) {
        zero = zero && p[i] == 0;
    }
    g_wiped.push_back({size, zero});
}

// Records are told apart by size alone, so the counts hold only while the structures compared have
// different sizes. A record that was not all zero is left out.
size_t WipedOfSize(size_t size)
{
    size_t n = 0;
    for (const Wiped &w : g_wiped) {
        n += w.size == size && w.zero ? 1u : 0u;
    }
    return n;
}

// Session state and algorithms hold key bytes, so each record must be zero when it is given up.
// The expected counts come from what the block below creates.
TEST_F(SrtpTest, SessionsAndAlgorithmsAreWipedWhenDestroyed)
{
    g_wiped.clear();
    CryptoSetWipeObserverForTest(ObserveWipe);
    {
        // The block ends the sessions' lives while the observer is still installed; without it
        // they would be destroyed after its removal and nothing would be counted.
        const SrtpParam param = Param(kProfiles[0]);
        Session srtp(CRYPTO_SESSION_SRTP, param);
        Session srtcp(CRYPTO_SESSION_SRTCP, param);
        Session map(CRYPTO_SESSION_SRTP_MP, param);
        // A map creates its inner session with the first packet, so without this call the second
        // SRTP record would not exist.
        ASSERT_FALSE(map.Encrypt(RtpPacket(1, 1, 10)).empty()); // one SRTP session in a slot
    }
    CryptoSetWipeObserverForTest(nullptr);
    for (const Wiped &w : g_wiped) {
        EXPECT_TRUE(w.zero) << w.size;
    }
    // The session made directly and the one in the map's slot, which the map has to destroy along
    // with itself.
    EXPECT_EQ(WipedOfSize(sizeof(SrtpSession)), 2u);
    EXPECT_EQ(WipedOfSize(sizeof(SrtcpSession)), 1u);
    EXPECT_EQ(WipedOfSize(sizeof(SrtpMapSession)), 1u);
    // The cipher and hash of each of the three sessions, and the PRF keyed with the master key
    // for each of their nine derived keys.
    EXPECT_EQ(WipedOfSize(sizeof(CryptoAlgorithm)), 6u + 9u);
}

} // namespace
