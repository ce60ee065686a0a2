// Cipher channels: the table, key limits, keyed hashes against OpenSSL's one-shot HMAC and the
// block and stream ciphers against the openssl program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>
#include <vector>

#include "vyra_crypto_rtp.h"
#include "vyra_test_hex.h"
#include "vyra_test_temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives cipher and hash channels through the function pointers of a CryptoAlgorithm and compares
// their bytes with independent results. The usual path is to create the object through the Alg
// guard, set the key, choose the mode, then encrypt, decrypt or tag. Inputs come from Pattern,
// which is deterministic, so a failure repeats with the same bytes and the same seed gives the
// same prefix at any length. Cipher references come from running a child process on a scratch
// file, hash references from a library call in this process. Calls under test return 0 on success
// and 1 on refusal, and many checks are about the refusals.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13u);
    }
    return b;
}

using vyra::test::HexOf;

// The openssl program's output for the input, as the reference of a cipher.
Bytes OpensslEnc(const std::string &cipher, const Bytes &key, const Bytes &iv, const Bytes &input, bool pad)
{
    // The scratch directory belongs to this call, so the fixed name "input" can be created with
    // O_EXCL without meeting a file of an earlier call.
    const vyra::test::TempDir scratch("mp_enc");
    EXPECT_FALSE(scratch.path().empty());
    const std::string inName = scratch / "input";
    const char *inPath = inName.c_str();
    const int fd = open(inPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    // Padding is the program's default, so -nopad has to be given for packet mode. With it a CBC
    // input must be whole blocks. Error output is dropped, so a failed run shows up as an empty
    // result, which the callers have to notice.
    const std::string cmd = "openssl enc -" + cipher + " -K " + HexOf(key) + " -iv " + HexOf(iv) + (pad ? "" : " -nopad") +
                            " -in " + inPath + " 2>/dev/null";
    Bytes out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        uint8_t buf[4096];
        size_t n = 0;
        // The output may be longer than one buffer, so it is read until fread returns 0, and each
        // chunk is appended at the length really read.
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
            out.insert(out.end(), buf, buf + n);
        }
        pclose(p);
    }
    unlink(inPath);
    return out;
}

// Owns one channel object for a scope. A failed creation is reported but does not stop the test.
// The destructor also runs after a test has destroyed the object itself; the pointer is null by
// then, which CryptoDestroyAlgorithm accepts.
struct Alg {
    explicit Alg(uint32_t id) { EXPECT_EQ(CryptoCreateAlgorithm(id, &alg), 0) << id; }
    ~Alg() { CryptoDestroyAlgorithm(&alg); }
    CryptoAlgorithm *alg = nullptr;
};

TEST(CryptoChannel, TableNamesAndMissingChannel)
{
    // The identifiers are not in order and have a gap: 10 lies inside the range and 13 just behind
    // it, and both must be refused below with the output pointer left null.
    const std::pair<uint32_t, const char *> rows[] = {
        {0, "AES_CBC_1024"}, {1, "AES_CBC_4096"}, {12, "AES_EOFB_128"}, {4, "AES_CTR_128"},
        {5, "AES_CTR_256"},  {3, "SM4_CTR"},      {2, "HMAC_SHA1_96"},  {6, "HMAC_SHA1_80"},
        {7, "HMAC_SHA1_32"}, {8, "HMAC_SM3_80"},  {9, "AES_CBC_256"},   {11, "AES_GCM_256"},
    };
    for (const auto &row : rows) {
        Alg a(row.first);
        ASSERT_NE(a.alg, nullptr);
        EXPECT_STREQ(a.alg->name, row.second);
        EXPECT_EQ(a.alg->id, row.first);
        // A new object carries no cipher state yet.
        EXPECT_EQ(a.alg->context, nullptr);
    }
    CryptoAlgorithm *none = nullptr;
    EXPECT_EQ(CryptoCreateAlgorithm(10, &none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CryptoCreateAlgorithm(13, &none), 1);
}

TEST(CryptoChannel, KeyAndAadLimits)
{
    Alg a(CRYPTO_HMAC_SHA1_80); // a keyed hash takes a key of any length up to 128 bytes
    const Bytes key = Pattern(129, 1);
    EXPECT_EQ(AlgorithmSetKey(a.alg, key.data(), 129), 1);
    // The refused 129-byte key must leave the length at 0, so that a failed set does not look like
    // a key that is in place.
    EXPECT_EQ(a.alg->keyLen, 0u);
    EXPECT_EQ(AlgorithmSetKey(a.alg, key.data(), 128), 0);
    EXPECT_EQ(a.alg->keyLen, 128u);
    EXPECT_EQ(AlgorithmSetAad(a.alg, key.data(), 129), 1);
    EXPECT_EQ(a.alg->aadLen, 0u);
    EXPECT_EQ(AlgorithmSetKey(nullptr, key.data(), 16), 1);
    EXPECT_EQ(AlgorithmSetKey(a.alg, nullptr, 16), 1);
    CryptoDestroyAlgorithm(&a.alg);
    EXPECT_EQ(a.alg, nullptr);
    // Destroying twice is allowed because the first call cleared the pointer. The destructor of
    // the guard then makes a third call on the same null pointer.
    CryptoDestroyAlgorithm(&a.alg);
}

// A cipher takes a key of its own length only: a shorter one would be read on with whatever the
// key array holds behind it, a longer one would be cut without a word.
TEST(CryptoChannel, CipherChannelsTakeKeysOfTheirOwnLengthOnly)
{
    const struct {
        uint32_t id;
        uint32_t keyLen;
    } rows[] = {{CRYPTO_AES_CBC_1024, 16}, {CRYPTO_AES_CBC_4096, 32}, {CRYPTO_AES_EOFB_128, 16},
                {CRYPTO_AES_CTR_128, 16},  {CRYPTO_AES_CTR_256, 32},  {CRYPTO_SM4_CTR, 16},
                {CRYPTO_AES_CBC_256, 32},  {CRYPTO_AES_GCM_256, 32}};
    // As long as the longest length tried, so that every attempt stays inside the buffer.
    const Bytes key = Pattern(64, 3);
    for (const auto &row : rows) {
        Alg a(row.id);
        // The order matters for the check after the loop: lengths above the right one are tried
        // after it was accepted. For a 16-byte cipher, 24, 32, 44 and 64 are refused last, and
        // keyLen must still be 16.
        for (uint32_t len : {0u, 8u, 16u, 24u, 32u, 44u, 64u}) {
            EXPECT_EQ(AlgorithmSetKey(a.alg, key.data(), len), len == row.keyLen ? 0 : 1) << row.id << " " << len;
        }
        EXPECT_EQ(a.alg->keyLen, row.keyLen);
    }
    // A key length set past the setter is refused when the cipher runs.
    Alg ctr(CRYPTO_AES_CTR_256);
    ASSERT_EQ(AlgorithmSetKey(ctr.alg, key.data(), 32), 0);
    // Writes the field directly, so the length check in the setter is not involved and encrypt and
    // decrypt have to compare the length themselves.
    ctr.alg->keyLen = 16;
    const Bytes iv = Pattern(16, 4);
    const Bytes plain = Pattern(32, 5);
    Bytes out(64);
    uint32_t outLen = 0;
    EXPECT_EQ(ctr.alg->encrypt(ctr.alg, iv.data(), 16, plain.data(), 32, out.data(), &outLen), 1);
    EXPECT_EQ(ctr.alg->decrypt(ctr.alg, iv.data(), 16, plain.data(), 32, out.data(), &outLen), 1);
}

TEST(CryptoChannel, PaddingAndRtpHeaderLength)
{
    EXPECT_EQ(CryptoPaddingLen(20, 16), 12u);
    // A length that is already a multiple gets no padding, unlike the padding of CBC payload mode,
    // which would add a whole block.
    EXPECT_EQ(CryptoPaddingLen(32, 16), 0u);
    // A block size of zero gives zero and must not end in a division by zero.
    EXPECT_EQ(CryptoPaddingLen(5, 0), 0u);
    // Each datagram is exactly as long as given, so that a read past it is caught.
    const struct {
        uint8_t first;
        uint16_t extWords; // at byte 12 + 4 x CC + 2 when the X bit is set
        uint32_t len;
        uint32_t header; // 0: does not fit
    } rows[] = {
        {0x80, 0, 12, 12},      {0x80, 0, 11, 0},      {0x80, 0, 0, 0},       {0x82, 0, 20, 20},
        {0x82, 0, 19, 0},       {0x92, 3, 36, 36},     {0x92, 3, 200, 36},    {0x92, 3, 35, 0},
        {0x90, 0, 12, 0},       {0x90, 0, 15, 0},      {0x90, 0, 16, 16},     {0x9F, 0, 76, 76},
        {0x9F, 0, 75, 0},       {0x90, 0xFFFF, 1500, 0}, {0x90, 0xFFFF, 262156, 262156}, {0x90, 0xFFFF, 262155, 0},
    };
    for (const auto &row : rows) {
        Bytes datagram(row.len, 0);
        if (row.len != 0) {
            datagram[0] = row.first;
        }
        const uint32_t at = 12u + 4u * (row.first & 0x0Fu);
        // The word count is written just when the four-byte extension header fits. In the rows
        // 0x90 with 12 or 15 bytes it does not, and the tested function has to see that before it
        // reads the count.
        if ((row.first & 0x10u) != 0 && at + 4u <= row.len) {
            datagram[at + 2] = static_cast<uint8_t>(row.extWords >> 8);
            datagram[at + 3] = static_cast<uint8_t>(row.extWords);
        }
        EXPECT_EQ(CryptoRtpHeaderLen(datagram.data(), row.len), row.header)
            << std::hex << int(row.first) << std::dec << " " << row.len;
    }
    EXPECT_EQ(CryptoRtpHeaderLen(nullptr, 12), 0u);
}

// Bytes that end where a page without access begins: any read past them faults, also one made by
// the cryptographic library, which the address sanitizer does not watch.
class GuardedBytes {
public:
    // Maps two pages, closes the second and copies the bytes to the end of the first. With pages
    // of 4096 bytes, a 37-byte input starts at offset 4059 and its last byte is at 4095. The input
    // must not be larger than one page, or data_ would lie before the mapping.
    explicit GuardedBytes(const Bytes &bytes)
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        base_ = static_cast<uint8_t *>(map);
        EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        data_ = base_ + page_ - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, 2 * page_); }
    // A copy would unmap the same pages a second time, so copying is ruled out.
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    const uint8_t *data() const { return data_; }

private:
    size_t page_ = 0;
    uint8_t *base_ = nullptr;
    uint8_t *data_ = nullptr;
};

// Packet mode processes exactly the bytes it is given (each input here ends at a page no one may read):
// a stream cipher any number of them, a block cipher whole blocks only.
TEST(CryptoChannel, PacketModeReadsNoByteBeyondItsInput)
{
    const Bytes iv = Pattern(16, 6);
    const struct {
        uint32_t id;
        const char *cipher;
        uint32_t keyLen;
        uint32_t len;
        // False for the CBC rows of 37 and 15 bytes, which are no multiple of the 16-byte block
        // and must be refused instead of padded.
        bool ok;
    } rows[] = {
        {CRYPTO_AES_CTR_128, "aes-128-ctr", 16, 37, true}, {CRYPTO_AES_CTR_256, "aes-256-ctr", 32, 1, true},
        {CRYPTO_SM4_CTR, "sm4-ctr", 16, 33, true},          {CRYPTO_AES_EOFB_128, "aes-128-ofb", 16, 17, true},
        {CRYPTO_AES_CBC_1024, "aes-128-cbc", 16, 48, true}, {CRYPTO_AES_CBC_1024, "aes-128-cbc", 16, 37, false},
        {CRYPTO_AES_CBC_4096, "aes-256-cbc", 32, 15, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.cipher) + " " + std::to_string(row.len));
        Alg a(row.id);
        const Bytes key = Pattern(row.keyLen, 7);
        ASSERT_EQ(AlgorithmSetKey(a.alg, key.data(), row.keyLen), 0);
        // Selects packet mode, where the output is as long as the input.
        a.alg->mode = 1;
        const Bytes plain = Pattern(row.len, 9);
        GuardedBytes input(plain);
        Bytes out(row.len + 32, 0);
        uint32_t outLen = 0;
        const int32_t rc = a.alg->encrypt(a.alg, iv.data(), 16, input.data(), row.len, out.data(), &outLen);
        if (!row.ok) {
            EXPECT_EQ(rc, 1);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(outLen, row.len);
        // The reference is made without padding to match packet mode. An empty result of a failed
        // program run cannot pass here, since each accepted row has at least one byte.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + row.len), OpensslEnc(row.cipher, key, iv, plain, false));
    }
}

TEST(CryptoChannel, KeyedHashesAgainstOneShotHmac)
{
    const Bytes key = Pattern(20, 7);
    const Bytes data = Pattern(333, 9);
    // The tag is the front part of the full digest: 12, 10 or 4 bytes of the 20 that SHA-1 gives,
    // and 10 of the 32 of SM3.
    const struct {
        uint32_t id;
        const EVP_MD *md;
        uint32_t tagLen;
    } rows[] = {{2, EVP_sha1(), 12}, {6, EVP_sha1(), 10}, {7, EVP_sha1(), 4}, {8, EVP_sm3(), 10}};
    for (const auto &row : rows) {
        Alg a(row.id);
        ASSERT_EQ(AlgorithmSetKey(a.alg, key.data(), static_cast<uint32_t>(key.size())), 0);
        EXPECT_EQ(CryptoGetTagLen(a.alg), row.tagLen);
        Bytes tag(row.tagLen + 4, 0xEE); // nothing is written past the tag
        uint32_t tagLen = 0;
        ASSERT_EQ(a.alg->tag(a.alg, data.data(), static_cast<uint32_t>(data.size()), tag.data(), &tagLen), 0);
        EXPECT_EQ(tagLen, row.tagLen);
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        ASSERT_NE(HMAC(row.md, key.data(), static_cast<int>(key.size()), data.data(), data.size(), digest, &n), nullptr);
        EXPECT_EQ(Bytes(tag.begin(), tag.begin() + row.tagLen), Bytes(digest, digest + row.tagLen)) << row.id;
        EXPECT_EQ(tag[row.tagLen], 0xEE);
    }
    Alg cipher(CRYPTO_AES_CTR_128);
    uint8_t tag[32];
    uint32_t tagLen = 0;
    // A cipher channel has no tag: the tag function called by name returns 1 and the tag length is
    // 0.
    EXPECT_EQ(CryptoGenericTag(cipher.alg, data.data(), 10, tag, &tagLen), 1);
    EXPECT_EQ(CryptoGetTagLen(cipher.alg), 0u);
}

TEST(CryptoChannel, StreamAndBlockCiphersAgainstTheOpensslProgram)
{
    const Bytes iv = Pattern(16, 3);
    struct Row {
        uint32_t id;
        const char *cipher;
        uint32_t keyLen;
        uint32_t mode; // 0 payload, 1 packet
        size_t len;
    };
    const Row rows[] = {
        {CRYPTO_SM4_CTR, "sm4-ctr", 16, 0, 37},          {CRYPTO_AES_EOFB_128, "aes-128-ofb", 16, 1, 37},
        {CRYPTO_AES_CTR_128, "aes-128-ctr", 16, 0, 100}, {CRYPTO_AES_CTR_256, "aes-256-ctr", 32, 1, 48},
        {CRYPTO_AES_CBC_1024, "aes-128-cbc", 16, 0, 37}, {CRYPTO_AES_CBC_4096, "aes-256-cbc", 32, 1, 64},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cipher);
        Alg a(row.id);
        const Bytes key = Pattern(row.keyLen, 5);
        ASSERT_EQ(AlgorithmSetKey(a.alg, key.data(), row.keyLen), 0);
        a.alg->mode = row.mode;
        const Bytes plain = Pattern(row.len, 11);
        // The 32 spare bytes leave room for CBC padding, which adds at most 16.
        Bytes out(row.len + 32, 0);
        uint32_t outLen = 0;
        ASSERT_EQ(a.alg->encrypt(a.alg, iv.data(), 16, plain.data(), static_cast<uint32_t>(row.len), out.data(), &outLen), 0);
        // Padding applies to CBC in payload mode alone. The 37-byte row grows to 48 bytes, while
        // the 64-byte CBC row in packet mode stays at 64.
        const bool padded = row.mode == 0 && std::string(row.cipher).find("cbc") != std::string::npos;
        const Bytes expected = OpensslEnc(row.cipher, key, iv, Bytes(plain.begin(), plain.begin() + row.len), padded);
        // Has to stop the test: with an empty reference the comparison below would shrink to zero
        // bytes and pass.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(outLen, row.mode != 0 ? row.len : expected.size());
        // A wrong outLen is reported above without ending the test, so both ranges are cut to the
        // shorter length to keep the iterators inside the reference.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + std::min<size_t>(outLen, expected.size())),
                  Bytes(expected.begin(), expected.begin() + std::min<size_t>(outLen, expected.size())));
        // And back.
        Bytes back(out.size() + 16, 0);
        uint32_t backLen = 0;
        // Decryption needs the padded length, 48 for the 37-byte CBC row. In the other rows cipher
        // text and plain text are equally long.
        const uint32_t cipherLen = padded ? outLen : static_cast<uint32_t>(row.len);
        ASSERT_EQ(a.alg->decrypt(a.alg, iv.data(), 16, out.data(), cipherLen, back.data(), &backLen), 0);
        EXPECT_EQ(backLen, row.len); // the padding of payload mode is removed again
        EXPECT_EQ(Bytes(back.begin(), back.begin() + row.len), Bytes(plain.begin(), plain.begin() + row.len));
    }
}

TEST(CryptoChannel, ChannelNineOnlyDecrypts)
{
    Alg a(CRYPTO_AES_CBC_256);
    const Bytes key = Pattern(32, 2);
    const Bytes iv = Pattern(16, 4);
    ASSERT_EQ(AlgorithmSetKey(a.alg, key.data(), 32), 0);
    const Bytes plain = Pattern(45, 8);
    Bytes out(64);
    uint32_t outLen = 0;
    EXPECT_EQ(a.alg->encrypt(a.alg, iv.data(), 16, plain.data(), 45, out.data(), &outLen), 1);
    // The channel cannot produce its own cipher text, so the program does: 45 bytes plus 3 of
    // padding make 48, and decrypting must give 45 again.
    const Bytes padded = OpensslEnc("aes-256-cbc", key, iv, plain, true);
    ASSERT_EQ(padded.size(), 48u);
    ASSERT_EQ(a.alg->decrypt(a.alg, iv.data(), 16, padded.data(), 48, out.data(), &outLen), 0);
    EXPECT_EQ(outLen, 45u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 45), plain);
    // The keyed hashes refuse to encrypt and decrypt.
    Alg hash(CRYPTO_HMAC_SHA1_80);
    // Both function pointers are set on a hash channel too, so a caller gets the error value 1 and
    // not a jump through null.
    EXPECT_EQ(hash.alg->encrypt(hash.alg, iv.data(), 16, plain.data(), 16, out.data(), &outLen), 1);
    EXPECT_EQ(hash.alg->decrypt(hash.alg, iv.data(), 16, plain.data(), 16, out.data(), &outLen), 1);
}

} // namespace
