// The adaptive jitter buffer's cost against speexdsp's jitter buffer in the same run: inserting
// a packet (store, delay update and estimator; to catch list work that grows with the store),
// and one 10 ms read at 48 kHz stereo Opus (CheckBufStatus + GetPcmData with the decode behind
// it), with and without a standing compress decision, against jitter_buffer_get + opus_decode.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_jitter.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "jbx_jb_api.h"
#include "jbx_jb_internal.h"
#include "vyra_bench_ratio.h"

namespace {

// Runs both jitter buffers on synthetic packets under a simulated clock: the benchmarks set
// g_nowMs by hand, and the adaptive buffer is given Now as its time source. Each packet for that
// buffer is one malloc block that is handed over on insertion, with FreePacket registered as the
// release hook. Reads reach Opus through DecodeStereo, which reorders the decoder's interleaved
// samples into one block per channel. main collects the results in one reporter and looks them up
// by benchmark name afterwards, so the registered names and the PrintRatio strings must agree.
uint32_t g_nowMs = 0;
uint32_t Now()
{
    return g_nowMs;
}
void Print(int32_t, const char *) {}
void Nothing() {}
// Pairs with the malloc in Packet. Descriptor and datagram share one block, so a single free
// releases both.
void FreePacket(void *p)
{
    std::free(p);
}

constexpr int kPackets = 50;

// Lays out a JbxPacket, a 12-byte RTP header and the payload back to back. The index drives both
// the sequence number, which wraps at 65536, and the timestamp. With index 300 and frame 160, the
// sequence bytes are 1, 44 and the timestamp 48000 is written as 0, 0, 187, 128.
JbxPacket *Packet(uint32_t index, uint32_t frame, const std::vector<uint8_t> &payload, uint32_t arrivalMs)
{
    const uint32_t len = 12u + static_cast<uint32_t>(payload.size());
    auto *p = static_cast<JbxPacket *>(std::malloc(sizeof(JbxPacket) + len));
    uint8_t *b = reinterpret_cast<uint8_t *>(p + 1);
    const uint16_t seq = static_cast<uint16_t>(index);
    const uint32_t ts = index * frame;
    // RTP version 2 without padding, extension or contributing sources, then payload type 111 with
    // the marker clear. Multi-byte fields are big-endian. The last four bytes are a constant SSRC
    // of 7, so the packets all belong to one stream.
    const uint8_t head[12] = {0x80, 111, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                              static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                              static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0, 0, 0, 7};
    std::memcpy(b, head, 12);
    std::memcpy(b + 12, payload.data(), payload.size());
    (void)JbxJbFillPacket(p, len, arrivalMs);
    return p;
}

// Owns the buffer's working memory together with its handle. The destructor body runs before the
// members are released, so JBX_JB_Destroy still finds the memory in place. The unique_ptr member
// rules out copying, so two objects cannot destroy the same handle.
struct Ajb {
    explicit Ajb(uint32_t rate, uint32_t channels) : memory(new uint8_t[JBX_JB_GetMemorySize()])
    {
        JbxCreateParam cp{1, 0, Now, Print, FreePacket, Nothing, Nothing, memory.get()};
        (void)JBX_JB_Create(&jb, &cp);
        JbxInitParam ip{1, 100, 4000, 0, {0, 0}};
        (void)JBX_JB_Init(jb, &ip, rate, 0, channels);
    }
    ~Ajb() { (void)JBX_JB_Destroy(jb); }
    std::unique_ptr<uint8_t[]> memory;
    JbxJb *jb = nullptr;
};

/* Arrival times with 0..60 ms of jitter, the same in both buffers. */
std::vector<uint32_t> Arrivals(int n)
{
    // The fixed seed gives the same delays on every call and in every run.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> jitter(0, 60);
    std::vector<uint32_t> a;
    for (int i = 0; i < n; ++i) {
        // Arrivals need not rise with the index: packet 1 delayed by 50 ms arrives at 70, packet 2
        // delayed by 5 ms at 45. The clock can therefore step backwards between two inserts.
        a.push_back(static_cast<uint32_t>(20 * i + jitter(rng)));
    }
    return a;
}

void BM_AjbAddPacket(benchmark::State &state)
{
    Ajb a(8000, 1);
    const std::vector<uint8_t> payload(160, 0x55);
    const auto arrivals = Arrivals(kPackets);
    uint32_t base = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            g_nowMs = base + arrivals[i];
            // The index jumps by 100 per iteration because base grows by 2000 ms: the first pass
            // uses 0 to 49, the second starts at 2000 / 20 = 100. Building the packet, with its
            // malloc and copies, is part of the timed work.
            benchmark::DoNotOptimize(JBX_JB_AddPacket(a.jb, Packet(base / 20u + i, 160, payload, g_nowMs)));
        }
        state.PauseTiming();
        // These values repeat those in Ajb's constructor, so each pass starts from the same
        // settings. Change both together.
        JbxInitParam ip{1, 100, 4000, 0, {0, 0}};
        (void)JBX_JB_Init(a.jb, &ip, 8000, 0, 1);
        base += 20u * kPackets + 1000u;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}

void BM_SpeexPut(benchmark::State &state)
{
    JitterBuffer *sjb = jitter_buffer_init(20);
    std::vector<char> payload(160, 0x55);
    const auto arrivals = Arrivals(kPackets);
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            JitterBufferPacket p{};
            p.data = payload.data();
            p.len = static_cast<spx_uint32_t>(payload.size());
            // Timestamps are in milliseconds, matching the step of 20 given to jitter_buffer_init.
            // They can restart at 0 on each pass because the reset below empties the buffer.
            p.timestamp = static_cast<spx_uint32_t>(20 * i);
            p.span = 20;
            p.sequence = static_cast<spx_uint16_t>(i);
            jitter_buffer_put(sjb, &p);
        }
        state.PauseTiming();
        jitter_buffer_reset(sjb);
        state.ResumeTiming();
    }
    jitter_buffer_destroy(sjb);
    state.SetItemsProcessed(state.iterations() * kPackets);
}

/* 20 ms stereo Opus packets of a two-tone signal. */
std::vector<std::vector<uint8_t>> StereoOpus(int n)
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &err);
    std::vector<std::vector<uint8_t>> out;
    std::vector<int16_t> pcm(960 * 2);
    for (int f = 0; f < n; ++f) {
        for (int i = 0; i < 960; ++i) {
            // Time runs on across packets, so the tones have no phase jump at a packet boundary.
            const double t = (f * 960 + i) / 48000.0;
            pcm[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
            pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 660 * t));
        }
        uint8_t buf[1500];
        const int len = opus_encode(enc, pcm.data(), 960, buf, sizeof(buf));
        // A failed encode adds an empty packet, so the result still has n entries.
        out.emplace_back(buf, buf + (len > 0 ? len : 0));
    }
    opus_encoder_destroy(enc);
    return out;
}

struct StereoDecoder {
    StereoDecoder()
    {
        int err = 0;
        dec = opus_decoder_create(48000, 2, &err);
    }
    ~StereoDecoder() { opus_decoder_destroy(dec); }
    OpusDecoder *dec = nullptr;
    // Room for 120 ms per channel at 48 kHz, the longest Opus packet, so no valid packet can
    // overrun it.
    int16_t interleaved[5760 * 2];
};

int32_t DecodeStereo(void *user, JbxDecodeRecord *rec)
{
    auto *d = static_cast<StereoDecoder *>(user);
    const bool lost = rec->ulLost != 0u || rec->pucPacket == nullptr;
    // A null packet asks Opus for concealment, and the frame size then sets how much is produced:
    // 960 samples, one 20 ms packet. For a real packet 5760 is only the upper limit, and the RTP
    // header is skipped.
    const int n = lost ? opus_decode(d->dec, nullptr, 0, d->interleaved, 960, 0)
                       : opus_decode(d->dec, rec->pucPacket + 12, static_cast<opus_int32>(rec->ulPacketLen - 12u),
                                     d->interleaved, 5760, 0);
    if (n <= 0) {
        return -1;
    }
    // For n = 960 the left channel fills samples 0 to 959 and the right 960 to 1919, so psOutput
    // must hold 2 * n samples.
    for (int i = 0; i < n; ++i) {
        rec->psOutput[i] = d->interleaved[2 * i];
        rec->psOutput[n + i] = d->interleaved[2 * i + 1];
    }
    rec->ulOutputLen = static_cast<uint32_t>(n);
    rec->ucDecoded = 1;
    return 0;
}

/* One 10 ms read; a packet arrives every second read. Arg 1: a standing compress decision. */
void BM_AjbRead48kStereoOpus(benchmark::State &state)
{
    const bool compress = state.range(0) != 0;
    const auto packets = StereoOpus(200);
    Ajb a(48000, 2);
    StereoDecoder dec;
    (void)JBX_JB_SetDecodeCallback(a.jb, &dec, DecodeStereo);
    uint32_t index = 0;
    uint32_t read = 0;
    g_nowMs = 0;
    /* Past the start-up with 100 ms stored. */
    for (; index < 5; ++index) {
        (void)JBX_JB_AddPacket(a.jb, Packet(index, 960, packets[index % packets.size()], g_nowMs));
    }
    for (auto _ : state) {
        // One 20 ms packet per two 10 ms reads balances input and playout when nothing is
        // compressed.
        if (read % 2u == 0u) {
            (void)JBX_JB_AddPacket(a.jb, Packet(index, 960, packets[index % packets.size()], g_nowMs));
            ++index;
        }
        // Written after the insert, whose estimator could otherwise replace it, and again before
        // each read, so that every iteration runs under the chosen decision.
        a.jb->delay->decision = compress ? JBX_JB_DECISION_COMPRESS : JBX_JB_DECISION_NONE;
        a.jb->delay->compressLimit = 15;
        a.jb->sinceLastPacketMs = 0;
        benchmark::DoNotOptimize(JBX_JB_CheckBufStatus(a.jb));
        int16_t *pcm = nullptr;
        uint32_t n = 0;
        benchmark::DoNotOptimize(JBX_JB_GetPcmData(a.jb, &pcm, &n));
        g_nowMs += 10;
        ++read;
        if (compress && a.jb->store->count < 2) {
            /* Compression drains the store: top it up outside the timing. */
            state.PauseTiming();
            for (int k = 0; k < 3; ++k, ++index) {
                (void)JBX_JB_AddPacket(a.jb, Packet(index, 960, packets[index % packets.size()], g_nowMs));
            }
            state.ResumeTiming();
        }
    }
}

void BM_SpeexGetOpusDecode(benchmark::State &state)
{
    const auto packets = StereoOpus(200);
    JitterBuffer *sjb = jitter_buffer_init(20);
    StereoDecoder dec;
    uint32_t index = 0;
    uint32_t read = 0;
    std::vector<char> buf(4000);
    for (; index < 5; ++index) {
        JitterBufferPacket p{};
        p.data = reinterpret_cast<char *>(const_cast<uint8_t *>(packets[index].data()));
        p.len = static_cast<spx_uint32_t>(packets[index].size());
        p.timestamp = 20 * index;
        p.span = 20;
        jitter_buffer_put(sjb, &p);
    }
    for (auto _ : state) {
        /* Speex plays 20 ms per get: one put and one get + decode every second 10 ms. */
        if (read % 2u == 0u) {
            const auto &pl = packets[index % packets.size()];
            JitterBufferPacket p{};
            p.data = reinterpret_cast<char *>(const_cast<uint8_t *>(pl.data()));
            p.len = static_cast<spx_uint32_t>(pl.size());
            p.timestamp = 20 * index;
            p.span = 20;
            jitter_buffer_put(sjb, &p);
            ++index;
            // The caller supplies the storage here. 4000 bytes is enough because StereoOpus caps a
            // packet at 1500.
            JitterBufferPacket out{};
            out.data = buf.data();
            out.len = static_cast<spx_uint32_t>(buf.size());
            spx_int32_t offset = 0;
            const int ret = jitter_buffer_get(sjb, &out, 20, &offset);
            const int n = ret == JITTER_BUFFER_OK
                              ? opus_decode(dec.dec, reinterpret_cast<unsigned char *>(out.data),
                                            static_cast<opus_int32>(out.len), dec.interleaved, 5760, 0)
                              : opus_decode(dec.dec, nullptr, 0, dec.interleaved, 960, 0);
            benchmark::DoNotOptimize(n);
            // Advances the buffer's playout time, which must happen once for each 20 ms get.
            jitter_buffer_tick(sjb);
        }
        ++read;
    }
    jitter_buffer_destroy(sjb);
}

BENCHMARK(BM_AjbAddPacket);
BENCHMARK(BM_SpeexPut);
// The argument becomes a suffix of the name, giving the /0 and /1 that main looks up.
BENCHMARK(BM_AjbRead48kStereoOpus)->Arg(0)->Arg(1);
BENCHMARK(BM_SpeexGetOpusDecode);

}  // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_AjbAddPacket", "BM_SpeexPut", "50 packets: JBX_JB_AddPacket / jitter_buffer_put");
    reporter.PrintRatio("BM_AjbRead48kStereoOpus/0", "BM_SpeexGetOpusDecode",
                        "10 ms read, 48 kHz stereo Opus: AJB / speexdsp + opus_decode");
    reporter.PrintRatio("BM_AjbRead48kStereoOpus/1", "BM_SpeexGetOpusDecode",
                        "10 ms read with a compress decision: AJB / speexdsp + opus_decode");
    return 0;
}
