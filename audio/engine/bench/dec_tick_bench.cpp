// The decode task's output tick with 1, 4 and 40 active Opus 48 kHz sites against the bare
// opus_decode cost of the same frames (goal: 40 sites well inside half the 8 ms period). One
// iteration is five ticks (40 ms) with two 20 ms packets received per site; the baseline decodes
// the same two packets per site with libopus directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opus/opus.h>

#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_dynlib.h"
#include "auds_dectask.h"
#include "vyra_bench_ratio.h"

namespace {

// Times the decode task's message handler next to plain libopus decoders fed the same payloads.
// Both benchmarks draw on one cached set of encoded sine packets. The task benchmark adds its
// sites, warms them with untimed packets, then times packet delivery and output ticks together
// before deleting the sites. Handle calls the handler directly, so that work runs on the benchmark
// thread, inside the measured time. main pairs the rows by benchmark name and site count.
std::vector<std::vector<uint8_t>> OpusPackets()
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
    (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
    std::vector<std::vector<uint8_t>> out;
    std::vector<int16_t> pcm(960);
    // The phase runs on over f * 960 + i, so the tone has no break between packets. The 100 frames
    // hold 2 s, or 880 whole cycles of 440 Hz, so going back from the last packet to the first
    // keeps the phase too.
    for (int f = 0; f < 100; ++f) {
        for (int i = 0; i < 960; ++i) {
            pcm[static_cast<size_t>(i)] =
                static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * 440.0 * (f * 960 + i) / 48000.0));
        }
        std::vector<uint8_t> p(1500);
        const int n = opus_encode(enc, pcm.data(), 960, p.data(), static_cast<opus_int32>(p.size()));
        // opus_encode returns a negative code on failure. It is stored as an empty packet, because
        // the cast would otherwise turn it into a huge size.
        p.resize(static_cast<size_t>(n > 0 ? n : 0));
        out.push_back(p);
    }
    opus_encoder_destroy(enc);
    return out;
}

const std::vector<std::vector<uint8_t>> &Packets()
{
    // Encoded once, on first use. Both benchmarks fetch the set before their timed loop, so the
    // encoding is not measured.
    static const std::vector<std::vector<uint8_t>> p = OpusPackets();
    return p;
}

// Builds one message and runs the handler on it before returning. With data set, the two
// parameters carry its address and length, and p1 and p2 are ignored. The buffer has to stay valid
// for the whole call.
void Handle(uint32_t sender, uint16_t id, intptr_t p1, int32_t p2, const void *data, uint32_t length)
{
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = sender;
    msg.uwMsgID = id;
    msg.sdwParam1 = data != nullptr ? reinterpret_cast<intptr_t>(data) : p1;
    msg.sdwParam2 = data != nullptr ? static_cast<int32_t>(length) : p2;
    TagMsgBlock header;
    std::memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, data != nullptr);
    (void)AudSerCopyName(header.sendProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(header.sendTaskName, AudSerGetTaskName(sender));
    (void)AudDecMsgHandler(&header);
}

void Sites(uint32_t count)
{
    // The benchmark library may call a benchmark function several times. The codec library is
    // loaded only once per process, while the task init and the site messages below run at each
    // call.
    static bool loaded = [] {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        // readlink adds no terminator, so the string is built from the returned length. A program
        // at /x/bin/t gives /x/bin/../lib/; a failed read gives ./../lib/.
        std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
        dir = dir.substr(0, dir.rfind('/')) + "/../lib/";
        if (AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_opus.so") != 0) {
            std::abort();
        }
        return true;
    }();
    (void)loaded;
    AudDecTaskInit();
    for (uint32_t s = 0; s < count; ++s) {
        AudDecSiteParam p;
        std::memset(&p, 0, sizeof(p));
        p.siteIndex = s;
        // Has to match the payload type that Record writes into the RTP header.
        p.PTVal = 111u;
        p.FecVer = 1u;
        p.RedPT = 127u;
        p.protocol = 17u;
        p.sampleRate = 5u;
        p.chnNum = 1u;
        p.decRate = 32u;
        p.enablePLC = 1u;
        // Matches the packets of OpusPackets: 960 samples at 48 kHz are 20 ms.
        p.frameMs = 20.0f;
        p.SubFrameNum = 1u;
        Handle(TASKIDX_AUDCTRL, AUD_MSG_ADD_DECODER, 0, 0, &p, sizeof(p));
        Handle(TASKIDX_AUDCTRL, AUD_MSG_DEC_HOLD, s, 0, nullptr, 0u);
    }
}

// Deletes indexes 0 to count - 1, the same range that Sites adds, so count must be the same in
// both calls.
void Unsites(uint32_t count)
{
    for (uint32_t s = 0; s < count; ++s) {
        Handle(TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, s, 0, nullptr, 0u);
    }
}

// Lays out one record: site index and RTP length in host byte order, the 12-byte RTP header, then
// the payload. An 80-byte payload gives a length field of 92 and a record of 100 bytes.
std::vector<uint8_t> Record(uint32_t site, uint16_t seq, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> r(8 + 12 + payload.size());
    const uint32_t head[2] = {site, static_cast<uint32_t>(12 + payload.size())};
    std::memcpy(r.data(), head, 8);
    uint8_t *p = r.data() + 8;
    // The unsigned factor widens seq to 32 bits. Sequence 100 gives 96000, sent as the bytes 00 01
    // 77 00.
    const uint32_t ts = seq * 960u;
    // 0x80 is RTP version 2 with no padding, extension or CSRC entries. The last four bytes are
    // the SSRC, equal for all sites: only the record's head tells them apart.
    const uint8_t h[12] = {0x80, 111, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                           static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
                           static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
    std::memcpy(p, h, 12);
    std::memcpy(p + 12, payload.data(), payload.size());
    return r;
}

void BM_DecTick(benchmark::State &state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    Sites(n);
    const auto &pk = Packets();
    uint16_t seq = 0;
    // Start-up: the buffers fill past their start-up delay.
    for (int warm = 0; warm < 10; ++warm, ++seq) {
        for (uint32_t s = 0; s < n; ++s) {
            const auto r = Record(s, seq, pk[seq % pk.size()]);
            Handle(TASKIDX_AUDSWH, AUD_MSG_RTP_DATA, 0, 0, r.data(), static_cast<uint32_t>(r.size()));
        }
    }
    for (auto _ : state) {
        // Two 20 ms packets bring in as much audio as five 8 ms ticks take out, so the buffered
        // amount should stay level however many iterations run. Building the records is part of
        // the measured time.
        for (int k = 0; k < 2; ++k, ++seq) {
            for (uint32_t s = 0; s < n; ++s) {
                const auto r = Record(s, seq, pk[seq % pk.size()]);
                Handle(TASKIDX_AUDSWH, AUD_MSG_RTP_DATA, 0, 0, r.data(), static_cast<uint32_t>(r.size()));
            }
        }
        for (int t = 0; t < 5; ++t) {
            // One tick message serves all sites, so it is not sent per site.
            Handle(TASKIDX_AUDHALAO, AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, nullptr, 0u);
        }
    }
    Unsites(n);
}

void BM_OpusDecode(benchmark::State &state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<OpusDecoder *> dec(n);
    int err = 0;
    // An Opus decoder carries state from frame to frame, so each site needs its own.
    for (auto &d : dec) {
        d = opus_decoder_create(48000, 1, &err);
    }
    const auto &pk = Packets();
    // 5760 samples are 120 ms at 48 kHz, the longest an Opus packet can last. The decoders share
    // the buffer since the samples are not used.
    std::vector<int16_t> out(5760);
    size_t i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k, ++i) {
            for (OpusDecoder *d : dec) {
                const auto &p = pk[i % pk.size()];
                benchmark::DoNotOptimize(opus_decode(d, p.data(), static_cast<opus_int32>(p.size()), out.data(), 5760, 0));
            }
        }
    }
    for (OpusDecoder *d : dec) {
        opus_decoder_destroy(d);
    }
}

BENCHMARK(BM_DecTick)->Arg(1)->Arg(4)->Arg(40);
BENCHMARK(BM_OpusDecode)->Arg(1)->Arg(4)->Arg(40);

}  // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    // These strings have to match the Arg values registered above, or the row names will not be
    // found.
    for (const char *n : {"1", "4", "40"}) {
        const std::string label = std::string("five ticks / bare opus_decode of the same frames, ") + n + " sites";
        reporter.PrintRatio(std::string("BM_DecTick/") + n, std::string("BM_OpusDecode/") + n, label.c_str());
    }
    return 0;
}
