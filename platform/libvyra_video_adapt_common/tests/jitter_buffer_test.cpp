// The jitter buffer with its real thread: frames come out in push order, every frame pushed goes
// back through release exactly once (shown or not, also when the thread stops with frames
// queued), and the queue never holds more than its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "osv_jitter_buffer.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_video_adapt_common.h"

namespace {

struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<OsvGraphicBuffer *> shown;
    std::vector<OsvGraphicBuffer *> released;
    bool holdOutput = false;  // output waits while set (the thread is "busy showing")
    bool inOutput = false;

    void Output(OsvGraphicBuffer *f)
    {
        std::unique_lock<std::mutex> g(lock);
        inOutput = true;
        changed.notify_all();
        changed.wait(g, [this] { return !holdOutput; });
        shown.push_back(f);
        inOutput = false;
    }
    void Release(OsvGraphicBuffer *f)
    {
        {
            // Dropped before it is counted: a test that saw the count may destroy the frame.
            std::lock_guard<std::mutex> g(lock);
            f->DecreaseRef();
            released.push_back(f);
        }
        changed.notify_all();
    }
    template <class P> bool WaitFor(P pred)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(30), pred);
    }
};

std::vector<std::unique_ptr<OsvGraphicBuffer>> Frames(size_t n)
{
    std::vector<std::unique_ptr<OsvGraphicBuffer>> out;
    for (size_t i = 0; i < n; ++i) {
        out.emplace_back(new OsvGraphicBuffer(16, 16, VLINK_FORMAT_I420, false, false));
        out.back()->IncreaseRef();  // the reference the pusher hands over
    }
    return out;
}

void Wire(VideoJitterBuffer &jb, Recorder &r)
{
    ASSERT_EQ(jb.SetBufferCallback([&r](OsvGraphicBuffer *f) { r.Output(f); },
                                   [&r](OsvGraphicBuffer *f) { r.Release(f); }),
              0);
}

TEST(JitterBuffer, ShowsInPushOrderAndReleasesEachFrameOnce)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothing" : "direct");
        Recorder r;
        VideoJitterBuffer jb(7);
        EXPECT_EQ(jb.PushJitterProcess(nullptr), 1);
        Wire(jb, r);
        auto frames = Frames(40);
        EXPECT_EQ(jb.PushJitterProcess(frames[0].get()), 2) << "no thread yet";
        jb.SetParam(smooth);
        ASSERT_EQ(jb.StartJitterThread(), 0);
        EXPECT_EQ(jb.StartJitterThread(), 1);
        EXPECT_EQ(jb.SetBufferCallback(nullptr, nullptr), 1) << "callbacks fixed while it runs";
        // Pushed at a steady pace below the queue's bound, nothing is dropped.
        for (auto &f : frames) {
            ASSERT_EQ(jb.PushJitterProcess(f.get()), 0);
            ASSERT_TRUE(r.WaitFor([&] { return r.shown.size() + VideoJitterBuffer::kMaxQueued > frames.size() ||
                                               r.released.size() + VideoJitterBuffer::kMaxQueued / 2 >=
                                                   static_cast<size_t>(&f - &frames[0]) + 1; }));
        }
        ASSERT_TRUE(r.WaitFor([&] { return r.released.size() == frames.size(); }));
        jb.StopJitterThread();
        std::vector<OsvGraphicBuffer *> expect;
        for (auto &f : frames) {
            expect.push_back(f.get());
            EXPECT_EQ(f->GetRefCount(), 0u);
        }
        EXPECT_EQ(r.shown, expect);
        EXPECT_EQ(r.released, expect);
    }
}

// A jitter thread the system refuses: the start fails with 1 instead of an exception, and the
// buffer stays as before a start (a push is refused as with no thread). A fresh process: the
// refusal lasts.
TEST(JitterBuffer, AThreadTheSystemRefusesFailsTheStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Recorder r;
            {
                VideoJitterBuffer jb(9);
                Wire(jb, r);
                auto frames = Frames(1);
                ASSERT_TRUE(vyra::test::RefuseNewThreads());
                EXPECT_EQ(jb.StartJitterThread(), 1);
                EXPECT_EQ(jb.StartJitterThread(), 1) << "asked again, refused again";
                EXPECT_EQ(jb.PushJitterProcess(frames[0].get()), 2) << "no thread";
                jb.StopJitterThread();
            }
            EXPECT_TRUE(r.shown.empty());
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(JitterBuffer, StopReleasesQueuedFramesUnshownAndAFullQueueDropsTheOldest)
{
    Recorder r;
    VideoJitterBuffer jb(3);
    Wire(jb, r);
    ASSERT_EQ(jb.StartJitterThread(), 0);
    auto frames = Frames(VideoJitterBuffer::kMaxQueued + 4);
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.holdOutput = true;
    }
    ASSERT_EQ(jb.PushJitterProcess(frames[0].get()), 0);
    ASSERT_TRUE(r.WaitFor([&] { return r.inOutput; }));  // frame 0 is being shown
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_EQ(jb.PushJitterProcess(frames[i].get()), 0);
    }
    // Queue bound 8: frames 1..3 were dropped for 4..11, released without being shown.
    ASSERT_TRUE(r.WaitFor([&] { return r.released.size() == 3u; }));
    EXPECT_EQ(r.released, (std::vector<OsvGraphicBuffer *>{frames[1].get(), frames[2].get(), frames[3].get()}));
    std::thread stopper([&] { jb.StopJitterThread(); });
    // The stop is under way once a push is refused; frames pushed before that are queued.
    std::vector<std::unique_ptr<OsvGraphicBuffer>> extra;
    for (;;) {
        extra.push_back(std::move(Frames(1)[0]));
        if (jb.PushJitterProcess(extra.back().get()) == 2) {
            extra.back()->DecreaseRef();
            break;
        }
        std::this_thread::yield();
    }
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.holdOutput = false;
    }
    r.changed.notify_all();
    stopper.join();
    EXPECT_EQ(jb.PushJitterProcess(frames[0].get()), 2) << "stopped";
    EXPECT_EQ(r.shown, std::vector<OsvGraphicBuffer *>{frames[0].get()});
    ASSERT_EQ(r.released.size(), frames.size() + extra.size() - 1);
    for (auto *set : {&frames, &extra}) {
        for (auto &f : *set) {
            if (f.get() != extra.back().get()) {
                EXPECT_EQ(std::count(r.released.begin(), r.released.end(), f.get()), 1) << "released once";
            }
            EXPECT_EQ(f->GetRefCount(), 0u);
        }
    }
    // Started again it works as new.
    auto more = Frames(2);
    ASSERT_EQ(jb.StartJitterThread(), 0);
    ASSERT_EQ(jb.PushJitterProcess(more[0].get()), 0);
    ASSERT_EQ(jb.PushJitterProcess(more[1].get()), 0);
    ASSERT_TRUE(r.WaitFor([&] { return r.released.size() == frames.size() + extra.size() + 1; }));
}

TEST(JitterBuffer, PushesFromManyThreadsWhileItStopsLoseNothing)
{
    for (int round = 0; round < 20; ++round) {
        Recorder r;
        VideoJitterBuffer jb(round);
        Wire(jb, r);
        ASSERT_EQ(jb.StartJitterThread(), 0);
        std::vector<std::unique_ptr<OsvGraphicBuffer>> frames = Frames(400);
        std::atomic<size_t> refused{0};
        std::vector<std::thread> pushers;
        for (int t = 0; t < 4; ++t) {
            pushers.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < frames.size(); i += 4) {
                    if (jb.PushJitterProcess(frames[i].get()) != 0) {
                        frames[i]->DecreaseRef();  // refused: still ours
                        ++refused;
                    }
                }
            });
        }
        jb.StopJitterThread();
        for (auto &t : pushers) {
            t.join();
        }
        EXPECT_EQ(r.released.size() + refused.load(), frames.size());
        for (auto &f : frames) {
            EXPECT_EQ(f->GetRefCount(), 0u);
        }
    }
}

}  // namespace
