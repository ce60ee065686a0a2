// The software encoder plug-in and this decoder plug-in, both opened by name and driven through
// their exports as the engine drives them: every access unit the encoder hands out goes into the
// decoder as one chunk, and every picture that comes out equals libavcodec's decode of the same
// access units.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "h264sd_harness.h"
#include "osv_graphic_buffer.h"
#include "vyra_test_paths.h"

namespace {

// What the encoder hands the engine.
struct EncoderSide {
    static EncoderSide &Get()
    {
        static EncoderSide s;
        return s;
    }
    static int Release(int, tagVyraVideoCodecImgInfo *)
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        ++Get().released;
        Get().cond.notify_all();
        return 0;
    }
    static int Output(int, VyraVideoCodecEncStreamInfo *info, int)
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        Get().units.emplace_back(info->pStmBuffer, info->pStmBuffer + info->stmBuffSize);
        Get().cond.notify_all();
        return 0;
    }
    static uint32_t Clock() { return 0; }
    std::mutex mutex;
    std::condition_variable cond;
    size_t released = 0;
    std::vector<std::vector<uint8_t>> units;
};

// A moving picture with detail, so that P pictures carry real residuals and motion.
void Draw(OsvGraphicBuffer &frame, uint32_t n)
{
    OsvGraphicBufferAddr a{};
    OsvGraphicBufferInfo info{};
    frame.GetImageAddr(a);
    frame.GetImageInfo(info);
    for (uint32_t y = 0; y < info.height; ++y) {
        for (uint32_t x = 0; x < info.width; ++x) {
            uint32_t dx = x - (40 + 3 * n), dy = y - info.height / 2;
            uint8_t v = static_cast<uint8_t>((x * 3 + y * 2 + n * 5) & 0xFF);
            if (dx * dx + dy * dy < 40u * 40u) {
                v = static_cast<uint8_t>(200 - (x ^ y) % 32);
            }
            a.addr[0][static_cast<size_t>(y) * info.stride[0] + x] = v;
        }
    }
    for (int p = 1; p < 3; ++p) {
        for (uint32_t y = 0; y < info.height / 2; ++y) {
            for (uint32_t x = 0; x < info.width / 2; ++x) {
                a.addr[p][static_cast<size_t>(y) * info.stride[p] + x] =
                    static_cast<uint8_t>(128 + (p == 1 ? 1 : -1) * static_cast<int>((x + y + n) % 30) - 15);
            }
        }
    }
}

template <typename F>
F Sym(void *lib, const char *name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(H264sdWithEncoderPlugin, EveryPictureOfTheEncoderPluginsStreamMatchesLibavcodec)
{
    constexpr uint32_t kW = 640, kH = 360, kPictures = 40;
    void *encLib = dlopen(H264SE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(encLib, nullptr) << dlerror();
    auto create = Sym<VyraVideoEncFunc>(encLib, "VyraVideoCreateEncoder");
    auto update = Sym<VyraVideoEncFunc>(encLib, "VyraVideoUpdateEncParam");
    auto encode = Sym<VyraVideoEncOneImageFunc>(encLib, "VyraVideoEncOneImage");
    auto remove = Sym<VyraVideoEncFunc>(encLib, "VyraVideoDeleteEncoder");
    ASSERT_TRUE(create && update && encode && remove);

    VyraVideoEncAdaptInfo enc;
    std::memset(&enc, 0, sizeof(enc));
    VyraVideoCodecEncParam &p = enc.encParam;
    p.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    p.channel = 3;
    p.encCallback.inputRelease = &EncoderSide::Release;
    p.encCallback.encDataOutProcess = &EncoderSide::Output;
    p.encCallback.getClockTime = &EncoderSide::Clock;
    p.width = kW;
    p.height = kH;
    p.widthAgain = kW;
    p.rcType = 1;
    p.frameRate = 30;
    // A rate that leaves the content mode's rate control room: at 1500 kbit/s it skipped all but
    // three of the 40 pictures in about a third of the runs (its choices differ from run to run).
    p.bitRate = 8000;
    p.maxBitRate = 8000;
    p.qp[1] = 51;
    p.qp[2] = 10;
    p.qp[3] = 48;
    p.profile = 100;
    p.streamKind = 1; // content: every picture taken is encoded at once
    p.streamKindCopy = 1;
    ASSERT_EQ(create(&enc), 0);
    p.runFlag = 1;
    ASSERT_EQ(update(&enc), 0);
    std::vector<std::unique_ptr<OsvGraphicBuffer>> frames;
    std::vector<tagVyraVideoCodecImgInfo> images(kPictures);
    // The plug-in drops pictures that arrive faster than the stream's frame rate, measured on the
    // real clock (the plug-in's clock is its own, inside the library opened here): they are offered
    // no faster than the rate, or a fast build's encoder, done with each picture at once, would
    // see most of them dropped. Later is harmless: a slow machine only offers them at a lower rate.
    const auto interval = std::chrono::milliseconds(1000 / 30 + 1);
    auto offered = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kPictures; ++n) {
        if (n > 0) {
            std::this_thread::sleep_until(offered + interval);
            offered = std::chrono::steady_clock::now();
        }
        frames.emplace_back(new OsvGraphicBuffer(kW, kH, (kH + 15u) & ~15u, VLINK_FORMAT_I420, false, true));
        Draw(*frames.back(), n);
        std::memset(&images[n], 0, sizeof(images[n]));
        images[n].videoFrame = frames.back().get();
        images[n].width = static_cast<uint16_t>(kW);
        images[n].height = static_cast<uint16_t>(kH);
        // The encoder's thread starts on its looper after the start: until it runs, a picture is
        // refused and stays the caller's, so the first one is offered again until it is taken.
        int rc = encode(&enc, &images[n]);
        for (int tries = 0; n == 0 && rc == -1 && tries < 30000; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rc = encode(&enc, &images[n]);
        }
        ASSERT_EQ(rc, 0);
        std::unique_lock<std::mutex> lock(EncoderSide::Get().mutex);
        ASSERT_TRUE(EncoderSide::Get().cond.wait_for(lock, std::chrono::seconds(30),
                                                     [&] { return EncoderSide::Get().released > n; }));
    }
    ASSERT_EQ(remove(&enc), 0);
    std::vector<std::vector<uint8_t>> units = EncoderSide::Get().units;
    // Content mode skips pictures as its rate and timing decide; what it sends is what counts.
    ASSERT_GE(units.size(), 4u);
    dlclose(encLib);

    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
    for (const auto &u : units) {
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), u.begin(), u.end());
    }
    std::vector<h264d_test::OraclePicture> oracle;
    ASSERT_TRUE(h264d_test::OracleDecode(bytes, offsets, &oracle));
    ASSERT_EQ(oracle.size(), units.size());

    void *decLib = dlopen(H264SD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(decLib, nullptr) << dlerror();
    auto createDec = Sym<VyraVideoDecFunc>(decLib, "VyraVideoCreateDecoder");
    auto decode = Sym<VyraVideoDecOneStreamFunc>(decLib, "VyraVideoDecOneStream");
    auto deleteDec = Sym<VyraVideoDecFunc>(decLib, "VyraVideoDeleteDecoder");
    static VyraVideoRelaseDecBufferFunc giveBack = nullptr;
    giveBack = Sym<VyraVideoRelaseDecBufferFunc>(decLib, "VyraVideoRelaseDecBuffer");
    ASSERT_TRUE(createDec && decode && deleteDec && giveBack);
    Engine::Get().Start([](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return static_cast<int>(giveBack(img)); });
    VyraVideoDecAdaptInfo dec;
    std::memset(&dec, 0, sizeof(dec));
    dec.decParam = MakeDecParam(21, VYRA_VIDEO_CODEC_TYPE_H264_SW, kW, kH);
    ASSERT_EQ(createDec(&dec), 0);
    EXPECT_NE(dec.decHandle, nullptr);
    for (size_t i = 0; i < units.size(); ++i) {
        // Each chunk goes in once the pictures before it are out, as a stream that the decoder
        // keeps up with arrives (a slow machine must not turn into lost units).
        EXPECT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() >= i; }));
        int rc = decode(&dec, units[i].data(), static_cast<int>(units[i].size()));
        EXPECT_EQ(rc, 0) << "access unit " << i;
        if (rc != 0) {
            break;
        }
    }
    EXPECT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() >= oracle.size(); }));
    EXPECT_EQ(deleteDec(&dec), 0);
    Engine::Get().Stop();
    dlclose(decLib);
    std::vector<SeenPicture> seen = Engine::Get().pictures;
    ASSERT_EQ(seen.size(), oracle.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].width, kW);
        EXPECT_EQ(seen[i].height, kH);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(seen[i].md5[plane], oracle[i].md5[plane]) << "picture " << i << " plane " << plane;
        }
    }
    EXPECT_EQ(Engine::Get().Requests(), 0) << "a clean stream asks for nothing";
}

} // namespace
