// Shared state of the object model used from several threads at once: stream creation in the
// groups and the priority order of media observers. Run in the ThreadSanitizer tree too.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "media_test_objects.h"

namespace {

using media_test::TestGroup;
using media_test::TestMedia;

TEST(MediaConcurrencyTest, StreamsCreatedOnSeveralThreadsGetDistinctIdsAndSlots)
{
    const int kThreads = 4;
    const int kPerThread = 8;
    // Two groups, so that threads also number streams of different groups at the same time.
    auto *first = new TestGroup(0x4300000, kThreads * kPerThread);
    auto *second = new TestGroup(0x4310000, kThreads * kPerThread);
    ASSERT_EQ(MediaStreamGroup::RegisterGroup(*first), 0);
    ASSERT_EQ(MediaStreamGroup::RegisterGroup(*second), 0);
    std::vector<std::vector<MediaStream *>> made(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kPerThread; ++i) {
                made[t].push_back(IMediaStream::CreateStream(0x4300000));
                made[t].push_back(IMediaStream::CreateStream(0x4310000));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::set<unsigned> ids;
    size_t count = 0;
    for (const auto &list : made) {
        for (MediaStream *stream : list) {
            ASSERT_NE(stream, nullptr);
            ids.insert(stream->StreamId());
            EXPECT_EQ(IMediaStream::QueryStreamById(stream->StreamId()), stream);
            ++count;
        }
    }
    EXPECT_EQ(ids.size(), count);
    first->Shutdown();
    second->Shutdown();
}

class Watcher : public MediaNotify {
};

TEST(MediaConcurrencyTest, ObserverOrderIsTakenWhileOthersAttachAndDetach)
{
    TestMedia media(0x3300000, "busy");
    Watcher steady;
    steady.Listen(media, {false, 5, 0xFFFFFFFF});
    const int kRounds = 2000;
    std::atomic<int> rounds{0};
    // Attaches, re-prioritises and detaches for as long as the order is being taken.
    std::thread churn([&] {
        for (int i = 0; rounds.load() < kRounds; ++i) {
            Watcher passing;
            passing.Listen(media, {true, i % 5, 0x1010000});
            for (int k = 0; k < 20; ++k) {
                media.ModifyFlexPriority(0x1010000, k % 5);
            }
            passing.Quit(media);
        }
    });
    for (; rounds.load() < kRounds; rounds.fetch_add(1)) {
        std::vector<Observer<IMedia> *> copy;
        {
            // The way notifiers take their copy while other threads attach.
            std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
            copy = media.GetObservers();
        }
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(copy.front(), &steady);
        (void)media.ObserverInfos();
    }
    churn.join();
    EXPECT_EQ(media.GetObservers().size(), 1u);
}

} // namespace
