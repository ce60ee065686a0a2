// What the plug-in's tests share: an engine side (release and output callbacks that count and
// keep what they get), test pictures, and a clock the test moves by hand.
#ifndef H264SE_HARNESS_H
#define H264SE_HARNESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "codec_clock.h"
#include "h264_sw_encoder.h"
#include "vyra_test_paths.h"
#include "vyra_video_codec_plugin.h"

struct DeliveredUnit {
    std::vector<uint8_t> bytes;
    uint32_t frameType;
    uint32_t layer;
    uint32_t deviceId;
    uint64_t stamp; // ms
};

// The engine's side of one test: every callback of the plug-in lands here.
class EngineSide {
public:
    static EngineSide &Get()
    {
        static EngineSide side;
        return side;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.clear();
        units.clear();
        releaseThreads.clear();
    }
    static int Release(int, tagVyraVideoCodecImgInfo *img)
    {
        EngineSide &s = Get();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.released.push_back(img);
        s.releaseThreads.push_back(std::this_thread::get_id());
        s.cond.notify_all();
        return 0;
    }
    static int Output(int, VyraVideoCodecEncStreamInfo *info, int)
    {
        EngineSide &s = Get();
        std::lock_guard<std::mutex> lock(s.mutex);
        uint64_t stamp;
        std::memcpy(&stamp, info->rsv0, sizeof(stamp));
        s.units.push_back({std::vector<uint8_t>(info->pStmBuffer, info->pStmBuffer + info->stmBuffSize),
                           info->eFrameType, info->temporalLayer, info->imageNo, stamp});
        s.cond.notify_all();
        return 0;
    }
    static uint32_t Clock()
    {
        return 0;
    }
    template <typename Pred>
    bool WaitFor(Pred pred, int ms = 30000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
    size_t ReleasedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return released.size();
    }
    std::vector<DeliveredUnit> Units()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return units;
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::vector<tagVyraVideoCodecImgInfo *> released;
    std::vector<std::thread::id> releaseThreads;
    std::vector<DeliveredUnit> units;
};

// Time that moves only when the test moves it; sleeps count and wake the test.
class HandClock {
public:
    static HandClock &Get()
    {
        static HandClock c;
        return c;
    }
    void Install()
    {
        static const CodecClock table = {
            [] { return Get().ns.load(); }, [] { return Get().ns.load() / 1000000u; },
            [] { return uint64_t(1700000000000) + Get().ns.load() / 1000000u; },
            [](uint32_t) {
                {
                    std::lock_guard<std::mutex> lock(Get().mutex);
                    ++Get().sleeps;
                }
                Get().cond.notify_all();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }};
        CodecClockSeamSet(&table);
    }
    void Advance(uint64_t deltaNs)
    {
        ns += deltaNs;
    }
    uint64_t Sleeps()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sleeps;
    }
    bool WaitSleeps(uint64_t count, int ms = 30000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return sleeps >= count; });
    }

    std::atomic<uint64_t> ns{1000000000};
    std::mutex mutex;
    std::condition_variable cond;
    uint64_t sleeps = 0;
};

// One picture of the engine: an I420 frame and the record that carries it.
struct TestPicture {
    // The buffer's height is a multiple of 16 unless another is given (the screen capture
    // allocates its pictures at their own height).
    TestPicture(uint32_t w, uint32_t h, uint32_t allocHeight = 0)
        : frame(w, h, allocHeight != 0 ? allocHeight : (h + 15u) & ~15u, VLINK_FORMAT_I420, false, true)
    {
        std::memset(&info, 0, sizeof(info));
        info.videoFrame = &frame;
        info.width = static_cast<uint16_t>(w);
        info.height = static_cast<uint16_t>(h);
    }
    // What a screen capture says of its pictures: they show a screen; this one repeats the last.
    void MarkScreen(bool repeat)
    {
        OsvGraphicBufferInfo i;
        std::memset(&i, 0, sizeof(i));
        (void)frame.GetImageInfo(i);
        i.fromScreen = 1;
        i.isRepeat = repeat ? 1 : 0;
        (void)frame.SetImageInfo(i);
    }
    OsvGraphicBuffer frame;
    tagVyraVideoCodecImgInfo info;
};

inline VyraVideoEncAdaptInfo MakeEncoderRecord(uint32_t channel, uint32_t w, uint32_t h, uint32_t fps,
                                               uint32_t kbps, uint32_t streamKind)
{
    VyraVideoEncAdaptInfo a;
    std::memset(&a, 0, sizeof(a));
    a.deviceId = 7;
    VyraVideoCodecEncParam &p = a.encParam;
    p.updateAfterCreate = 0;
    p.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    p.streamKindCopy = streamKind;
    p.streamKind = streamKind;
    p.channel = channel;
    p.encCallback.inputRelease = &EngineSide::Release;
    p.encCallback.encDataOutProcess = &EngineSide::Output;
    p.encCallback.getClockTime = &EngineSide::Clock;
    p.width = w;
    p.height = h;
    p.widthAgain = w;
    p.rcType = 1;
    p.frameRate = fps;
    p.bitRate = kbps;
    p.maxBitRate = kbps;
    p.qp[0] = 0;
    p.qp[1] = 51;
    p.qp[2] = 10;
    p.qp[3] = 48;
    p.profile = 100;
    return a;
}

// Creates the encoder of the record through the plug-in's calls, starts it, and waits until its
// encode loop runs: the encoder, or null when it did not start.
inline H264SwEncoder *StartEncoder(VyraVideoEncAdaptInfo &enc)
{
    if (VyraVideoCreateEncoder(&enc) != 0) {
        return nullptr;
    }
    enc.encParam.runFlag = 1;
    if (VyraVideoUpdateEncParam(&enc) != 0) {
        return nullptr;
    }
    auto *encoder = static_cast<H264SwEncoder *>(EncoderManager::GetInstance().GetEncoder(enc.encParam.channel).get());
    for (int i = 0; encoder != nullptr && i < 30000 && !encoder->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return encoder != nullptr && encoder->IsThreadRunning() ? encoder : nullptr;
}

// The NAL unit types of an Annex B buffer, in order.
inline std::vector<uint32_t> NalTypes(const std::vector<uint8_t> &b)
{
    std::vector<uint32_t> types;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            types.push_back(b[i + 3] & 0x1Fu);
            i += 2;
        }
    }
    return types;
}

#endif
