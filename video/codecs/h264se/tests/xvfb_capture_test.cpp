// From a real screen: a private Xvfb at 1920 x 1080 whose picture changes
// while the screen capture node of the capture graph takes it at 30 frames/s; each captured
// picture is copied, as the engine does, into a picture of its own and encoded by the plug-in at
// 4 Mbit/s; libavcodec decodes the stream, compared with the pictures the plug-in received.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "h264se_av.h"
#include "h264se_harness.h"
#include "xvfb_capture.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080, kFps = 30, kPictures = 90, kPool = 40;

TEST(XvfbCapture, CapturedScreenEncodesAndDecodesToWhatThePlugInReceived)
{
    EngineSide::Get().Reset();
    H264SeSeamSetLibrary(nullptr);
    CodecClockSeamSet(nullptr); // the capture runs on real time; so does the plug-in here
    VyraVideoEncAdaptInfo enc = MakeEncoderRecord(8, kW, kH, kFps, 4000, 0);
    enc.encParam.profile = 77;
    H264SwEncoder *encoder = StartEncoder(enc);
    ASSERT_NE(encoder, nullptr);

    // The engine's side: a pool of pictures of its own, each reused once the plug-in gave it back.
    std::vector<std::unique_ptr<TestPicture>> pool;
    std::map<TestPicture *, size_t> uses;
    for (uint32_t i = 0; i < kPool; ++i) {
        pool.emplace_back(new TestPicture(kW, kH));
    }
    // What the plug-in received and kept for encoding, in its order, with the picture it came in.
    struct Kept {
        const tagVyraVideoCodecImgInfo *from;
        std::vector<uint8_t> bytes;
    };
    std::vector<Kept> kept;
    std::atomic<uint32_t> fed{0};
    auto onPicture = [&](OsvGraphicBuffer &buffer) {
        OsvGraphicBufferInfo info{};
        OsvGraphicBufferAddr src{};
        buffer.GetImageInfo(info);
        buffer.GetImageAddr(src);
        if (info.width != kW || info.height != kH) {
            return true;
        }
        TestPicture *pic = nullptr;
        {
            std::lock_guard<std::mutex> lock(EngineSide::Get().mutex);
            const auto &back = EngineSide::Get().released;
            for (auto &p : pool) {
                if (static_cast<size_t>(std::count(back.begin(), back.end(), &p->info)) == uses[p.get()]) {
                    pic = p.get();
                    break;
                }
            }
        }
        if (pic == nullptr) {
            return true; // all waiting in the plug-in: this capture is skipped
        }
        OsvGraphicBufferAddr dst{};
        OsvGraphicBufferInfo di{};
        pic->frame.GetImageAddr(dst);
        pic->frame.GetImageInfo(di);
        std::vector<uint8_t> packed;
        for (int p = 0; p < 3; ++p) {
            uint32_t pw = p == 0 ? kW : kW / 2, ph = p == 0 ? kH : kH / 2;
            for (uint32_t y = 0; y < ph; ++y) {
                const uint8_t *row = src.addr[p] + static_cast<size_t>(y) * info.stride[p];
                std::memcpy(dst.addr[p] + static_cast<size_t>(y) * di.stride[p], row, pw);
                packed.insert(packed.end(), row, row + pw);
            }
        }
        // What the plug-in gives back on this thread while it takes the picture was refused there:
        // the picture itself when the frame rate's decimation drops it, or the oldest waiting one
        // when the encoder runs behind and the queue is full (how many depends on the lag).
        size_t before = 0;
        {
            std::lock_guard<std::mutex> lock(EngineSide::Get().mutex);
            before = EngineSide::Get().released.size();
        }
        EXPECT_EQ(VyraVideoEncOneImage(&enc, &pic->info), 0);
        ++uses[pic];
        std::vector<const tagVyraVideoCodecImgInfo *> refused;
        {
            std::lock_guard<std::mutex> lock(EngineSide::Get().mutex);
            const EngineSide &s = EngineSide::Get();
            for (size_t i = before; i < s.released.size(); ++i) {
                if (s.releaseThreads[i] == std::this_thread::get_id()) {
                    refused.push_back(s.released[i]);
                }
            }
        }
        for (const tagVyraVideoCodecImgInfo *img : refused) {
            if (img == &pic->info) {
                continue;
            }
            auto waiting = std::find_if(kept.rbegin(), kept.rend(), [&](const Kept &k) { return k.from == img; });
            EXPECT_NE(waiting, kept.rend()) << "a picture the plug-in never kept came back";
            if (waiting != kept.rend()) {
                kept.erase(std::next(waiting).base());
            }
        }
        if (std::find(refused.begin(), refused.end(), &pic->info) == refused.end()) {
            kept.push_back({&pic->info, std::move(packed)});
        }
        return ++fed < kPictures;
    };
    ASSERT_TRUE(CaptureChangingScreen(kW, kH, kFps, onPicture, [&] { return fed >= kPictures; }));
    ASSERT_EQ(fed.load(), kPictures);
    // On a busy machine the encoder runs behind the capture: wait until all but the five pictures
    // the smoothing holds back are encoded (each is given back after its delivery), or the delete
    // would drop more than those five.
    ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() >= kPictures - 5; }));
    ASSERT_EQ(VyraVideoDeleteEncoder(&enc), 0);

    std::vector<std::vector<uint8_t>> units;
    for (const auto &u : EngineSide::Get().Units()) {
        units.push_back(u.bytes);
    }
    ASSERT_EQ(units.size() + 5, kept.size()); // the last five stayed in the smoothing queue
    double sum = 0;
    size_t decoded = DecodeEach(units, kW, kH, [&](size_t i, const std::vector<uint8_t> &pic) {
        sum += Psnr(pic, kept[i].bytes);
    });
    ASSERT_EQ(decoded, units.size());
    size_t bytes = 0;
    for (const auto &u : units) {
        bytes += u.size();
    }
    double psnr = sum / static_cast<double>(decoded);
    printf("Xvfb 1920x1080 captured at 30 frames/s: %zu pictures coded, mean PSNR %.2f dB, %.0f kbit/s\n", decoded,
           psnr, static_cast<double>(bytes) * 8.0 / 1000.0 / (static_cast<double>(decoded) / kFps));
    EXPECT_GE(psnr, 35.0);
}

} // namespace
