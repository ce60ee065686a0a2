// What the decoder plug-in's tests share: an engine side that records every callback (pictures
// with the MD5 of their planes, I-frame requests, decode reports) and gives pictures back from a
// thread of its own, and the plug-in's log lines.
#ifndef H264SD_HARNESS_H
#define H264SD_HARNESS_H

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avcodec_oracle.h"
#include "codec_log.h"
#include "sw_decoder.h"
#include "vyra_video_codec_plugin.h"

// Plays the engine around the decoder: MakeDecParam points the callbacks at static functions,
// which store what arrives in the one Engine and wake tests blocked in WaitFor. An accepted
// picture is recorded in pictures until the next Reset and queued in held, from where the release
// loop, TakeHeld or Stop takes it out again. One mutex guards this state, since callbacks, release
// thread and test body run on different threads. LogLines gathers log text the same way through a
// tap.
struct SeenPicture {
    uint32_t width;
    uint32_t height;
    uint32_t profile;
    std::array<std::string, 3> md5;
    std::chrono::steady_clock::time_point at;
};

class Engine {
public:
    static Engine &Get()
    {
        static Engine engine;
        return engine;
    }
    // Gives pictures back as the engine would, after the hand-over returned (null: keep them).
    void Start(std::function<int(tagOS_S_VIDEO_CODEC_IMG_INFO *)> release)
    {
        // Stop has to come before Reset: it gives back what an earlier run still holds, through
        // the old m_release, whereas Reset just clears held and would lose those pictures.
        Stop();
        Reset();
        m_release = std::move(release);
        m_quit = false;
        m_thread = std::thread([this] { ReleaseLoop(); });
    }
    // Ends the engine: what it still holds goes back as an engine gives back its pictures when
    // it stops (a loaded machine may end a test between a picture's arrival and the release
    // loop's next turn; the decoder frees a picture given back after it is gone).
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            m_quit = true;
        }
        cond.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // The leftovers are swapped out under the lock and released without it, on the calling
        // thread. They go back even when keep is set, which the release loop would not do.
        std::deque<tagOS_S_VIDEO_CODEC_IMG_INFO *> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            left.swap(held);
        }
        if (m_release) {
            for (auto *img : left) {
                (void)m_release(img);
            }
        }
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        pictures.clear();
        held.clear();
        requests = 0;
        reports.clear();
        refuse = false;
        refused = 0;
        requestTimes.clear();
        keep = false;
        markSwitch = false;
    }
    static int Output(int, VyraVideoDecImgNotice *img)
    {
        Engine &e = Get();
        auto *pic = reinterpret_cast<SwDecPicture *>(img->picture);
        OsvGraphicBufferAddr addr{};
        OsvGraphicBufferInfo info{};
        pic->Buffer()->GetImageAddr(addr);
        pic->Buffer()->GetImageInfo(info);
        SeenPicture seen{img->width, img->height, img->profile, {}, std::chrono::steady_clock::now()};
        seen.md5[0] = h264d_test::PlaneMd5(addr.addr[0], int(info.stride[0]), int(img->width), int(img->height));
        seen.md5[1] = h264d_test::PlaneMd5(addr.addr[1], int(info.stride[1]), int(img->width / 2), int(img->height / 2));
        seen.md5[2] = h264d_test::PlaneMd5(addr.addr[2], int(info.stride[2]), int(img->width / 2), int(img->height / 2));
        // The planes are hashed before the lock is taken, so the hashing does not hold up other
        // callbacks or tests.
        std::lock_guard<std::mutex> lock(e.mutex);
        // A refused picture is neither recorded nor held; the non-zero result leaves it with the
        // decoder, and only the counter shows that it came.
        if (e.refuse) {
            e.cond.notify_all();
            ++e.refused;
            return 1;
        }
        // Done before the picture enters held, because the release loop can give it back as soon
        // as the lock is free.
        if (e.markSwitch) {
            pic->img.switchWord = 2;
        }
        e.pictures.push_back(seen);
        e.held.push_back(img->picture);
        e.cond.notify_all();
        return 0;
    }
    static int Notify(unsigned, int type)
    {
        Engine &e = Get();
        std::lock_guard<std::mutex> lock(e.mutex);
        if (type == kSwDecIframeRequest) {
            ++e.requests;
            e.requestTimes.push_back(std::chrono::steady_clock::now());
        }
        e.cond.notify_all();
        return 0;
    }
    static int Finish(unsigned, int frameType, int ok)
    {
        Engine &e = Get();
        std::lock_guard<std::mutex> lock(e.mutex);
        e.reports.push_back({frameType, ok});
        e.cond.notify_all();
        return 0;
    }
    static int Anno(int, int, int, uintptr_t) { return 0; }

    // The predicate runs with the mutex held, so it reads the fields directly; calling
    // PictureCount or Requests in it would lock the same non-recursive mutex twice. It is checked
    // again on a wake-up or when the time is over, and that last value is the result.
    template <typename Pred>
    bool WaitFor(Pred pred, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    size_t PictureCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size();
    }
    int Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    // Ownership moves to the caller: neither the release loop nor Stop sees these pictures any
    // more, so the caller has to give them back.
    std::vector<tagOS_S_VIDEO_CODEC_IMG_INFO *> TakeHeld()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<tagOS_S_VIDEO_CODEC_IMG_INFO *> out(held.begin(), held.end());
        held.clear();
        return out;
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::vector<SeenPicture> pictures;
    std::deque<tagOS_S_VIDEO_CODEC_IMG_INFO *> held;
    std::vector<std::pair<int, int>> reports;
    std::vector<std::chrono::steady_clock::time_point> requestTimes;
    int requests = 0;
    int refused = 0;
    bool refuse = false;
    bool keep = false; // hold every picture (no release)
    bool markSwitch = false;

private:
    void ReleaseLoop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!m_quit) {
            // The 5 ms limit lets the loop notice that a test cleared keep, which comes without a
            // notify.
            cond.wait_for(lock, std::chrono::milliseconds(5));
            while (!keep && !held.empty() && m_release) {
                auto *img = held.front();
                held.pop_front();
                // m_release runs unlocked, since it enters the decoder while a callback may be
                // waiting for this mutex. The loop condition is read anew after relocking, as keep
                // and held can have changed.
                lock.unlock();
                m_release(img);
                lock.lock();
            }
        }
    }
    std::function<int(tagOS_S_VIDEO_CODEC_IMG_INFO *)> m_release;
    std::thread m_thread;
    bool m_quit = true;
};

inline VyraVideoCodecDecParam MakeDecParam(uint32_t channel, uint32_t codecType = 1, uint32_t maxW = 1920,
                                           uint32_t maxH = 1080)
{
    VyraVideoCodecDecParam p{};
    p.codecType = codecType;
    p.channel = channel;
    p.decCallback.decDataOutProcess = Engine::Output;
    p.decCallback.decNotify = Engine::Notify;
    p.decCallback.reportDecFinish = Engine::Finish;
    p.decCallback.annoImgOutput = Engine::Anno;
    p.maxWidth = maxW;
    p.maxHeight = maxH;
    return p;
}

// The plug-in's log lines.
class LogLines {
public:
    static LogLines &Get()
    {
        static LogLines l;
        return l;
    }
    void Install()
    {
        CodecSeamSetLogTap([](uint32_t, const char *text) {
            std::lock_guard<std::mutex> lock(Get().mutex);
            Get().lines.emplace_back(text);
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    size_t Count(const std::string &needle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (auto &l : lines) {
            // Counts lines, not hits: a line with the needle in it twice adds 1.
            n += l.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

#endif
