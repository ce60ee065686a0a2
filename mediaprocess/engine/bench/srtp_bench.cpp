// SRTP per packet (B1) and air encryption (B2), each against its baselines in the same run:
// - SRTP protect, and protect followed by unprotect on a receiving session, of 200- and
//   1200-byte payloads with AES_CM_128_HMAC_SHA1_80 and AEAD_AES_256_GCM; baselines libsrtp2
//   with the same profile and raw EVP (AES-128-CTR with HMAC-SHA1 on fresh contexts, as a
//   one-shot implementation does; AES-256-GCM on one reused context);
// - air encryption of a 1200-byte payload against raw EVP GCM on one reused context (the
//   ratio shows the cost of the algorithm layer's call per packet).
#include <benchmark/benchmark.h>

#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <srtp2/srtp.h>
#include <vector>

#include "vyra_bench_ratio.h"
#include "vyra_crypto_rtp.h"

namespace {

// Measures the cost per packet of SRTP sessions and of air encryption beside libsrtp2 and raw EVP,
// with all keys, salts and IVs for the sessions taken from one constant. Sessions and reusable
// contexts are built before the timed loops, so their setup is not counted. The SRTP loops then
// stamp a new sequence number on the same packet and protect it, and the round trips also
// unprotect it on a second session. The profile number is at once the first benchmark argument,
// the switch in the helpers and the index of the name table in main, which rebuilds the benchmark
// names to pair the results.
constexpr int kCm = 0;
constexpr int kGcm = 1;

// Each part is sized for its larger user: 32 key bytes for AES-256 and 14 salt bytes for AES-CM.
// The other profile takes a prefix, so AES-CM uses 16 of the key bytes and GCM 12 of the salt
// bytes.
struct Keys {
    uint8_t key[32];
    uint8_t salt[14];
};
const Keys kKeys = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                     28, 29, 30, 31, 32},
                    {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54}};

// The result depends on the profile alone, so a sender and a receiver created from it hold the
// same master key and can read each other's packets.
SrtpParam Param(int profile)
{
    SrtpParam p;
    // Fields not assigned below stay zero instead of holding whatever was on the stack.
    std::memset(&p, 0, sizeof(p));
    const bool gcm = profile == kGcm;
    p.encAlg = gcm ? CRYPTO_AES_GCM_256 : CRYPTO_AES_CTR_128;
    p.authAlg = gcm ? 0u : CRYPTO_HMAC_SHA1_80;
    p.isRtpEnc = p.isRtcpEnc = 1;
    // GCM produces its tag as part of the cipher, so the separate authentication is off and its
    // key length below is 0; AES-CM needs HMAC-SHA1 and its 20-byte key.
    p.isRtpAuth = p.isRtcpAuth = gcm ? 0 : 1;
    p.mkiNum = 1;
    p.masterKey[0].keyLen = gcm ? 32 : 16;
    // All 32 bytes are copied for both profiles; keyLen, 16 or 32, tells how many of them count.
    // The salt below is handled the same way.
    std::memcpy(p.masterKey[0].key, kKeys.key, 32);
    p.masterKey[0].saltLen = gcm ? 12 : 14;
    std::memcpy(p.masterKey[0].salt, kKeys.salt, 14);
    p.rtpKeyLen = p.rtcpKeyLen = gcm ? 32 : 16;
    p.rtpSaltLen = p.rtcpSaltLen = gcm ? 12 : 14;
    p.rtpAuthKeyLen = p.rtcpAuthKeyLen = gcm ? 0 : 20;
    return p;
}

// The vector is longer than the packet: 64 spare bytes follow the payload. Callers must therefore
// pass 12 + payload as the length and not size(), for example 212 of the 276 bytes when the
// payload is 200.
std::vector<uint8_t> Packet(size_t payload)
{
    std::vector<uint8_t> p(12 + payload + 64, 0x5A);
    // Version 2 with no padding, extension or contributing sources, which makes the RTP header
    // exactly 12 bytes, the offset used throughout.
    p[0] = 0x80;
    p[1] = 96;
    // First byte of the SSRC. The other three keep the fill value, so all packets belong to the
    // one stream 0x125A5A5A and a session tracks a single sequence.
    p[8] = 0x12;
    return p;
}

// Writes the number in network byte order at its place in the RTP header: 0x1234 becomes 0x12 in
// byte 2 and 0x34 in byte 3.
void SetSeq(std::vector<uint8_t> &p, uint16_t seq)
{
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
}

void BM_SrtpProtect(benchmark::State &state)
{
    const SrtpParam param = Param(static_cast<int>(state.range(0)));
    const size_t size = static_cast<size_t>(state.range(1));
    void *tx = nullptr;
    (void)CryptoSessionCreate(CRYPTO_SESSION_SRTP, &param, &tx);
    std::vector<uint8_t> in = Packet(size);
    std::vector<uint8_t> out(in.size() + 64);
    // Wraps from 65535 to 0 in a long run. That is a normal step for SRTP, which extends the
    // 16-bit number with a rollover counter.
    uint16_t seq = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        SetSeq(in, seq++);
        benchmark::DoNotOptimize(CryptoSessionEncrypt(tx, in.data(), static_cast<uint32_t>(12 + size), out.data(), &n));
    }
    CryptoSessionDestroy(&tx);
}
// Registers four runs, named with the suffixes /0/200, /0/1200, /1/200 and /1/1200. The baselines
// need the same product, since main divides runs with equal suffixes.
BENCHMARK(BM_SrtpProtect)->ArgsProduct({{kCm, kGcm}, {200, 1200}});

void BM_SrtpRoundTrip(benchmark::State &state)
{
    const SrtpParam param = Param(static_cast<int>(state.range(0)));
    const size_t size = static_cast<size_t>(state.range(1));
    void *tx = nullptr;
    void *rx = nullptr;
    (void)CryptoSessionCreate(CRYPTO_SESSION_SRTP, &param, &tx);
    (void)CryptoSessionCreate(CRYPTO_SESSION_SRTP, &param, &rx);
    std::vector<uint8_t> in = Packet(size);
    std::vector<uint8_t> wire(in.size() + 64);
    std::vector<uint8_t> back(in.size() + 64);
    uint16_t seq = 0;
    uint32_t n = 0;
    uint32_t m = 0;
    for (auto _ : state) {
        // The number must move on with each packet: SRTP forms the IV from the packet index, and a
        // receiver's replay check refuses an index it has already accepted.
        SetSeq(in, seq++);
        (void)CryptoSessionEncrypt(tx, in.data(), static_cast<uint32_t>(12 + size), wire.data(), &n);
        // n carries the protected length over from the encrypt call, tag included. A failure ends
        // the run, so that the ratio never rests on rejected packets; SkipWithError only marks the
        // run, and the loop has to be left explicitly.
        if (CryptoSessionDecrypt(rx, wire.data(), n, back.data(), &m) != 0) {
            state.SkipWithError("unprotect failed");
            break;
        }
    }
    CryptoSessionDestroy(&tx);
    CryptoSessionDestroy(&rx);
}
BENCHMARK(BM_SrtpRoundTrip)->ArgsProduct({{kCm, kGcm}, {200, 1200}});

// Creates a session for one direction that accepts any SSRC. The caller supplies the key vector,
// which is filled with the master key followed directly by the salt, the layout libsrtp expects:
// 44 bytes for GCM, 30 for AES-CM.
srtp_t Libsrtp(int profile, bool inbound, std::vector<uint8_t> &key)
{
    // A function-local static, so the library is initialised once, before the first session,
    // however many runs create sessions later.
    static const bool inited = srtp_init() == srtp_err_status_ok;
    (void)inited;
    srtp_policy_t policy;
    // Also clears the next pointer; srtp_create walks the policies as a linked list and needs a
    // null there to stop.
    std::memset(&policy, 0, sizeof(policy));
    if (profile == kGcm) {
        srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
        srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
        key.assign(kKeys.key, kKeys.key + 32);
        key.insert(key.end(), kKeys.salt, kKeys.salt + 12);
    } else {
        srtp_crypto_policy_set_rtp_default(&policy.rtp);
        srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        key.assign(kKeys.key, kKeys.key + 16);
        key.insert(key.end(), kKeys.salt, kKeys.salt + 14);
    }
    policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
    // Taken only after the salt is appended, because the insert can reallocate the vector and
    // would leave an earlier pointer dangling.
    policy.key = key.data();
    policy.window_size = 1024;
    srtp_t ctx = nullptr;
    (void)srtp_create(&ctx, &policy);
    return ctx;
}

void BM_BaselineLibsrtpProtect(benchmark::State &state)
{
    std::vector<uint8_t> key;
    srtp_t tx = Libsrtp(static_cast<int>(state.range(0)), false, key);
    const size_t size = static_cast<size_t>(state.range(1));
    std::vector<uint8_t> in = Packet(size);
    std::vector<uint8_t> work(in.size() + 64);
    uint16_t seq = 0;
    for (auto _ : state) {
        SetSeq(in, seq++);
        std::memcpy(work.data(), in.data(), 12 + size); // ours writes into another buffer as well
        // In and out parameter: srtp_protect raises it by the tag, from 212 to 222 for AES-CM with
        // 200 bytes, so it has to start afresh for each packet.
        int len = static_cast<int>(12 + size);
        benchmark::DoNotOptimize(srtp_protect(tx, work.data(), &len));
    }
    srtp_dealloc(tx);
}
BENCHMARK(BM_BaselineLibsrtpProtect)->ArgsProduct({{kCm, kGcm}, {200, 1200}});

void BM_BaselineLibsrtpRoundTrip(benchmark::State &state)
{
    std::vector<uint8_t> k1;
    std::vector<uint8_t> k2;
    srtp_t tx = Libsrtp(static_cast<int>(state.range(0)), false, k1);
    srtp_t rx = Libsrtp(static_cast<int>(state.range(0)), true, k2);
    const size_t size = static_cast<size_t>(state.range(1));
    std::vector<uint8_t> in = Packet(size);
    std::vector<uint8_t> work(in.size() + 64);
    uint16_t seq = 0;
    for (auto _ : state) {
        SetSeq(in, seq++);
        std::memcpy(work.data(), in.data(), 12 + size);
        int len = static_cast<int>(12 + size);
        (void)srtp_protect(tx, work.data(), &len);
        // Works in place on the buffer that srtp_protect has just written, with len still holding
        // the protected length.
        if (srtp_unprotect(rx, work.data(), &len) != srtp_err_status_ok) {
            state.SkipWithError("unprotect failed");
            break;
        }
    }
    srtp_dealloc(tx);
    srtp_dealloc(rx);
}
BENCHMARK(BM_BaselineLibsrtpRoundTrip)->ArgsProduct({{kCm, kGcm}, {200, 1200}});

// Raw EVP: the cipher of the payload and, for AES-CM, the HMAC-SHA1 tag, per packet.
void RawProtect(int profile, EVP_CIPHER_CTX *gcm, const uint8_t *in, size_t size, uint8_t *out)
{
    // CTR mode takes all 16 bytes as its counter block; the GCM context reads only the first 12,
    // the length set in ReusedGcm.
    uint8_t iv[16] = {0};
    iv[2] = in[2];
    int n = 0;
    // Only the IV is given anew; the null cipher and key keep those already in the context, so no
    // key schedule is repeated. The first update, with no output buffer, feeds the header as
    // associated data.
    if (profile == kGcm) {
        (void)EVP_EncryptInit_ex(gcm, nullptr, nullptr, nullptr, iv);
        (void)EVP_EncryptUpdate(gcm, nullptr, &n, in, 12);
        (void)EVP_EncryptUpdate(gcm, out + 12, &n, in + 12, static_cast<int>(size));
        (void)EVP_EncryptFinal_ex(gcm, out + 12 + n, &n);
        (void)EVP_CIPHER_CTX_ctrl(gcm, EVP_CTRL_GCM_GET_TAG, 16, out + 12 + size);
        return;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    (void)EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kKeys.key, iv);
    (void)EVP_EncryptUpdate(ctx, out + 12, &n, in + 12, static_cast<int>(size));
    EVP_CIPHER_CTX_free(ctx);
    // The header has to be in place before the HMAC runs, since the MAC covers it together with
    // the ciphertext.
    std::memcpy(out, in, 12);
    unsigned int macLen = 0;
    uint8_t mac[20];
    (void)HMAC(EVP_sha1(), kKeys.key, 20, out, 12 + size + 4, mac, &macLen);
    // SHA-1 yields 20 bytes, of which the first 10 form the 80-bit tag behind the payload.
    std::memcpy(out + 12 + size, mac, 10);
}

// Sets cipher, key and IV length once; the IV itself is left for each packet. The caller frees the
// context.
EVP_CIPHER_CTX *ReusedGcm(bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (encrypt) {
        (void)EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kKeys.key, nullptr);
    } else {
        (void)EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kKeys.key, nullptr);
    }
    (void)EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    return ctx;
}

void BM_BaselineEvpProtect(benchmark::State &state)
{
    const int profile = static_cast<int>(state.range(0));
    const size_t size = static_cast<size_t>(state.range(1));
    // Created for both profiles, but RawProtect uses it only for GCM; AES-CM makes a fresh context
    // per packet.
    EVP_CIPHER_CTX *gcm = ReusedGcm(true);
    std::vector<uint8_t> in = Packet(size);
    std::vector<uint8_t> out(in.size() + 64);
    uint16_t seq = 0;
    for (auto _ : state) {
        SetSeq(in, seq++);
        RawProtect(profile, gcm, in.data(), size, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(gcm);
}
BENCHMARK(BM_BaselineEvpProtect)->ArgsProduct({{kCm, kGcm}, {200, 1200}});

// The salt bytes serve as the 12-byte IV and as 8 bytes of associated data, the same inputs that
// BM_BaselineEvpGcmReused gives to EVP.
AirParam Air()
{
    AirParam a;
    std::memset(&a, 0, sizeof(a));
    a.keyNum = 1;
    a.key[0].Algorith = CRYPTO_AES_GCM_256;
    std::memcpy(a.key[0].key, kKeys.key, 32);
    a.key[0].keylen = 32;
    a.key[0].pt = 98;
    std::memcpy(a.iv, kKeys.salt, 12);
    a.ivlen = 12;
    std::memcpy(a.aad, kKeys.salt, 8);
    a.addLen = 8;
    return a;
}

void BM_AirEncrypt(benchmark::State &state)
{
    const AirParam param = Air();
    void *air = nullptr;
    (void)CryptoSessionCreate(CRYPTO_SESSION_AIR, &param, &air);
    std::vector<uint8_t> in = Packet(1200);
    std::vector<uint8_t> out(in.size() + 64);
    uint32_t n = 0;
    for (auto _ : state) {
        // 1212 is the 12-byte header plus the 1200-byte payload. The packet is the same in every
        // iteration, as in the baseline.
        benchmark::DoNotOptimize(CryptoSessionEncrypt(air, in.data(), 1212, out.data(), &n));
    }
    CryptoSessionDestroy(&air);
}
BENCHMARK(BM_AirEncrypt);

void BM_BaselineEvpGcmReused(benchmark::State &state)
{
    EVP_CIPHER_CTX *ctx = ReusedGcm(true);
    std::vector<uint8_t> in = Packet(1200);
    std::vector<uint8_t> out(in.size() + 64);
    for (auto _ : state) {
        int n = 0;
        (void)EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kKeys.salt);
        (void)EVP_EncryptUpdate(ctx, nullptr, &n, kKeys.salt, 8);
        (void)EVP_EncryptUpdate(ctx, out.data() + 12, &n, in.data() + 12, 1200);
        (void)EVP_EncryptFinal_ex(ctx, out.data() + 12 + n, &n);
        (void)EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 1212);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_BaselineEvpGcmReused);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The order must follow kCm = 0 and kGcm = 1.
    const char *profiles[] = {"AES_CM_128_HMAC_SHA1_80", "AEAD_AES_256_GCM"};
    for (int p = 0; p < 2; ++p) {
        for (int size : {200, 1200}) {
            // Has to reproduce the suffix that the library builds from the arguments, such as
            // "/1/1200" for GCM with 1200 bytes.
            const std::string args = "/" + std::to_string(p) + "/" + std::to_string(size);
            const std::string what = std::string(profiles[p]) + " " + std::to_string(size) + " B";
            reporter.PrintRatio("BM_SrtpProtect" + args, "BM_BaselineLibsrtpProtect" + args,
                                ("SRTP protect / libsrtp2, " + what).c_str());
            reporter.PrintRatio("BM_SrtpProtect" + args, "BM_BaselineEvpProtect" + args,
                                ("SRTP protect / raw EVP, " + what).c_str());
            reporter.PrintRatio("BM_SrtpRoundTrip" + args, "BM_BaselineLibsrtpRoundTrip" + args,
                                ("SRTP protect + unprotect / libsrtp2, " + what).c_str());
        }
    }
    reporter.PrintRatio("BM_AirEncrypt", "BM_BaselineEvpGcmReused", "air encrypt 1200 B / raw EVP GCM, reused context");
    benchmark::Shutdown();
    return 0;
}
