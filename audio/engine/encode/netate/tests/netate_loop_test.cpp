// A sender and a receiver instance in a closed loop over loopback UDP, with the real Opus encoder
// and decoder behind the callbacks, in virtual time: the rate and RED depth follow the loss, and
// RED improves the received speech under the same loss.
#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "audio_metrics.h"
#include "netate_test_util.h"
#include "vyra_test_paths.h"

using namespace netate_test;

namespace {

constexpr int kRate = 48000;
// At 48000 Hz, 960 samples are 20 ms, the amount by which Step moves the virtual clock. The two
// must change together.
constexpr int kFrame = 960;
// The lag of 200 ms gives redundant copies in later packets time to fill a gap before its turn to
// be decoded.
constexpr int kPlayoutLag = 10; // packets between sending and playing out

// The Opus encoder and decoder are raw pointers owned by the struct and freed in its destructor.
// The unique_ptr members prevent copying, so neither can be freed twice.
struct Loop {
    std::unique_ptr<Memory> send = MakeInstance(Side::Send, 0);
    std::unique_ptr<Memory> recv = MakeInstance(Side::Recv, 1);
    OpusEncoder *enc = nullptr;
    OpusDecoder *dec = nullptr;
    Relay media;
    Relay back;
    bool useRed;
    // Zero differs from the configured rate, so the first Step sets the encoder's bit rate
    // explicitly.
    int32_t appliedRate = 0;
    uint16_t seq = 5000;
    uint32_t ts = 0;
    // Packets are stored by sequence number as the receiver releases them and taken out in playSeq
    // order, so release order does not matter. The start values of seq and playSeq must be equal.
    std::map<uint16_t, std::vector<uint8_t>> playout;
    uint16_t playSeq = 5000;
    int sent = 0;
    int feedbacks = 0;
    int setsAtLastFeedback = 0;
    int maxSetsPerFeedback = 0;
    int32_t minRateSeen = 1 << 30, maxRateSeen = 0;
    std::vector<int16_t> out;

    explicit Loop(bool red) : useRed(red)
    {
        int err = 0;
        enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
        dec = opus_decoder_create(kRate, 1, &err);
        SetOpus(0, kRate, 24000, kFrame);
        SetOpus(1, kRate, 24000, kFrame);
        JBX_NETATE_PARAMS p = Params(1, 24000, 7000, 120000, kFrame, kFrame);
        EXPECT_EQ(JBX_NetATE_SetParams(send->inst, &p), 0);
        JBX_NETATE_PARAMS r = Params(1, 64000, 7000, 120000, kFrame, kFrame);
        EXPECT_EQ(JBX_NetATE_SetParams(recv->inst, &r), 0);
        // The setup calls above may already have set the codec. Clearing the count last keeps them
        // out of the changes charged to the first feedback.
        g_setCount[0] = 0;
    }
    ~Loop()
    {
        opus_encoder_destroy(enc);
        opus_decoder_destroy(dec);
    }

    int32_t RedDepth()
    {
        int32_t d = 0, k = 0;
        JBX_NetATE_GetRedParams(send->inst, &d, &k);
        return k;
    }

    void Decode(const uint8_t *data, int len)
    {
        std::vector<int16_t> pcm(kFrame);
        // A null pointer with length 0 asks Opus to conceal one frame, which is how Step plays a
        // missing packet.
        int n = opus_decode(dec, data, len, pcm.data(), kFrame, 0);
        // A packet that does not decode to a full frame is replaced by concealment. 960 samples
        // are appended in either case, so the output stays aligned with the input frame by frame.
        if (n != kFrame) {
            n = opus_decode(dec, nullptr, 0, pcm.data(), kFrame, 0);
        }
        out.insert(out.end(), pcm.begin(), pcm.end());
    }

    void Step(const int16_t *pcm)
    {
        g_now += 20;
        // Only the bit rate of the controller reaches the encoder.
        if (g_codec[0].iBitRate != appliedRate) {
            appliedRate = g_codec[0].iBitRate;
            opus_encoder_ctl(enc, OPUS_SET_BITRATE(appliedRate));
        }
        minRateSeen = std::min(minRateSeen, appliedRate);
        maxRateSeen = std::max(maxRateSeen, appliedRate);
        std::vector<uint8_t> pkt = Rtp(seq, ts, 0x56781234u, 111, 0);
        // PackRTP rewrites the packet in place and needs room to grow. With a 12-byte header and
        // at most 1200 bytes of payload, 788 bytes remain for redundancy; len carries the real
        // size in and out.
        pkt.resize(2000);
        int n = opus_encode(enc, pcm, kFrame, pkt.data() + 12, 1200);
        // A failed ASSERT leaves Step but not the calling test, and seq, ts and sent then do not
        // advance for that frame.
        ASSERT_GT(n, 0);
        int32_t len = 12 + n;
        ASSERT_EQ(JBX_NetATE_Send_PackRTP(send->inst, pkt.data(), &len, useRed ? 1 : 0), 0);
        for (auto &d : media.Pass(pkt.data(), static_cast<size_t>(len))) {
            ASSERT_EQ(JBX_NetATE_Recv_PutRTP(recv->inst, d.data(), int32_t(d.size()), g_now, useRed ? 1 : 0, nullptr),
                      0);
        }
        uint8_t buf[2000];
        int32_t lf[2];
        // A packet counts as released only if the call returns 0 and lf[1] is 1. lf[0] is then its
        // full length, with the payload starting after the 12-byte RTP header.
        while (JBX_NetATE_Recv_GetRTP(recv->inst, buf, lf) == 0 && lf[1] == 1) {
            uint16_t s = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
            playout[s] = std::vector<uint8_t>(buf + 12, buf + lf[0]);
        }
        uint8_t app[2000];
        int32_t alen = 0;
        while (JBX_NetATE_Recv_GetRTCP(recv->inst, app, &alen, nullptr) == 0) {
            for (auto &d : back.Pass(app, static_cast<size_t>(alen))) {
                int32_t handled = 0;
                JBX_NetATE_Recv_PutRTCP(send->inst, d.data(), int32_t(d.size()), &handled);
                if (d[8] == 'S') {
                    ++feedbacks;
                    // This must follow PutRTCP, so that a codec change triggered by this feedback
                    // is counted with it. The difference covers the time since the previous 'S'
                    // block.
                    maxSetsPerFeedback = std::max(maxSetsPerFeedback, g_setCount[0] - setsAtLastFeedback);
                    setsAtLastFeedback = g_setCount[0];
                }
            }
        }
        ++seq;
        ts += kFrame;
        ++sent;
        // Decoding starts when the eleventh packet has been sent, so 5000 is played as 5010 goes
        // out. The last ten packets of a run are not played, which leaves the output ten frames
        // shorter than the input.
        if (sent > kPlayoutLag) {
            auto it = playout.find(playSeq);
            if (it != playout.end()) {
                Decode(it->second.data(), int(it->second.size()));
                playout.erase(it);
            } else {
                Decode(nullptr, 0);
            }
            // The slot moves on whether or not its packet came, so a loss costs one concealed
            // frame and no shift in time.
            ++playSeq;
        }
    }
};

std::vector<int16_t> Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) {
        // The peak is 6000 + 2000 = 8000, well within 16 bits, and the fixed seed repeats the same
        // signal on each run.
        x[i] = static_cast<int16_t>(6000.0 * std::sin(2 * M_PI * 440.0 * i / kRate) +
                                    std::uniform_int_distribution<int>(-2000, 2000)(rng));
    }
    return x;
}

TEST(NetAteLoop, RateFallsAndRedRisesUnderLossThenBothRecover)
{
    Loop loop(true);
    // One second is looped as input. It holds 440 full periods of the tone, so the sine runs on
    // without a jump at the wrap.
    auto sig = Noise(kFrame * 50, 3);
    size_t at = 0;
    auto frame = [&]() {
        const int16_t *p = sig.data() + at;
        at = (at + kFrame) % sig.size();
        return p;
    };
    // Ten loss-free seconds must leave the rate at 24000 and the depth at 0; otherwise the later
    // reaction would have no clear starting point.
    for (int i = 0; i < 10 * 50; ++i) {
        loop.Step(frame());
    }
    EXPECT_EQ(loop.appliedRate, 24000);
    EXPECT_EQ(loop.RedDepth(), 0);
    uint32_t lossStart = loop.media.Count();
    auto bern = Bernoulli(42, 0.10);
    bool lossOn = true;
    // The lambda captures by reference, so clearing lossOn later ends the loss without a new plan.
    // The relay counts packets from the start, and lossStart keeps the drops out of the first
    // phase.
    loop.media.SetPlan([&](uint32_t i) { return lossOn && i >= lossStart && bern(i); });
    int fbAtLoss = loop.feedbacks;
    int reactedAfter = -1;
    for (int i = 0; i < 60 * 50; ++i) {
        loop.Step(frame());
        // Both effects have to be present in the same step. The first such moment is recorded in
        // feedback periods since the loss began, and -1 afterwards means it never came.
        if (reactedAfter < 0 && loop.appliedRate < 24000 && loop.RedDepth() >= 1) {
            reactedAfter = loop.feedbacks - fbAtLoss;
        }
    }
    std::printf("reaction after %d feedback periods; rate %d, RED depth %d\n", reactedAfter, loop.appliedRate,
                loop.RedDepth());
    ASSERT_GE(reactedAfter, 0);
    EXPECT_LE(reactedAfter, 10);
    lossOn = false;
    int recoveredAfter = -1;
    for (int i = 0; i < 60 * 50; ++i) {
        loop.Step(frame());
        if (recoveredAfter < 0 && loop.appliedRate == 24000 && loop.RedDepth() == 0) {
            // Fifty steps are one second, so i = 120 is reported as 2. The first full recovery is
            // noted, and a later dip would not change it.
            recoveredAfter = i / 50;
        }
    }
    std::printf("recovered after %d s; rate range [%d, %d], at most %d codec change(s) per feedback\n",
                recoveredAfter, loop.minRateSeen, loop.maxRateSeen, loop.maxSetsPerFeedback);
    EXPECT_GE(recoveredAfter, 0) << "rate " << loop.appliedRate << " depth " << loop.RedDepth();
    EXPECT_GE(loop.minRateSeen, 7000);
    EXPECT_LE(loop.maxRateSeen, 120000);
    EXPECT_LE(loop.maxSetsPerFeedback, 1);
}

TEST(NetAteLoop, RedImprovesSpeechUnderTheSameLoss)
{
    audio_metrics::Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    // This also protects the loop below, which would never end if the speech were empty.
    ASSERT_GT(speech.size(), size_t(kRate));
    std::vector<int16_t> ref;
    while (ref.size() < size_t(kRate) * 20) {
        ref.insert(ref.end(), speech.begin(), speech.end());
    }
    // Cutting to whole frames lets the Step loop consume the reference completely.
    ref.resize(ref.size() / kFrame * kFrame);
    double snr[2] = {0, 0};
    for (int red = 0; red < 2; ++red) {
        Loop loop(red == 1);
        // Both runs use the same seed, so they lose the same packet positions and differ in the
        // use of RED alone.
        loop.media.SetPlan(Bernoulli(1234, 0.10));
        for (size_t at = 0; at + kFrame <= ref.size(); at += kFrame) {
            loop.Step(ref.data() + at);
        }
        // Played out from the first packet on, the output trails the input by the codec's
        // look-ahead only.
        audio_metrics::Pcm out(loop.out.begin(), loop.out.end());
        int32_t look = 0;
        opus_encoder_ctl(loop.enc, OPUS_GET_LOOKAHEAD(&look));
        snr[red] = audio_metrics::SegmentalSnr(ref, out, kRate, static_cast<size_t>(look));
    }
    std::printf("segmental SNR under 10 %% loss: RED off %.2f dB, RED on %.2f dB\n", snr[0], snr[1]);
    // Measured 3.48 and 4.82 dB on the first run; the margin is a third of that gap.
    EXPECT_GT(snr[1], snr[0] + 0.45);
}

} // namespace
