// The encode data path of one Opus 48 kHz site per 8 ms frame (channel check, level, buffering,
// encode through the codec manager, RTP header and the hand-over to the switch task) against the
// bare opus_encode of the same PCM at the same packet cadence (goal: under 10 % over the codec).
// Ratios are medians over rounds of the same run.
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
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "audm_codec_blocks.h"
#include "vyra_bench_median.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"

namespace {

// Times the encode task's data entry with 8 ms frames next to opus_encode behind a minimal sample
// buffer. Setup starts the message layer, a receiving task, the codec library and site 1 once per
// process, and the site then stays up. Both loops step through the same two-tone signal by one
// frame per iteration, so their times can be divided directly.
constexpr uint32_t kFrame = 384; // 8 ms at 48 kHz
constexpr uint32_t kPacket = 960;

std::vector<int16_t> Pcm()
{
    // Two seconds are 96000 samples, exactly 250 frames of 384, so the wrap leaves no remainder.
    // Both tones complete whole cycles in that time, and their peak sum of 10000 fits int16_t.
    std::vector<int16_t> x(48000 * 2);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * 440.0 * i / 48000.0) +
                                    2000.0 * std::sin(2 * M_PI * 3100.0 * i / 48000.0));
    }
    return x;
}

int Drain(TagMsgBlock *) { return 0; }

void Setup()
{
    static bool done = [] {
        AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
        if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
            std::abort();
        }
        // Static, so the task outlives this lambda and is there while the frames are timed.
        static vyra::test::BusTask swh("AUDSWH", 4096, Drain);
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
        dir = dir.substr(0, dir.rfind('/')) + "/../lib/";
        if (AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_opus.so") != 0) {
            std::abort();
        }
        AudEncInit();
        AudsCodecStreamInfo info = {AUDS_CODEC_ENC_PORT_BASE + 1u, 1u};
        (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 1u);
        AudmAddEncoderMsg m = {};
        m.siteIndex = 1;
        m.payloadType = 96;
        m.encProtocol = 17;
        m.sampleRateIdx = 5;
        m.channels = 1;
        m.bitRate = 64;
        AudSerMsg msg = {};
        msg.uwMsgID = AUD_MSG_ADD_ENCODER;
        // The message holds only the address of m, which is enough because the control call runs
        // here while m is still in scope.
        msg.sdwParam1 = reinterpret_cast<intptr_t>(&m);
        msg.sdwParam2 = sizeof(m);
        (void)AudEncProCtrlMsg(&msg);
        (void)AudsSetEncodeStreamStart(AUDS_CODEC_ENC_PORT_BASE + 1u, 1u);
        // The results of the add and start calls are dropped, so this check is what stops the run
        // when the site was not made.
        if (AudEncGetSiteInfo(1)->InUse == 0u) {
            std::abort();
        }
        return true;
    }();
    (void)done;
}

void BM_EncSite_Opus48k(benchmark::State &state)
{
    Setup();
    const std::vector<int16_t> x = Pcm();
    std::vector<int16_t> frame(kFrame);
    size_t at = 0;
    for (auto _ : state) {
        if (at + kFrame > x.size()) {
            at = 0;
        }
        // Works on a writable copy, so x stays the same for each pass. The bare loop copies a
        // frame as well, which keeps that cost on both sides.
        std::memcpy(frame.data(), &x[at], kFrame * sizeof(int16_t));
        at += kFrame;
        AudEncDataInfo info = {1u, kFrame, 8u, 1u, 5u, frame.data()};
        AudEncProEncData(&info);
    }
    state.counters["packets"] = static_cast<double>(AudEncGetSiteInfo(1)->SndRtpSucTimes);
}

void BM_OpusEncode_Bare(benchmark::State &state)
{
    const std::vector<int16_t> x = Pcm();
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
    // Keep in step with the site's bitRate of 64, or the two rows encode different amounts of
    // data.
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
    std::vector<int16_t> buf(kPacket * 2);
    size_t fill = 0, at = 0;
    uint8_t out[1500];
    for (auto _ : state) {
        if (at + kFrame > x.size()) {
            at = 0;
        }
        std::memcpy(&buf[fill], &x[at], kFrame * sizeof(int16_t));
        at += kFrame;
        fill += kFrame;
        // fill goes 384, 768, 1152 (encode, 192 left), 576, 960 (encode, 0 left): two packets per
        // five frames. Before a copy fill is below 960, so it never passes 1343 of the 1920
        // samples, and one encode per iteration is enough.
        if (fill >= kPacket) {
            benchmark::DoNotOptimize(opus_encode(enc, buf.data(), kPacket, out, sizeof(out)));
            std::memmove(buf.data(), &buf[kPacket], (fill - kPacket) * sizeof(int16_t));
            fill -= kPacket;
        }
    }
    opus_encoder_destroy(enc);
}

BENCHMARK(BM_EncSite_Opus48k);
BENCHMARK(BM_OpusEncode_Bare);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_EncSite_Opus48k", "BM_OpusEncode_Bare", "Opus 48 kHz site per 8 ms frame / bare opus_encode"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
