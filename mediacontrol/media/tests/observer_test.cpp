// Subjects and observers: both sides' lists, their clean-up on destruction, and the priority
// order in which media objects hand out their observers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_test_objects.h"

namespace {

using media_test::TestGroup;
using media_test::TestMedia;
using media_test::TestStream;

// Keeps the states in the order they arrive, so tests can check both which notifications came and
// their sequence.
class CountingStreamNotify : public StreamNotify {
public:
    void OnRunStatus(IMediaStream &, IMediaStream::State state) override { states.push_back(state); }
    std::vector<IMediaStream::State> states;
};

TEST(MediaObserverTest, AttachingTwiceLinksOnceAndOneDetachUnlinksBothSides)
{
    TestGroup group(0x4100000, 4);
    // The stream is built directly instead of through CreateStream, so its id has to be drawn from
    // the group by hand.
    TestStream stream(group, group.GenerateId());
    CountingStreamNotify observer;
    observer.Listen(stream);
    observer.Listen(stream);
    // Links are not counted: two Listen calls leave one entry on each side, and a single Quit
    // removes both.
    EXPECT_EQ(stream.GetObservers().size(), 1u);
    EXPECT_EQ(observer.Subjects().size(), 1u);
    observer.Quit(stream);
    EXPECT_TRUE(stream.GetObservers().empty());
    EXPECT_TRUE(observer.Subjects().empty());
    observer.Quit(stream); // a second quit finds nothing and changes nothing
    EXPECT_TRUE(observer.Subjects().empty());
}

TEST(MediaObserverTest, DestroyedObserverLeavesEverySubjectAndDestroyedSubjectEveryObserver)
{
    TestGroup group(0x4110000, 4);
    std::vector<std::unique_ptr<TestStream>> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<TestStream>(group, group.GenerateId()));
    }
    // Held by pointer so that it can be destroyed in the middle of the test, while the streams and
    // the other observer live on.
    auto doomed = std::make_unique<CountingStreamNotify>();
    CountingStreamNotify survivor;
    for (auto &s : streams) {
        doomed->Listen(*s);
        survivor.Listen(*s);
    }
    // The observer goes without quitting. Its destructor has to unlink it from all three streams,
    // or they would keep a dangling pointer.
    doomed.reset();
    for (auto &s : streams) {
        ASSERT_EQ(s->GetObservers().size(), 1u);
        EXPECT_EQ(s->GetObservers()[0], &survivor);
    }
    // The middle stream goes, so the check can tell that the other two stay linked and keep their
    // order.
    streams[1].reset();
    std::vector<Subject<IMediaStream> *> left = survivor.Subjects();
    ASSERT_EQ(left.size(), 2u);
    // The cast yields the address of the Subject base, which is what the observer's list stores
    // and which may differ from the address of the stream object.
    EXPECT_EQ(left[0], static_cast<Subject<IMediaStream> *>(streams[0].get()));
    EXPECT_EQ(left[1], static_cast<Subject<IMediaStream> *>(streams[2].get()));
    // The destroyed stream told the survivor about its end before it went.
    EXPECT_EQ(survivor.states, std::vector<IMediaStream::State>{IMediaStream::DESTORY});
}

// Quits the stream it is told about from inside the notification.
class QuittingNotify : public StreamNotify {
public:
    // Changes the subject's observer list while that subject is still going through its
    // notification.
    void OnRunStatus(IMediaStream &stream, IMediaStream::State) override
    {
        ++calls;
        Quit(stream);
    }
    int calls = 0;
};

TEST(MediaObserverTest, ObserverMayQuitFromInsideANotification)
{
    TestGroup group(0x4120000, 1);
    TestStream stream(group, group.GenerateId());
    QuittingNotify quitter;
    CountingStreamNotify other;
    quitter.Listen(stream);
    other.Listen(stream);
    stream.RunStatusNotify(IMediaStream::READY);
    stream.RunStatusNotify(IMediaStream::RUNNING);
    // READY reaches the quitter and makes it leave, so RUNNING no longer does: one call. The
    // observer attached after it gets both states, so the removal did not make the round skip it.
    EXPECT_EQ(quitter.calls, 1);
    EXPECT_EQ(other.states, (std::vector<IMediaStream::State>{IMediaStream::READY, IMediaStream::RUNNING}));
}

// Overrides nothing, because these tests only look at which observers are linked and in what
// order.
class Watcher : public MediaNotify {
public:
    Watcher() = default;
    explicit Watcher(IMedia &media) : MediaNotify(media) {}
};

std::vector<Observer<IMedia> *> Order(Media &media)
{
    return media.GetObservers();
}

TEST(MediaObserverTest, MediaObserversComeHighestPriorityFirstInAttachmentOrderOtherwise)
{
    TestMedia media(0x3200000, "prio");
    Watcher none(media); // attached by its constructor, no information entry: priority 0
    Watcher low, high, alsoLow, negative;
    low.Listen(media, {false, 1, 0xFFFFFFFF});
    high.Listen(media, {false, 2, 0xFFFFFFFF});
    alsoLow.Listen(media, {false, 1, 0xFFFFFFFF});
    negative.Listen(media, {false, -1, 0xFFFFFFFF});
    // The priorities are 2 for high, 1 for low and alsoLow, 0 for none and -1 for negative. Equal
    // priorities keep attachment order, so low stands before alsoLow.
    EXPECT_EQ(Order(media), (std::vector<Observer<IMedia> *>{&high, &low, &alsoLow, &none, &negative}));
    // The last entry of an observer decides: low listens again with 3.
    low.Listen(media, {false, 3, 0xFFFFFFFF});
    EXPECT_EQ(Order(media), (std::vector<Observer<IMedia> *>{&low, &high, &alsoLow, &none, &negative}));
    // Entries and observers are both 5 here, for different reasons: low has two entries and none
    // has none, while each of the five observers is attached once.
    EXPECT_EQ(media.ObserverInfos().size(), 5u);
    EXPECT_EQ(media.GetObservers().size(), 5u);
}

TEST(MediaObserverTest, FlexPriorityChangesOnlyFlexibleEntriesOfThatType)
{
    TestMedia media(0x3210000, "flex");
    Watcher flexA, flexB, fixed;
    // An entry holds the flexible flag, the priority and the type that ModifyFlexPriority matches.
    flexA.Listen(media, {true, 1, 0x1010000});
    flexB.Listen(media, {true, 1, 0x1020000});
    fixed.Listen(media, {false, 1, 0x1010000});
    media.ModifyFlexPriority(0x1010000, 5);
    // Only flexA rises to 5. flexB has another type and fixed is not flexible, so both stay at 1
    // in attachment order.
    EXPECT_EQ(Order(media), (std::vector<Observer<IMedia> *>{&flexA, &flexB, &fixed}));
    media.ModifyFlexPriority(0x1010000, -5);
    // At -5 flexA falls behind the two that stayed at 1, including fixed, which has the same type.
    EXPECT_EQ(Order(media), (std::vector<Observer<IMedia> *>{&flexB, &fixed, &flexA}));
}

TEST(MediaObserverTest, QuitAndDestructionRemoveTheInformationEntries)
{
    TestMedia media(0x3220000, "quit");
    TestMedia other(0x3230000, "other");
    Watcher stranger;
    stranger.Quit(media); // never listened: nothing changes
    EXPECT_TRUE(media.ObserverInfos().empty());
    {
        Watcher w;
        w.Listen(media, {false, 1, 0});
        w.Listen(other, {false, 2, 0});
        w.Listen(media, {false, 3, 0});
        // Both Listen calls on this media left an entry, with priorities 1 and 3; the entry for
        // the other media is kept in that one's own list.
        EXPECT_EQ(media.ObserverInfos().size(), 2u);
        w.Quit(other);
        EXPECT_TRUE(other.ObserverInfos().empty());
        EXPECT_TRUE(other.GetObservers().empty());
    }
    // The watcher never quit this media. Its destructor took out both entries as well as the link.
    EXPECT_TRUE(media.ObserverInfos().empty());
    EXPECT_TRUE(media.GetObservers().empty());
}

TEST(MediaObserverTest, ObserverKindDefaultsToSixAndOwnersSetTheirs)
{
    Watcher w;
    CountingStreamNotify s;
    ControlNotify c;
    EXPECT_EQ(w.kind, 6u);
    EXPECT_EQ(s.kind, 6u);
    EXPECT_EQ(c.kind, 6u);
    w.kind = 2;
    // Read through the base class, to show that it is the observer's own field and not a second
    // one in the derived class.
    EXPECT_EQ(static_cast<Observer<IMedia> &>(w).kind, 2u);
}

TEST(MediaObserverTest, ControlNotifyLinksToTheControlsSubject)
{
    TestMedia media(0x3240000, "ctl");
    MediaControl *control = media.OpenControlById(0);
    ASSERT_NE(control, nullptr);
    {
        ControlNotify n;
        n.Listen(*control);
        EXPECT_EQ(control->GetObservers().size(), 1u);
    }
    // The notifier ended with its scope and unlinked itself from the control.
    EXPECT_TRUE(control->GetObservers().empty());
    ControlNotify late;
    late.Listen(*control);
    // The control pointer must not be used after this call; only the observer's side can still be
    // checked.
    media.CloseControl(*control); // the control goes first; the observer is left with nothing
    EXPECT_TRUE(late.Subjects().empty());
}

} // namespace
