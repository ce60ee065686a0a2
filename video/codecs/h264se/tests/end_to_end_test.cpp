// Screen content at 1080p30 with drawn frames, 4 Mbit/s, then the rate
// changed through the engine's update call to 1 and to 2.5 Mbit/s, ten seconds each. Prints the
// mean PSNR (ffmpeg's psnr filter over sampled pictures), the rate of each window and the
// encoder-side latency of the main stream's smoothing.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "h264se_av.h"
#include "h264se_harness.h"
#include "h264se_screen.h"

namespace {

constexpr uint32_t kE2eFps = 30;
constexpr uint32_t kWindowPictures = 10 * kE2eFps;
constexpr uint32_t kSampleEvery = 30;

void AppendPlanes(OsvGraphicBuffer &frame, std::ofstream &out)
{
    OsvGraphicBufferAddr a;
    OsvGraphicBufferInfo info;
    frame.GetImageAddr(a);
    frame.GetImageInfo(info);
    for (int p = 0; p < 3; ++p) {
        uint32_t pw = p == 0 ? kE2eW : kE2eW / 2, ph = p == 0 ? kE2eH : kE2eH / 2;
        for (uint32_t row = 0; row < ph; ++row) {
            out.write(reinterpret_cast<const char *>(a.addr[p] + static_cast<size_t>(row) * info.stride[p]), pw);
        }
    }
}

// ffmpeg's psnr filter over two raw I420 files: the "average" of each picture (Y, U and V
// together) in order; empty when ffmpeg did not run.
std::vector<double> FfmpegPsnr(const std::string &decoded, const std::string &reference, const std::string &stats)
{
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i " +
                      decoded + " -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i " + reference +
                      " -lavfi psnr=stats_file=" + stats + " -f null - 2>&1";
    std::vector<double> values;
    if (system(cmd.c_str()) != 0) {
        return values;
    }
    std::ifstream in(stats);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("psnr_avg:");
        if (at != std::string::npos) {
            values.push_back(line.compare(at + 9, 3, "inf") == 0 ? 100.0 : atof(line.c_str() + at + 9));
        }
    }
    return values;
}

TEST(EndToEnd, ScreenContentAt1080p30WithRateChanges)
{
    EngineSide::Get().Reset();
    H264SeSeamSetLibrary(nullptr);
    HandClock::Get().Install();
    Page page;
    VyraVideoEncAdaptInfo enc = MakeEncoderRecord(6, kE2eW, kE2eH, kE2eFps, 4000, 0);
    enc.encParam.profile = 77;
    H264SwEncoder *encoder = StartEncoder(enc);
    ASSERT_NE(encoder, nullptr);

    const uint32_t rates[3] = {4000, 1000, 2500};
    // Pictures are reused once the plug-in gave them back; a ring deep enough for the queue.
    std::vector<std::unique_ptr<TestPicture>> ring;
    for (int i = 0; i < 8; ++i) {
        ring.emplace_back(new TestPicture(kE2eW, kE2eH));
    }
    std::map<uint64_t, uint32_t> arrivalMsOfKept; // arrival clock of each kept picture -> its number
    std::vector<uint32_t> kept;
    std::vector<uint64_t> keptArrivalMs;
    std::string dir = "/tmp/h264se_e2e_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    std::ofstream reference(dir + "/reference.yuv", std::ios::binary);
    std::map<uint32_t, bool> sampled;
    for (uint32_t n = 0; n < 3 * kWindowPictures; ++n) {
        if (n % kWindowPictures == 0 && n != 0) {
            enc.encParam.bitRate = rates[n / kWindowPictures];
            enc.encParam.maxBitRate = enc.encParam.bitRate;
            ASSERT_EQ(VyraVideoUpdateEncParam(&enc), 0);
        }
        TestPicture &pic = *ring[n % ring.size()];
        // The picture must be back from the plug-in before it is drawn again.
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) {
            return n < ring.size() || std::count(s.released.begin(), s.released.end(), &pic.info) ==
                                          static_cast<long>(n / ring.size());
        }));
        Draw(page, pic.frame, n);
        HandClock::Get().Advance(1000000000ull / kE2eFps);
        uint32_t dropsBefore = encoder->DecimationDrops();
        ASSERT_EQ(VyraVideoEncOneImage(&enc, &pic.info), 0);
        if (encoder->DecimationDrops() == dropsBefore) {
            kept.push_back(n);
            uint64_t ms = HandClock::Get().ns.load() / 1000000u + 1700000000000ull;
            keptArrivalMs.push_back(ms);
            arrivalMsOfKept[ms] = static_cast<uint32_t>(kept.size() - 1);
        }
        if (n % kSampleEvery == 0) {
            AppendPlanes(pic.frame, reference);
            sampled[n] = true;
        }
        // Each picture past the fifth kept one sends out the oldest waiting: wait until it is out
        // (its release follows its delivery), so its time stamp is this picture's arrival.
        size_t expectBack = (n + 1) - kept.size() + (kept.size() > 5 ? kept.size() - 5 : 0);
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() >= expectBack; }));
    }
    reference.close();
    ASSERT_EQ(VyraVideoDeleteEncoder(&enc), 0);
    auto units = EngineSide::Get().Units();
    ASSERT_FALSE(units.empty());

    // Rate per window, by the arrival time of the picture each unit carries.
    const size_t lag = 5;
    uint64_t windowBytes[3] = {0, 0, 0};
    uint32_t windowUnits[3] = {0, 0, 0};
    double latencySum = 0;
    std::vector<uint32_t> unitPicture;
    for (const auto &u : units) {
        auto at = arrivalMsOfKept.find(u.stamp);
        ASSERT_NE(at, arrivalMsOfKept.end());
        ASSERT_GE(at->second, lag);
        uint32_t k = at->second - static_cast<uint32_t>(lag);
        uint32_t picture = kept[k];
        unitPicture.push_back(picture);
        windowBytes[picture / kWindowPictures] += u.bytes.size();
        ++windowUnits[picture / kWindowPictures];
        latencySum += static_cast<double>(u.stamp - keptArrivalMs[k]);
    }
    // Decode everything; keep the sampled pictures for ffmpeg.
    std::ofstream decoded(dir + "/decoded.yuv", std::ios::binary);
    size_t written = 0;
    std::vector<std::vector<uint8_t>> streams;
    for (const auto &u : units) {
        streams.push_back(u.bytes);
    }
    size_t got = DecodeEach(streams, kE2eW, kE2eH, [&](size_t i, const std::vector<uint8_t> &picture) {
        if (sampled.count(unitPicture[i]) != 0) {
            decoded.write(reinterpret_cast<const char *>(picture.data()), static_cast<std::streamsize>(picture.size()));
            ++written;
        }
    });
    decoded.close();
    ASSERT_EQ(got, units.size());
    // The last pictures of the run stayed in the smoothing queue: only the sampled ones coded count.
    ASSERT_EQ(system(("head -c " + std::to_string(written * kE2eW * kE2eH * 3 / 2) + " " + dir + "/reference.yuv > " + dir +
                      "/reference_coded.yuv")
                         .c_str()),
              0);
    std::vector<double> psnrs = FfmpegPsnr(dir + "/decoded.yuv", dir + "/reference_coded.yuv", dir + "/psnr.log");
    (void)system(("rm -rf " + dir).c_str());
    ASSERT_EQ(psnrs.size(), written);

    // Sampled pictures 0, 30, 60, ...: ten per window.
    double windowPsnr[3] = {0, 0, 0};
    int windowSamples[3] = {0, 0, 0};
    for (size_t i = 0; i < psnrs.size(); ++i) {
        size_t w = i * kSampleEvery / kWindowPictures;
        windowPsnr[w] += psnrs[i];
        ++windowSamples[w];
    }
    for (int w = 0; w < 3; ++w) {
        double kbps = static_cast<double>(windowBytes[w]) * 8.0 / 1000.0 / 10.0;
        double psnr = windowSamples[w] != 0 ? windowPsnr[w] / windowSamples[w] : 0.0;
        printf("window %d: configured %u kbit/s, achieved %.0f kbit/s (%+.1f %%), %u pictures, mean PSNR %.2f dB "
               "(ffmpeg psnr, %d sampled pictures)\n",
               w, rates[w], kbps, (kbps / rates[w] - 1.0) * 100.0, windowUnits[w], psnr, windowSamples[w]);
        EXPECT_LE(kbps, rates[w] * 1.10) << "window " << w;
        // The rate is used, unless the pictures already sit at the record's finest step (QP 10):
        // a screen coded that finely (45 dB and more) has nothing left to spend bits on.
        if (psnr < 45.0) {
            EXPECT_GE(kbps, rates[w] * 0.90) << "window " << w;
        }
        // The stream is deterministic (one thread, the plug-in's clock): 40 dB at 4 Mbit/s.
        EXPECT_GE(psnr, w == 0 ? 40.0 : 25.0) << "window " << w;
    }
    printf("smoothing latency (arrival to delivery, plug-in clock): %.1f ms\n", latencySum / units.size());
    CodecClockSeamSet(nullptr);
}

} // namespace
