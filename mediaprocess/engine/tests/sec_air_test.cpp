// SEC, the SEC pair and air protection against answers the test computes with raw OpenSSL: the
// SEC IV tables, the cipher padding and tag in RTP padding, the pair's choice by payload type,
// air's fixed IV and associated data, and the refusals of short and forged packets.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "srtp_internal.h"
#include "vyra_crypto_rtp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The step of 13 is odd, so no value repeats within 256 bytes and a shifted or swapped byte is
// noticed. A shorter fill is the beginning of a longer one with the same seed.
Bytes Fill(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13u);
    }
    return b;
}

// The marker is always set, which lets the tests see that it survives a change of payload type.
// There are no CSRCs, and the SSRC is fixed at 0x12345678 in bytes 8 to 11.
Bytes Rtp(uint16_t seq, uint32_t ts, size_t payload, uint8_t pt = 96)
{
    Bytes b = {0x80, static_cast<uint8_t>(0x80 | pt), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
               static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
               static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
    const Bytes p = Fill(payload, 3);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Cipher 0xFF switches encryption off and hash 0 switches authentication off; the key bytes are
// filled in either way. At most 16 salt bytes may be asked for, since the source holds no more.
SecParam Sec(uint32_t cipher, uint32_t keyLen, uint32_t hash, uint32_t saltLen = 0, uint8_t pt = 100)
{
    SecParam p;
    std::memset(&p, 0, sizeof(p));
    p.needEncrypted = cipher != 0xFFu ? 1 : 0;
    p.EncryptAlgorith = cipher;
    const Bytes k = Fill(keyLen, 0x40);
    std::memcpy(p.cipherKey, k.data(), k.size());
    p.cipherKeySize = keyLen;
    p.needAuthed = hash != 0 ? 1 : 0;
    p.autnAlg = hash;
    const Bytes a = Fill(20, 0x70);
    std::memcpy(p.authKey, a.data(), a.size());
    p.authKeyLen = 20;
    const Bytes salt = Fill(16, 0x90);
    std::memcpy(p.saltKey, salt.data(), saltLen);
    p.saltKeySize = saltLen;
    // SyncFlag is the payload type that sealed packets carry on the wire, pt the raw one that
    // decryption puts back.
    p.SyncFlag = pt;
    p.pt = 96;
    return p;
}

// Owns one session for a scope. Creation is checked with EXPECT because ASSERT returns from the
// function and can't be used in a constructor.
struct Sess {
    Sess(uint32_t type, const void *param) { EXPECT_EQ(CryptoSessionCreate(type, param, &s), 0); }
    ~Sess() { CryptoSessionDestroy(&s); }
    Bytes Enc(const Bytes &in)
    {
        // The spare 100 bytes take the cipher padding, the tag and the padding count, all of which
        // make the packet grow.
        Bytes out(in.size() + 100);
        uint32_t n = 0;
        if (CryptoSessionEncrypt(s, in.data(), static_cast<uint32_t>(in.size()), out.data(), &n) != 0) {
            // A refusal becomes an empty vector. It can't be mistaken for a result, because a
            // packet that succeeds has at least its 12 header bytes.
            return {};
        }
        out.resize(n);
        return out;
    }
    Bytes Dec(const Bytes &in, uint32_t *outLen = nullptr)
    {
        // The fill and the nonzero starting length make it visible when a refusal leaves the
        // buffer or the length untouched.
        Bytes out(in.size() + 100, 0xEE);
        uint32_t n = 77;
        const int32_t r = CryptoSessionDecrypt(s, in.data(), static_cast<uint32_t>(in.size()), out.data(), &n);
        if (outLen != nullptr) {
            *outLen = n;
        }
        if (r != 0) {
            return {};
        }
        out.resize(n);
        return out;
    }
    void *s = nullptr;
};

// The reference answer for a whole text in one call. With an empty iv OpenSSL is given none.
Bytes Cipher(const EVP_CIPHER *c, const Bytes &key, const Bytes &iv, const Bytes &text)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes out(text.size() + 32);
    int n = 0;
    int last = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, c, nullptr, key.data(), iv.empty() ? nullptr : iv.data()), 1);
    // OpenSSL's own padding is off because the caller supplies the text already padded. For CBC it
    // must then be a multiple of 16 bytes, or the final call fails; OFB takes any length.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, text.data(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &last), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + last));
    return out;
}

class SecAirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, so registering a type a second time has to succeed too.
        for (const CryptoSessionType *t : {&kSecSessionType, &kSecSynchSessionType, &kAirSessionType}) {
            ASSERT_EQ(CryptoRegisterSessionType(t), 0);
        }
        CryptoSetPrintFunc(mptest::CaptureLog);
        // The tests compare exact numbers of log lines, so lines of an earlier test must be gone.
        mptest::ClearLogs();
    }
};

TEST_F(SecAirTest, CbcWithTagInRtpPadding)
{
    const SecParam p = Sec(CRYPTO_AES_CBC_1024, 16, CRYPTO_HMAC_SHA1_80);
    // Sender and receiver are separate sessions made from the same parameters, so nothing the
    // receiver needs can come from the sender's state.
    Sess tx(CRYPTO_SESSION_SEC, &p);
    Sess rx(CRYPTO_SESSION_SEC, &p);
    const Bytes plain = Rtp(0x1234, 0xA1B2C3D4, 100);
    const Bytes wire = tx.Enc(plain);
    // 100 payload bytes are filled up to 7 blocks of 16, which is 112; then come the 10-byte tag
    // and the RTP padding count, 135 bytes with the header.
    ASSERT_EQ(wire.size(), 12u + 112u + 10u + 1u);
    EXPECT_EQ(wire[0], 0xA0);             // P bit
    EXPECT_EQ(wire[1], 0x80 | 100);       // the SEC payload type, marker kept
    EXPECT_EQ(wire.back(), 23);           // 12 cipher padding + 10 tag + 1
    // IV: seq, ts, seq, ts, seq, ts[0..1].
    const Bytes iv = {0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x12, 0x34, 0xA1, 0xB2};
    Bytes text(plain.begin() + 12, plain.end());
    // The cipher padding is zeros whose last byte holds the count, 12, so the expected text has to
    // be built the same way before it is encrypted.
    text.resize(112, 0);
    text.back() = 12;
    const Bytes sealed = Cipher(EVP_aes_128_cbc(), Bytes(p.cipherKey, p.cipherKey + 16), iv, text);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 124), sealed);
    uint8_t mac[20];
    unsigned int macLen = 0;
    // The HMAC runs over the 12 header bytes as sent, so the P bit and the SEC payload type must
    // be in place before the tag is made.
    HMAC(EVP_sha1(), p.authKey, 20, wire.data(), 12, mac, &macLen);
    // SHA-1 gives 20 bytes, of which the first 10 follow the ciphertext at offset 12 + 112 = 124.
    EXPECT_EQ(Bytes(wire.begin() + 124, wire.begin() + 134), Bytes(mac, mac + 10));
    // Back: the raw payload type of offset 413.
    Bytes back = rx.Dec(wire);
    Bytes expect = plain;
    expect[1] = 0x80 | 96;
    EXPECT_EQ(back, expect);
    // A tag that matches with a padding count above the packet is refused before decrypting.
    Bytes bad = wire;
    // 0x7F is 127, more than the 123 bytes that stand behind the header.
    bad.back() = 0x7F;
    EXPECT_TRUE(rx.Dec(bad).empty());
    EXPECT_EQ(mptest::Logged("invaild packet padding 127"), 1u);
    Bytes forged = wire;
    // Byte 3 is the low half of the sequence number, which the tag covers.
    forged[3] ^= 1;
    EXPECT_TRUE(rx.Dec(forged).empty());
    EXPECT_EQ(mptest::Logged("auth check failed"), 1u);
}

TEST_F(SecAirTest, IvTables)
{
    const Bytes plain = Rtp(0x0102, 0x03040506, 32);
    {
        const SecParam p = Sec(CRYPTO_AES_CBC_4096, 32, 0);
        Sess tx(CRYPTO_SESSION_SEC, &p);
        // With no salt the six bytes of sequence number and timestamp repeat without a gap. 32
        // bytes of that pattern are built, and the AES block size takes the first 16, the same row
        // that the test above writes out in full.
        Bytes iv;
        while (iv.size() < 32) {
            for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}) {
                iv.push_back(b);
            }
        }
        iv.resize(32);
        const Bytes wire = tx.Enc(plain);
        EXPECT_EQ(wire[0] & 0x20, 0); // 32 bytes need no padding
        // Two whole blocks get no extra block either, so the ciphertext is exactly as long as the
        // payload.
        EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()),
                  Cipher(EVP_aes_256_cbc(), Bytes(p.cipherKey, p.cipherKey + 32), Bytes(iv.begin(), iv.begin() + 16),
                         Bytes(plain.begin() + 12, plain.end())));
    }
    {
        // OFB with a 16-byte salt: LE seq, LE ROC, ts as on the wire, LE seq, LE ROC, XOR salt.
        const SecParam p = Sec(CRYPTO_AES_EOFB_128, 16, 0, 16);
        Sess tx(CRYPTO_SESSION_SEC, &p);
        // The sequence number 0x0102 appears as 02 01 because it is little-endian here, while the
        // timestamp keeps its wire order. 2 + 4 + 4 + 2 + 4 bytes fill the block, and the rollover
        // counter is still 0.
        Bytes iv = {0x02, 0x01, 0, 0, 0, 0, 0x03, 0x04, 0x05, 0x06, 0x02, 0x01, 0, 0, 0, 0};
        for (int i = 0; i < 16; ++i) {
            iv[i] ^= p.saltKey[i];
        }
        // 21 is no multiple of 16, so this length passes unpadded only if the mode is treated as a
        // stream.
        const Bytes odd = Rtp(0x0102, 0x03040506, 21);
        const Bytes wire = tx.Enc(odd);
        ASSERT_EQ(wire.size(), odd.size()); // no padding, no P bit
        EXPECT_EQ(wire[0] & 0x20, 0);
        EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()),
                  Cipher(EVP_aes_128_ofb(), Bytes(p.cipherKey, p.cipherKey + 16), iv, Bytes(odd.begin() + 12, odd.end())));
        EXPECT_EQ(mptest::Logged("constant IV"), 0u);
    }
    {
        // A counter-mode cipher runs under a constant IV: one warning at creation.
        const SecParam p = Sec(CRYPTO_AES_CTR_128, 16, 0);
        Sess tx(CRYPTO_SESSION_SEC, &p);
        (void)tx.Enc(plain);
        (void)tx.Enc(plain);
        // Two packets were sealed and the count is still one: the warning does not come once per
        // packet. The OFB block above must have logged none, because the log is not cleared in
        // between.
        EXPECT_EQ(mptest::Logged("constant IV"), 1u);
    }
}

TEST_F(SecAirTest, PaddingNeedsRoomInAnEngineBuffer)
{
    const SecParam p = Sec(CRYPTO_AES_CBC_1024, 16, 0);
    Sess tx(CRYPTO_SESSION_SEC, &p);
    // This packet is 15 bytes shorter than the room and passes; one byte more is refused. 15 is
    // the most that filling up a 16-byte block can add. The limit is the engine's own constant,
    // since the output buffer of Enc has 100 bytes to spare.
    EXPECT_FALSE(tx.Enc(Rtp(1, 1, SEC_BUFFER_ROOM - 12 - 15)).empty());
    EXPECT_TRUE(tx.Enc(Rtp(1, 1, SEC_BUFFER_ROOM - 12 - 14)).empty());
    EXPECT_EQ(mptest::Logged("no room for padding"), 1u);
}

TEST_F(SecAirTest, PairChoosesByPayloadType)
{
    SecSynchParam pair;
    std::memset(&pair, 0, sizeof(pair));
    pair.param[0] = Sec(CRYPTO_AES_CBC_1024, 16, CRYPTO_HMAC_SHA1_80, 0, 100);
    pair.param[1] = Sec(CRYPTO_AES_CBC_1024, 16, CRYPTO_HMAC_SHA1_80, 0, 101);
    // The sets differ in one key byte besides their payload type, so decrypting with the wrong set
    // could not give the plain payload back.
    pair.param[1].cipherKey[0] ^= 0xFF;
    pair.num = 2;
    // A plain SEC session with the second set plays the far end.
    Sess second(CRYPTO_SESSION_SEC, &pair.param[1]);
    Sess s(CRYPTO_SESSION_SEC_SYNCH, &pair);
    const Bytes plain = Rtp(5, 6, 40);
    const Bytes from101 = second.Enc(plain);
    Bytes back = s.Dec(from101);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(Bytes(back.begin() + 12, back.end()), Bytes(plain.begin() + 12, plain.end()));
    // The pair now sends with the second set too.
    const Bytes sent = s.Enc(plain);
    EXPECT_EQ(sent[1] & 0x7F, 101);
    // The IV comes from the sequence number and timestamp alone, so the same set and the same
    // packet give identical bytes from either session.
    EXPECT_EQ(sent, from101);
    Bytes other = from101;
    // 102 belongs to neither set (100 and 101), and the marker is kept so that only the type
    // differs.
    other[1] = static_cast<uint8_t>((other[1] & 0x80) | 102);
    EXPECT_TRUE(s.Dec(other).empty());
    EXPECT_EQ(mptest::Logged("Match pt to cryption failed pt=102"), 1u);
}

// Both keys are filled whatever the number asked for, so Air(0) describes a session that has key
// bytes but declares no key. The keys start from different seeds and go with payload types 110 and
// 111.
AirParam Air(uint32_t keys)
{
    AirParam a;
    std::memset(&a, 0, sizeof(a));
    a.keyNum = keys;
    for (uint32_t k = 0; k < 2; ++k) {
        a.key[k].Algorith = CRYPTO_AES_GCM_256;
        const Bytes key = Fill(32, static_cast<uint8_t>(0x10 + k));
        std::memcpy(a.key[k].key, key.data(), 32);
        a.key[k].keylen = 32;
        a.key[k].pt = static_cast<uint8_t>(110 + k);
    }
    const Bytes iv = Fill(12, 0x33);
    std::memcpy(a.iv, iv.data(), 12);
    a.ivlen = 12;
    const Bytes aad = Fill(8, 0x55);
    std::memcpy(a.aad, aad.data(), 8);
    a.addLen = 8;
    return a;
}

TEST_F(SecAirTest, AirUnderTheConfiguredIvAndAad)
{
    const AirParam a = Air(2);
    Sess tx(CRYPTO_SESSION_AIR, &a);
    Sess rx(CRYPTO_SESSION_AIR, &a);
    const Bytes plain = Rtp(9, 10, 50);
    const Bytes wire = tx.Enc(plain);
    // Only the 16-byte tag is added. The IV is configured on both sides and never travels.
    ASSERT_EQ(wire.size(), plain.size() + 16);
    EXPECT_EQ(wire[1], 0x80 | 110); // key 0's payload type
    // Raw EVP GCM with the same IV and associated data.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes sealed(50 + 16);
    int n = 0;
    // No IV length is set because 12 bytes is OpenSSL's default for GCM.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, a.key[0].key, a.iv), 1);
    // A null output marks these bytes as associated data; they must go in before the payload does.
    ASSERT_EQ(EVP_EncryptUpdate(ctx, nullptr, &n, a.aad, 8), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, sealed.data(), &n, plain.data() + 12, 50), 1);
    // GCM writes nothing at the end, yet the call is needed: the tag can be read only after it.
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, sealed.data() + n, &n), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + 50), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), sealed);
    const Bytes back = rx.Dec(wire);
    ASSERT_EQ(back.size(), plain.size());
    EXPECT_EQ(back[1], 0x80 | 110); // the type stays as received
    EXPECT_EQ(Bytes(back.begin() + 12, back.end()), Bytes(plain.begin() + 12, plain.end()));

    // Refusals: a forged tag, a packet shorter than its header, a GCM packet shorter than H + 16.
    struct Row {
        const char *name;
        Bytes packet;
    } rows[] = {
        {"forged", [&] { Bytes f = wire; f[20] ^= 1; return f; }()},
        {"short header", Bytes(wire.begin(), wire.begin() + 11)},
        {"no tag room", Bytes(wire.begin(), wire.begin() + 12 + 15)},
        {"CSRC beyond", [&] { Bytes f(wire.begin(), wire.begin() + 20); f[0] = 0x8F; return f; }()},
    };
    for (const Row &r : rows) {
        // Starts at a nonzero value so that a refusal has to set the length to 0 itself.
        uint32_t n2 = 99;
        Bytes out(r.packet.size() + 100, 0xEE);
        EXPECT_NE(CryptoSessionDecrypt(rx.s, r.packet.data(), static_cast<uint32_t>(r.packet.size()), out.data(), &n2),
                  0)
            << r.name;
        EXPECT_EQ(n2, 0u) << r.name;
        if (std::string(r.name) == "forged") {
            // The buffer was filled with 0xEE, so zeros show that the output was overwritten after
            // the tag failed. GCM has produced the text by the time the tag can be compared.
            EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 12 + 50), Bytes(50, 0)) << "no plaintext released";
        }
    }
    char text[512];
    ASSERT_GT(CryptoSessionDisplay(text, sizeof(text), tx.s), 0u);
    EXPECT_STREQ(text, "Air srtp session\r\n[0]: alg=AES_GCM_256 pt=110\r\n[1]: alg=AES_GCM_256 pt=111\r\nivLen: 12\r\n");

    // Creating a session without keys succeeds; it is the first packet that finds no cipher.
    const AirParam none = Air(0);
    Sess empty(CRYPTO_SESSION_AIR, &none);
    EXPECT_TRUE(empty.Enc(plain).empty());
    EXPECT_EQ(mptest::Logged("Not found cipher"), 1u);
}

// What the receiver checks without a byte more on the wire, in the order packets arrive: a
// number already accepted (extended across the wrap) is refused, so is the same sealed payload
// under its number with another SSRC; the same payload under another number (as a sender's
// repeated parameter sets seal) is taken.
TEST_F(SecAirTest, AirTakesANumberOnceAndNoRewrittenSsrcOrTimestamp)
{
    const AirParam a = Air(1);
    Sess tx(CRYPTO_SESSION_AIR, &a);
    Sess rx(CRYPTO_SESSION_AIR, &a);
    // Builds a packet with a chosen SSRC and payload before sealing it. Two calls with the same
    // seed give the same payload under different numbers, which the row of the repeated payload
    // needs.
    auto sealed = [&](uint16_t seq, uint32_t ts, uint32_t ssrc, uint8_t seed) {
        Bytes plain = Rtp(seq, ts, 40);
        for (int i = 0; i < 4; ++i) {
            plain[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        }
        const Bytes body = Fill(40, seed);
        std::copy(body.begin(), body.end(), plain.begin() + 12);
        return tx.Enc(plain);
    };
    // Changes the header of a packet that is already sealed. GCM covers the payload and the
    // configured associated data, so a refusal of these rows rests on what the session has
    // recorded about earlier packets.
    auto rewritten = [](Bytes wire, uint32_t ts, uint32_t ssrc) {
        for (int i = 0; i < 4; ++i) {
            wire[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
            wire[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        }
        return wire;
    };
    const Bytes near = sealed(65534, 100, 0x51, 1);
    // Number 2 after 65534 counts as 65538 once extended, four ahead and not 65532 behind.
    const Bytes wrapped = sealed(2, 400, 0x51, 2);
    struct Row {
        const char *name;
        Bytes wire;
        bool taken;
    };
    // The rows run in this order on one receiver, and each depends on those before it: a number
    // can be refused as a repeat only after its first arrival was accepted.
    const std::vector<Row> rows = {
        {"first", near, true},
        {"across the wrap", wrapped, true},
        {"the first again", near, false},
        {"the wrapped one again", wrapped, false},
        {"its timestamp rewritten", rewritten(wrapped, 999, 0x51), false},
        {"its SSRC rewritten", rewritten(wrapped, 400, 0x77), false},
        {"an identical payload under a new number", sealed(3, 700, 0x51, 2), true},
        {"the next number", sealed(4, 700, 0x51, 3), true},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(!rx.Dec(r.wire).empty(), r.taken) << r.name;
    }
    const auto *session = static_cast<const AirSession *>(rx.s);
    // The two repeats and the packet with the rewritten timestamp, which still has its old number
    // and SSRC. The rewritten SSRC has no numbers of its own yet, so it is caught by its payload
    // and counted as a rewrite.
    EXPECT_EQ(session->replays, 3u);
    EXPECT_EQ(session->rewrites, 1u);
    // Three refusals but one line, as the log is limited in time and the rows run within a moment.
    EXPECT_EQ(mptest::Logged("refused: number already accepted"), 1u); // once a second
}

// A number a window or more ahead is taken but recorded only once the number after it follows:
// alone it leaves the numbers behind it acceptable; followed, the stream has moved on. Numbers
// are kept per SSRC, the one unused longest forgotten when more SSRCs than the session keeps
// arrive.
TEST_F(SecAirTest, AirRecordsAFarNumberOnceItsNextFollowsAndKeepsNumbersPerSsrc)
{
    const AirParam a = Air(1);
    Sess tx(CRYPTO_SESSION_AIR, &a);
    Sess rx(CRYPTO_SESSION_AIR, &a);
    // Payload and timestamp vary with the number and the SSRC, so that no two different packets of
    // the rows share a payload and the check for repeated payloads stays out of this test.
    auto sealed = [&](uint16_t seq, uint32_t ssrc) {
        Bytes plain = Rtp(seq, seq * 10u, 40);
        for (int i = 0; i < 4; ++i) {
            plain[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        }
        const Bytes body = Fill(40, static_cast<uint8_t>(seq + ssrc));
        std::copy(body.begin(), body.end(), plain.begin() + 12);
        return tx.Enc(plain);
    };
    struct Row {
        const char *name;
        uint16_t seq;
        uint32_t ssrc;
        bool taken;
    };
    // One receiver takes the rows in order. 5100 passes twice because it never gets a successor
    // and is not recorded. 9000 is followed by 9001, which records both and moves the window, so
    // 9000 is then refused and 103 lies too far behind.
    const std::vector<Row> rows = {
        {"first", 100, 0x51, true},
        {"5000 ahead, alone", 5100, 0x51, true},
        {"the stream goes on", 101, 0x51, true},
        {"an accepted number again", 100, 0x51, false},
        {"the far one again, still alone", 5100, 0x51, true},
        {"the stream goes on again", 102, 0x51, true},
        {"far ahead", 9000, 0x51, true},
        {"and its next number", 9001, 0x51, true},
        {"the far one, now recorded", 9000, 0x51, false},
        {"behind the moved window", 103, 0x51, false},
        {"three more SSRCs", 7, 0x61, true},
        {"", 7, 0x62, true},
        {"", 7, 0x63, true},
        {"the first SSRC's numbers kept", 9001, 0x51, false},
        {"the first SSRC goes on", 9002, 0x51, true},
        {"a fifth SSRC forgets the one unused longest", 7, 0x64, true},
        {"the first SSRC kept, used last", 9000, 0x51, false},
        {"the forgotten SSRC starts over", 7, 0x61, true},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(!rx.Dec(sealed(r.seq, r.ssrc)).empty(), r.taken) << r.name << " " << r.seq;
    }
    const auto *session = static_cast<const AirSession *>(rx.s);
    // The two arrivals of 5100 and the first of 9000 were held back; 9001 directly follows 9000
    // and is not.
    EXPECT_EQ(session->farHeld, 3u);
    // The session keeps four SSRCs. 0x64 pushes out 0x61, the one unused longest because 0x51 was
    // used again, and the return of 0x61 then pushes out 0x62.
    EXPECT_EQ(mptest::Logged("forgotten"), 2u);
}

TEST_F(SecAirTest, DisplaysShowNoKeyBytes)
{
    const SecParam p = Sec(CRYPTO_AES_CBC_1024, 16, CRYPTO_HMAC_SHA1_80);
    Sess s(CRYPTO_SESSION_SEC, &p);
    char text[512];
    ASSERT_GT(CryptoSessionDisplay(text, sizeof(text), s.s), 0u);
    // The whole text is compared, so a field added to the display fails here, key bytes included.
    // SyncFlg is the payload type on the wire and Raw the one restored.
    EXPECT_STREQ(text, "SEC Session:\r\nCipher:AES_CBC_1024 key_len=128bits mode=SOFT roc=0\r\n"
                       "Auther:HMAC_SHA1_80 key_len=160bits mode=SOFT\r\nSyncFlg=100 Raw=96\r\n");
}

} // namespace
