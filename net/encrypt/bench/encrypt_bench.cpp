// Wrapper overhead of Base64 and AES-256-CBC against raw OpenSSL (EVP_EncodeBlock /
// EVP_DecodeBlock, the EVP cipher calls with a reused context) on the same buffers; every ratio
// is the median of several rounds (VYRA_BENCH_ROUNDS, default 5).
#include "vyra_encrypt.h"

#include "vyra_bench_median.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// Times the VYRA wrappers and the plain OpenSSL calls on identical input, in pairs of BM_Vyra and
// BM_Base functions with the same argument. Data supplies a repeatable byte pattern and
// EncodedText its Base64 form, both prepared outside the timed loops. The wrapper loops include
// the cost of the result buffers they get and free, while the raw loops reuse one buffer. main
// then hands the pairs to MedianRatios by their registered names.
std::vector<unsigned char> Data(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) {
        // The multiplier is odd, so 256 consecutive bytes take all 256 values: 7, 138, 13 and so
        // on.
        v[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    return v;
}

void BM_Base_Base64Encode(benchmark::State &state)
{
    auto in = Data(static_cast<size_t>(state.range(0)));
    // For 1024 bytes this gives 1373. The encoding needs 1368 characters and EVP_EncodeBlock adds
    // a terminator, which makes 1369.
    std::vector<unsigned char> out(in.size() * 4 / 3 + 8);
    for (auto _ : state) {
        int n = EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Vyra_Base64Encode(benchmark::State &state)
{
    auto in = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        char *out = nullptr;
        uint32_t n = VYRA_BASE64Encode(in.data(), static_cast<uint32_t>(in.size()), &out);
        benchmark::DoNotOptimize(n);
        // Each pass gets a new buffer from the encoder, so it has to be freed inside the loop;
        // that cost is part of what is measured.
        VYRA_BASE64Free(reinterpret_cast<void **>(&out));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::string EncodedText(size_t n)
{
    auto in = Data(n);
    std::string text(n * 4 / 3 + 8, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), in.data(), static_cast<int>(n));
    // Cuts off the spare room and the terminator, so that the decoders see Base64 characters only.
    text.resize(static_cast<size_t>(len));
    return text;
}

void BM_Base_Base64Decode(benchmark::State &state)
{
    std::string text = EncodedText(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        // EVP_DecodeBlock counts the padding as data: 1368 characters give 1026 here, not 1024.
        // The value only keeps the call from being optimised away.
        int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                static_cast<int>(text.size()));
        benchmark::DoNotOptimize(n);
    }
    // Throughput counts the decoded bytes, not the longer text, so that it compares with the
    // encoding side.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Vyra_Base64Decode(benchmark::State &state)
{
    std::string text = EncodedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        unsigned char *out = nullptr;
        uint32_t n = VYRA_BASE64Decode(text.data(), static_cast<uint32_t>(text.size()), &out);
        benchmark::DoNotOptimize(n);
        VYRA_BASE64Free(reinterpret_cast<void **>(&out));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const unsigned char kIv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

void BM_Base_Aes256Cbc(benchmark::State &state)
{
    auto in = Data(static_cast<size_t>(state.range(0)));
    // CBC padding adds 1 to 16 bytes, so 32 spare bytes are enough.
    std::vector<unsigned char> out(in.size() + 32);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        int t = 0;
        // Inside the loop on purpose: each pass is a message of its own, with key and IV set
        // afresh. Only the allocation of the context stays outside the timing.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, kIv);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        // The final block goes behind the n bytes already written. 1024 is a multiple of 16, so a
        // full block of padding follows and the output is 1040 bytes.
        EVP_EncryptFinal_ex(ctx, out.data() + n, &t);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Vyra_Aes256Cbc(benchmark::State &state)
{
    auto in = Data(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size() + 32);
    for (auto _ : state) {
        uint32_t n = 0;
        VYRA_CPYPT_EncryptForBinary(0, kKey, 32, kIv, 16, in.data(), static_cast<uint32_t>(in.size()), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The name and the argument form the registered name, such as BM_Base_Base64Encode/1024. The table
// in main repeats these strings, so a renamed function or a changed size must be changed there
// too.
BENCHMARK(BM_Base_Base64Encode)->Arg(1024);
BENCHMARK(BM_Vyra_Base64Encode)->Arg(1024);
BENCHMARK(BM_Base_Base64Decode)->Arg(1024);
BENCHMARK(BM_Vyra_Base64Decode)->Arg(1024);
BENCHMARK(BM_Base_Aes256Cbc)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Vyra_Aes256Cbc)->Arg(1024)->Arg(65536);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // A row holds the wrapper, the raw call it is measured against and the label of the ratio.
    vyra::bench::MedianRatios({
        {"BM_Vyra_Base64Encode/1024", "BM_Base_Base64Encode/1024", "Base64 encode 1 KB / EVP_EncodeBlock"},
        {"BM_Vyra_Base64Decode/1024", "BM_Base_Base64Decode/1024", "Base64 decode 1 KB / EVP_DecodeBlock"},
        {"BM_Vyra_Aes256Cbc/1024", "BM_Base_Aes256Cbc/1024", "AES-256-CBC 1 KB / raw EVP"},
        {"BM_Vyra_Aes256Cbc/65536", "BM_Base_Aes256Cbc/65536", "AES-256-CBC 64 KB / raw EVP"},
    }).Run();
    return 0;
}
