// The codec managers' cost over the Debian codec libraries called directly on the same frames
// (goal: under 5 % overhead; G.722 at 48 kbit/s pays its octet alignment and the concealment's
// good-frame pass on top), the Opus complexity in use recorded, and the concealment's good
// frame and first lost frame at 48 kHz / 10 ms against spandsp's fill-in at 8 kHz (goal: the
// first loss under 50 us). Ratios are medians over rounds of the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stdint.h>
#include <opus/opus.h>
#include <spandsp/telephony.h>
#include <spandsp/plc.h>
#include <spandsp/g722.h>
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "acm_decoder.h"
#include "acm_encoder.h"
#include "aplc_api.h"
#include "audio_metrics.h"
#include "audm_dynlib.h"
#include "vyra_bench_median.h"

// spandsp's fill-in copies between overlapping ranges, which the address sanitizer of a
// sanitized build stops; the benchmark measures it as it is.
extern "C" const char *__asan_default_options()
{
    // The address sanitizer's runtime calls this function at startup and reads its options from
    // the result. This one turns off the checks on memcpy, memmove and memset; in a build without
    // the sanitizer the function has no effect.
    return "replace_intrin=0";
}

namespace {

// Allocator handed to the codec managers through pfMalloc. Release has to stay its counterpart,
// since memory from malloc must go back through free.
void *Alloc(size_t n, const char *, uint32_t)
{
    return std::malloc(n);
}
void Release(void *p, const char *, uint32_t)
{
    std::free(p);
}

// Loads the three codec libraries once per process; the manager benchmarks call it before they
// create a handle, and later calls find the static already set.
void LoadCodecs()
{
    static bool loaded = [] {
        char self[4096];
        // readlink does not terminate the string, so its return value is used as the length.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
        // Takes the program's directory and steps to its sibling: /x/bench/prog gives
        // /x/bench/../lib/. If the link could not be read, "." has no slash, rfind returns npos
        // and the result is ./../lib/, relative to the working directory.
        dir = dir.substr(0, dir.rfind('/')) + "/../lib/";
        for (const char *lib : {"libvyra_codec_g722.so", "libvyra_codec_g729.so", "libvyra_codec_opus.so"}) {
            if (AudmDynLibLoadCodec(dir.c_str(), lib) != 0) {
                // Stops the whole run, as no manager figure would mean anything with a codec not
                // loaded.
                std::abort();
            }
        }
        return true;
    }();
    (void)loaded;
}

// Asks for 96000 samples, two seconds, which split into 100 Opus frames of 960 or 200 concealment
// frames of 480.
audio_metrics::Pcm Signal48k()
{
    return audio_metrics::Tone(440, 48000, 48000 * 2, 12000);
}

// Asks for 16000 samples, two seconds at 8 kHz: 100 packets of 160 samples or 200 frames of 80.
audio_metrics::Pcm Signal8k()
{
    return audio_metrics::Tone(440, 8000, 8000 * 2, 12000);
}

// The decoder parameters of a mono site of a protocol, as the decode task fills them.
AcmDecPara DecPara(uint32_t protocol, uint32_t rateIdx, uint32_t frameLen)
{
    AcmDecPara p;
    // Fields not set below stay zero, among them the bit rate and the concealment switch that only
    // the G.722 benchmark fills in.
    std::memset(&p, 0, sizeof(p));
    // Counted in samples for 20 ms: 160 at 8 kHz, 320 at 16 kHz and 960 at 48 kHz.
    p.ulFrameLen = frameLen;
    p.pfMalloc = Alloc;
    p.pfFree = Release;
    p.stDecInfo.enProtocol = protocol;
    p.stDecInfo.enSampleRate = rateIdx;
    p.stDecInfo.enTrack = 1;
    p.stDecInfo.fPackTimeLen = 20.0f;
    return p;
}

// One packet through the decoder manager per iteration, round the packets.
void ManagerDecode(benchmark::State &state, const AcmDecPara &p, const std::vector<std::vector<uint8_t>> &packets)
{
    LoadCodecs();
    int32_t err = 0;
    void *h = AcmDec_Create(&p, &err);
    // 5760 samples are 120 ms at 48 kHz, the longest Opus packet, with room for two channels.
    std::vector<int16_t> out(5760 * 2);
    uint32_t n = 0;
    // Stays zero for the whole run: the loop feeds a packet in each iteration and reports no loss.
    AcmDecLostInfo lost{0, 0};
    size_t i = 0;
    for (auto _ : state) {
        AcmDec_Process(h, packets[i].data(), static_cast<uint32_t>(packets[i].size()), out.data(), &n, &lost);
        benchmark::DoNotOptimize(out[0]);
        // Walks the packets in encoding order, since a decoder carries state from one to the next.
        // At the wrap it goes from the last packet to the first without a reset, and the direct
        // benchmarks do the same.
        i = (i + 1) % packets.size();
    }
    AcmDec_Delete(h);
}

// --- G.722 decode: 20 ms packets of the standard octet ---

std::vector<std::vector<uint8_t>> G722Packets()
{
    audio_metrics::Pcm x = audio_metrics::Tone(440, 16000, 16000 * 2, 12000);
    g722_encode_state_t *enc = g722_encode_init(nullptr, 64000, 0);
    std::vector<std::vector<uint8_t>> packets;
    // Only whole frames are encoded, and a shorter tail would be dropped. 32000 samples give 100
    // packets.
    for (size_t f = 0; (f + 1) * 320 <= x.size(); ++f) {
        std::vector<uint8_t> p(160);
        // At 64 kbit/s one octet carries two samples, so 320 samples fill the 160 bytes exactly.
        g722_encode(enc, p.data(), &x[f * 320], 320);
        packets.push_back(p);
    }
    g722_encode_free(enc);
    return packets;
}

// A 48 kbit/s mono site with concealment, as the decode task creates it.
void BM_G722Decode48k_Manager(benchmark::State &state)
{
    // Decodes the same 160-octet packets as the direct run, but under the 48 kbit/s protocol and
    // with concealment on, so the ratio covers more than the manager's own overhead.
    AcmDecPara p = DecPara(AUD_E_PROTOCOL_G722_48K, 1, 320);
    p.stDecInfo.enBitrate = 48;
    p.stDecInfo.bEnablePlc = 1;
    p.stDecInfo.ulSubFrameNum = 1;
    ManagerDecode(state, p, G722Packets());
}

void BM_G722Decode_Direct(benchmark::State &state)
{
    auto packets = G722Packets();
    g722_decode_state_t *dec = g722_decode_init(nullptr, 64000, 0);
    int16_t out[320];
    size_t i = 0;
    for (auto _ : state) {
        g722_decode(dec, out, packets[i].data(), 160);
        benchmark::DoNotOptimize(out[0]);
        i = (i + 1) % packets.size();
    }
    g722_decode_free(dec);
}

// --- G.729A decode: 20 ms packets ---

std::vector<std::vector<uint8_t>> G729Packets()
{
    audio_metrics::Pcm x = Signal8k();
    // The 0 leaves voice activity detection off, so each 80-sample frame encodes to a full 10
    // bytes. That is why the second frame can go at offset 10 without looking at len.
    bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t f = 0; (f + 1) * 160 <= x.size(); ++f) {
        std::vector<uint8_t> p(20);
        uint8_t len = 0;
        bcg729Encoder(enc, &x[f * 160], p.data(), &len);
        bcg729Encoder(enc, &x[f * 160 + 80], p.data() + 10, &len);
        packets.push_back(p);
    }
    closeBcg729EncoderChannel(enc);
    return packets;
}

void BM_G729Decode_Manager(benchmark::State &state)
{
    ManagerDecode(state, DecPara(AUD_E_PROTOCOL_G729A, 0, 160), G729Packets());
}

void BM_G729Decode_Direct(benchmark::State &state)
{
    auto packets = G729Packets();
    bcg729DecoderChannelContextStruct *dec = initBcg729DecoderChannel();
    int16_t out[160];
    size_t i = 0;
    for (auto _ : state) {
        // The three zeros mark a received speech frame: no erasure, no silence descriptor and no
        // comfort noise payload. The second call continues from the state of the first, so the
        // halves of a packet have to stay in order.
        bcg729Decoder(dec, packets[i].data(), 10, 0, 0, 0, out);
        bcg729Decoder(dec, packets[i].data() + 10, 10, 0, 0, 0, out + 80);
        benchmark::DoNotOptimize(out[0]);
        i = (i + 1) % packets.size();
    }
    closeBcg729DecoderChannel(dec);
}

void BM_G729Encode_Manager(benchmark::State &state)
{
    LoadCodecs();
    audio_metrics::Pcm x = Signal8k();
    AcmEncPara p;
    std::memset(&p, 0, sizeof(p));
    p.ulFrameLen = 160;
    p.pfMalloc = Alloc;
    p.pfFree = Release;
    p.stEncInfo.enProtocol = AUD_E_PROTOCOL_G729A;
    p.stEncInfo.enTrack = 1;
    int32_t err = 0;
    void *h = AcmEnc_Create(&p, &err);
    uint8_t out[64];
    uint32_t n = 0;
    size_t f = 0;
    for (auto _ : state) {
        // One manager call takes all 160 samples, two codec frames, where the direct benchmark
        // calls the encoder twice for the same 20 ms.
        AcmEnc_Process(h, &x[f * 160], 160, out, &n, 0);
        benchmark::DoNotOptimize(out[0]);
        // Runs through the signal frame by frame and starts again after the last whole frame, so f
        // * 160 + 160 never passes the end.
        f = (f + 1) % (x.size() / 160);
    }
    AcmEnc_Delete(h);
}

void BM_G729Encode_Direct(benchmark::State &state)
{
    audio_metrics::Pcm x = Signal8k();
    bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
    uint8_t out[20];
    size_t f = 0;
    for (auto _ : state) {
        uint8_t len = 0;
        bcg729Encoder(enc, &x[f * 160], out, &len);
        bcg729Encoder(enc, &x[f * 160 + 80], out + 10, &len);
        benchmark::DoNotOptimize(out[0]);
        f = (f + 1) % (x.size() / 160);
    }
    closeBcg729EncoderChannel(enc);
}

// --- Opus at 48 kHz, 20 ms, 64 kbit/s ---

std::vector<std::vector<uint8_t>> OpusPackets()
{
    audio_metrics::Pcm x = Signal48k();
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
    std::vector<std::vector<uint8_t>> packets;
    for (size_t f = 0; (f + 1) * 960 <= x.size(); ++f) {
        std::vector<uint8_t> p(1500);
        // The buffer starts at the limit given to the encoder and is then cut to the returned
        // length, so size() is the packet length the decoders receive.
        p.resize(static_cast<size_t>(opus_encode(enc, &x[f * 960], 960, p.data(), 1500)));
        packets.push_back(p);
    }
    opus_encoder_destroy(enc);
    return packets;
}

void BM_OpusDecode_Manager(benchmark::State &state)
{
    ManagerDecode(state, DecPara(AUD_E_PROTOCOL_OPUS, 5, 960), OpusPackets());
}

void BM_OpusDecode_Direct(benchmark::State &state)
{
    auto packets = OpusPackets();
    OpusDecoder *dec = opus_decoder_create(48000, 1, nullptr);
    // The longest Opus packet at 48 kHz for one channel. The same number is passed to opus_decode
    // as the room available; a 20 ms packet fills 960 samples of it.
    std::vector<int16_t> out(5760);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            opus_decode(dec, packets[i].data(), static_cast<opus_int32>(packets[i].size()), out.data(), 5760, 0));
        benchmark::DoNotOptimize(out[0]);
        i = (i + 1) % packets.size();
    }
    opus_decoder_destroy(dec);
}

void BM_OpusEncode_Manager(benchmark::State &state)
{
    LoadCodecs();
    audio_metrics::Pcm x = Signal48k();
    AcmEncPara p;
    std::memset(&p, 0, sizeof(p));
    p.ulFrameLen = 960;
    p.pfMalloc = Alloc;
    p.pfFree = Release;
    p.stEncInfo.enProtocol = AUD_E_PROTOCOL_OPUS;
    p.stEncInfo.enSampleRate = 5;
    p.stEncInfo.enTrack = 1;
    // In kbit/s, while the direct benchmark passes 64000 bit/s to libopus; the two have to change
    // together for the ratio to compare equal work.
    p.stEncInfo.enBitrate = 64;
    int32_t err = 0;
    void *h = AcmEnc_Create(&p, &err);
    std::vector<uint8_t> out(ACM_CODEC_OPUS_MAX_PAYLOAD);
    uint32_t n = 0;
    size_t f = 0;
    for (auto _ : state) {
        AcmEnc_Process(h, &x[f * 960], 960, out.data(), &n, 0);
        benchmark::DoNotOptimize(out[0]);
        f = (f + 1) % (x.size() / 960);
    }
    AcmEnc_Delete(h);
}

void BM_OpusEncode_Direct(benchmark::State &state)
{
    audio_metrics::Pcm x = Signal48k();
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
    opus_int32 complexity = 0;
    // Nothing here sets a complexity, so this reads the library's default. It is taken from the
    // direct encoder, not from the manager's.
    opus_encoder_ctl(enc, OPUS_GET_COMPLEXITY(&complexity));
    state.counters["complexity"] = complexity;
    std::vector<uint8_t> out(ACM_CODEC_OPUS_MAX_PAYLOAD);
    size_t f = 0;
    for (auto _ : state) {
        // The manager's path copies the payload out once more: so does this one.
        std::vector<uint8_t> scratch(ACM_CODEC_OPUS_MAX_PAYLOAD);
        opus_int32 n = opus_encode(enc, &x[f * 960], 960, scratch.data(), static_cast<opus_int32>(scratch.size()));
        std::memcpy(out.data(), scratch.data(), static_cast<size_t>(n));
        benchmark::DoNotOptimize(out[0]);
        f = (f + 1) % (x.size() / 960);
    }
    opus_encoder_destroy(enc);
}

// --- Concealment ---

void *MakePlc()
{
    // Builds a concealment handle for 480-sample frames, 10 ms at 48 kHz, which the caller
    // deletes. The structure is zeroed before its size and settings are filled in.
    APLC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.size = sizeof(p);
    p.udwWorkingRate = 48000;
    p.uwFrameLen = 480;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_TYPE_COMMON;
    p.emAllocMemMode = APLC_MEM_AUTO;
    int32_t err = 0;
    return APLC_Create(&p, &err);
}

void BM_PlcGoodFrame_Aplc48k(benchmark::State &state)
{
    audio_metrics::Pcm x = Signal48k();
    void *h = MakePlc();
    int16_t out[480];
    uint16_t len = 0;
    size_t f = 0;
    for (auto _ : state) {
        // The 1 marks a received frame, so this loop never enters concealment and shows the cost
        // paid on each undisturbed frame.
        APLC_Apply(h, 1, &x[f * 480], 480, out, &len);
        benchmark::DoNotOptimize(out[0]);
        f = (f + 1) % (x.size() / 480);
    }
    APLC_Delete(h);
}

// Each iteration: one good frame (not timed) and the first lost frame after it (timed).
void BM_PlcFirstLoss_Aplc48k(benchmark::State &state)
{
    audio_metrics::Pcm x = Signal48k();
    void *h = MakePlc();
    int16_t out[480];
    uint16_t len = 0;
    size_t f = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The good frame ends the previous loss. Without it the second iteration would already
        // time a second lost frame in a row, which is a different case from the first.
        APLC_Apply(h, 1, &x[f * 480], 480, out, &len);
        f = (f + 1) % (x.size() / 480);
        state.ResumeTiming();
        // A lost frame has flag 0 and no input; the handle fills out from the history of earlier
        // good frames.
        APLC_Apply(h, 0, nullptr, 0, out, &len);
        benchmark::DoNotOptimize(out[0]);
    }
    APLC_Delete(h);
}

void BM_PlcFirstLoss_Spandsp8k(benchmark::State &state)
{
    audio_metrics::Pcm x = Signal8k();
    plc_state_t *plc = plc_init(nullptr);
    int16_t frame[80];
    size_t f = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // spandsp works on the frame in place: plc_rx may blend the start of a good frame after a
        // loss, and plc_fillin overwrites it. The copy keeps the tone itself unchanged for the
        // next round.
        std::memcpy(frame, &x[f * 80], sizeof(frame));
        plc_rx(plc, frame, 80);
        f = (f + 1) % (x.size() / 80);
        // Pausing and resuming has a cost of its own that can leak into short timings; both
        // first-loss benchmarks carry it in the same way.
        state.ResumeTiming();
        plc_fillin(plc, frame, 80);
        benchmark::DoNotOptimize(frame[0]);
    }
    plc_free(plc);
}

// The function names registered here are the keys main uses to pair the benchmarks, so renaming
// one means changing its row there.
BENCHMARK(BM_G722Decode48k_Manager);
BENCHMARK(BM_G722Decode_Direct);
BENCHMARK(BM_G729Decode_Manager);
BENCHMARK(BM_G729Decode_Direct);
BENCHMARK(BM_G729Encode_Manager);
BENCHMARK(BM_G729Encode_Direct);
BENCHMARK(BM_OpusDecode_Manager);
BENCHMARK(BM_OpusDecode_Direct);
BENCHMARK(BM_OpusEncode_Manager);
BENCHMARK(BM_OpusEncode_Direct);
BENCHMARK(BM_PlcGoodFrame_Aplc48k);
BENCHMARK(BM_PlcFirstLoss_Aplc48k);
BENCHMARK(BM_PlcFirstLoss_Spandsp8k);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    // The spandsp fill-in serves as denominator twice, for the first lost frame and for the good
    // frame, so the last row compares two different operations.
    vyra::bench::MedianRatios({
        {"BM_G722Decode48k_Manager", "BM_G722Decode_Direct",
         "G.722 decode, 20 ms: manager at 48 kbit/s with concealment / spandsp"},
        {"BM_G729Decode_Manager", "BM_G729Decode_Direct", "G.729A decode, 20 ms: manager / bcg729"},
        {"BM_G729Encode_Manager", "BM_G729Encode_Direct", "G.729A encode, 20 ms: manager / bcg729"},
        {"BM_OpusDecode_Manager", "BM_OpusDecode_Direct", "Opus decode, 20 ms: manager / libopus"},
        {"BM_OpusEncode_Manager", "BM_OpusEncode_Direct", "Opus encode, 20 ms: manager / libopus"},
        {"BM_PlcFirstLoss_Aplc48k", "BM_PlcFirstLoss_Spandsp8k", "first lost frame: 48 kHz / spandsp 8 kHz"},
        {"BM_PlcGoodFrame_Aplc48k", "BM_PlcFirstLoss_Spandsp8k", "good frame 48 kHz / spandsp fill-in 8 kHz"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
