// AES-256-GCM protection of a 1200-byte RTP packet in packet mode, in the same run:
// - protect and unprotect with the object's kept cipher context (the engine's way) and with a
//   context per packet (the original's way);
// - against raw EVP calls on one reused context, and libsrtp2's srtp_protect and srtp_unprotect
//   with AEAD_AES_256_GCM (which add their own IV, index and replay bookkeeping).
// The ratios against libsrtp2 are the ones the engine is held to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <openssl/evp.h>
#include <srtp2/srtp.h>
#include <vector>

#include "crypto_rtp_internal.h"
#include "vyra_bench_median.h"
#include "vyra_crypto_rtp.h"

namespace {

// Times sealing and opening one fixed packet over and over. Protect and Unprotect hold the shared
// bodies; the four small wrappers only choose between a kept and a per-packet context, through a
// test switch that both bodies set back to false at the end. The engine and raw EVP runs write to
// a separate output buffer, while the libsrtp2 runs work in place and so need fresh bytes and a
// new sequence number for each packet. main hands the benchmark names to MedianRatios, which pairs
// them up for the printed ratios.
constexpr uint32_t kPayload = 1200;
constexpr uint32_t kHeader = 12;
// libsrtp2 reads all 44 bytes, a 32-byte AES-256 key followed by a 12-byte salt; the engine and
// EVP runs use only the first 32.
const uint8_t kKey[44] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                          23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};
const uint8_t kIv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};

std::vector<uint8_t> Packet()
{
    // 12 + 1200 + 16 + 64 = 1292 bytes: header, payload, tag and spare room, so that a packet can
    // grow in place when it is sealed.
    std::vector<uint8_t> p(kHeader + kPayload + 16 + 64, 0x5A);
    p[0] = 0x80;
    p[1] = 96;
    return p;
}

CryptoAlgorithm *Gcm()
{
    CryptoAlgorithm *alg = nullptr;
    (void)CryptoCreateAlgorithm(CRYPTO_AES_GCM_256, &alg);
    (void)AlgorithmSetKey(alg, kKey, 32);
    alg->mode = 2;
    // The cipher calls get the whole packet but only the payload length, so this is what marks the
    // first 12 bytes as header, authenticated but not encrypted.
    alg->aadLen = kHeader;
    return alg;
}

void Protect(benchmark::State &state, bool perPacket)
{
    // Set before the algorithm is made and cleared only after it is destroyed, so the object lives
    // under one setting throughout.
    CryptoSetContextPerPacketForTest(perPacket);
    CryptoAlgorithm *alg = Gcm();
    std::vector<uint8_t> packet = Packet();
    std::vector<uint8_t> out(kPayload + 16);
    uint32_t outLen = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CipherGcmEncryptWithOpenSSL(alg, kIv, 12, packet.data(), kPayload, out.data(), &outLen));
    }
    CryptoDestroyAlgorithm(&alg);
    CryptoSetContextPerPacketForTest(false);
}

void Unprotect(benchmark::State &state, bool perPacket)
{
    CryptoSetContextPerPacketForTest(perPacket);
    CryptoAlgorithm *alg = Gcm();
    std::vector<uint8_t> packet = Packet();
    uint32_t sealedLen = 0;
    std::vector<uint8_t> sealed(kPayload + 16);
    (void)CipherGcmEncryptWithOpenSSL(alg, kIv, 12, packet.data(), kPayload, sealed.data(), &sealedLen);
    // Ciphertext and tag go behind the clear header, 1200 + 16 = 1216 bytes, which is the layout
    // the decrypt call reads.
    std::memcpy(packet.data() + kHeader, sealed.data(), sealedLen);
    std::vector<uint8_t> out(kPayload);
    uint32_t outLen = 0;
    for (auto _ : state) {
        // The output goes elsewhere, so the sealed packet stays intact and can be opened again in
        // the next pass. A failure ends the run, since the time of a rejected packet would say
        // nothing.
        if (CipherDecrypotGcmWithOpenSSL(alg, kIv, 12, packet.data(), sealedLen, out.data(), &outLen) != 0) {
            state.SkipWithError("tag did not verify");
            break;
        }
    }
    // Reached after a failed tag too, because the loop is left by break and not by return.
    CryptoDestroyAlgorithm(&alg);
    CryptoSetContextPerPacketForTest(false);
}

void BM_GcmProtectKept(benchmark::State &state)
{
    Protect(state, false);
}
BENCHMARK(BM_GcmProtectKept);

void BM_GcmProtectPerPacket(benchmark::State &state)
{
    Protect(state, true);
}
BENCHMARK(BM_GcmProtectPerPacket);

void BM_GcmUnprotectKept(benchmark::State &state)
{
    Unprotect(state, false);
}
BENCHMARK(BM_GcmUnprotectKept);

void BM_GcmUnprotectPerPacket(benchmark::State &state)
{
    Unprotect(state, true);
}
BENCHMARK(BM_GcmUnprotectPerPacket);

void BM_BaselineEvpReused(benchmark::State &state)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> packet = Packet();
    std::vector<uint8_t> out(kPayload + 16);
    (void)EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    (void)EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    // Keyed once: each packet then sets only its IV, as a context really reused does.
    (void)EVP_EncryptInit_ex(ctx, nullptr, nullptr, kKey, nullptr);
    // GCM fixes the order: IV, then the header with a null output so that it counts as associated
    // data, then the payload, and the tag only after the final call. Final adds no bytes in GCM,
    // so the tag lands right behind the 1200 bytes of ciphertext.
    for (auto _ : state) {
        int n = 0;
        int last = 0;
        (void)EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kIv);
        (void)EVP_EncryptUpdate(ctx, nullptr, &n, packet.data(), kHeader);
        (void)EVP_EncryptUpdate(ctx, out.data(), &n, packet.data() + kHeader, kPayload);
        (void)EVP_EncryptFinal_ex(ctx, out.data() + n, &last);
        (void)EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + kPayload);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_BaselineEvpReused);

void BM_BaselineLibsrtpProtect(benchmark::State &state)
{
    (void)srtp_init();
    srtp_policy_t policy;
    // Zeroing leaves the next pointer null, which ends the policy list, and leaves repeated
    // sending off, so srtp_protect refuses a sequence number it has already seen.
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = const_cast<uint8_t *>(kKey);
    policy.window_size = 128;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        state.SkipWithError("srtp_create");
        return;
    }
    const std::vector<uint8_t> packet = Packet();
    std::vector<uint8_t> buf(packet.size());
    uint16_t seq = 0;
    for (auto _ : state) {
        // srtp_protect overwrites its input, so the clear packet is copied back first; this copy
        // of 1212 bytes is part of the measured time.
        std::memcpy(buf.data(), packet.data(), kHeader + kPayload);
        // The sequence number is big-endian. After 65535 it wraps to 0, which libsrtp2 takes as a
        // rollover and not as a replay.
        buf[2] = static_cast<uint8_t>(seq >> 8);
        buf[3] = static_cast<uint8_t>(seq);
        ++seq;
        // Goes in as 1212 and comes out as 1228 with the tag, so it is set anew for each packet.
        int len = static_cast<int>(kHeader + kPayload);
        benchmark::DoNotOptimize(srtp_protect(session, buf.data(), &len));
    }
    srtp_dealloc(session);
}
BENCHMARK(BM_BaselineLibsrtpProtect);

// srtp_unprotect of packets srtp_protect made beforehand (consecutive sequence numbers, each
// opened once in place); after each lap of kLap packets, outside the timing, a fresh receiving
// session (so that its replay list takes them again) and fresh copies.
void BM_BaselineLibsrtpUnprotect(benchmark::State &state)
{
    // Below 65536, so no 16-bit sequence number repeats within a lap.
    constexpr uint32_t kLap = 4096;
    (void)srtp_init();
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
    policy.key = const_cast<uint8_t *>(kKey);
    policy.window_size = 128;
    policy.ssrc.type = ssrc_any_outbound;
    srtp_t sender = nullptr;
    if (srtp_create(&sender, &policy) != srtp_err_status_ok) {
        state.SkipWithError("srtp_create");
        return;
    }
    const std::vector<uint8_t> packet = Packet();
    const size_t stride = packet.size();
    std::vector<uint8_t> sealed(stride * kLap);
    std::vector<int> lens(kLap);
    for (uint32_t i = 0; i < kLap; ++i) {
        uint8_t *p = sealed.data() + stride * i;
        std::memcpy(p, packet.data(), kHeader + kPayload);
        p[2] = static_cast<uint8_t>(i >> 8);
        p[3] = static_cast<uint8_t>(i);
        lens[i] = static_cast<int>(kHeader + kPayload);
        (void)srtp_protect(sender, p, &lens[i]);
    }
    srtp_dealloc(sender);
    policy.ssrc.type = ssrc_any_inbound;
    std::vector<uint8_t> work(sealed.size());
    srtp_t receiver = nullptr;
    // Starting at the end of a lap sends the first pass through the refill below, so the first
    // session is also made outside the timing.
    uint32_t next = kLap;
    for (auto _ : state) {
        if (next == kLap) {
            state.PauseTiming();
            if (receiver != nullptr) {
                srtp_dealloc(receiver);
            }
            (void)srtp_create(&receiver, &policy);
            std::memcpy(work.data(), sealed.data(), sealed.size());
            next = 0;
            state.ResumeTiming();
        }
        // A copy, because srtp_unprotect shortens it to the clear length and lens is needed again
        // in the next lap.
        int len = lens[next];
        if (srtp_unprotect(receiver, work.data() + stride * next, &len) != srtp_err_status_ok) {
            state.SkipWithError("srtp_unprotect");
            break;
        }
        ++next;
    }
    if (receiver != nullptr) {
        srtp_dealloc(receiver);
    }
}
BENCHMARK(BM_BaselineLibsrtpUnprotect);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Three rounds in the same run, both sides of each ratio in every round; the medians printed.
    vyra::bench::MedianRatios ratios(
        {
            {"BM_GcmProtectKept", "BM_BaselineLibsrtpProtect", "GCM protect, kept context / libsrtp2 srtp_protect"},
            {"BM_GcmUnprotectKept", "BM_BaselineLibsrtpUnprotect", "GCM unprotect, kept context / libsrtp2 srtp_unprotect"},
            {"BM_GcmProtectKept", "BM_BaselineEvpReused", "GCM protect, kept context / raw EVP reused"},
            {"BM_GcmProtectPerPacket", "BM_BaselineEvpReused", "GCM protect, context per packet / raw EVP reused"},
            {"BM_GcmUnprotectKept", "BM_GcmUnprotectPerPacket", "GCM unprotect, kept context / context per packet"},
        },
        3);
    ratios.Run();
    benchmark::Shutdown();
    return 0;
}
