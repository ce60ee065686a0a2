// Streams and stream groups: ids with their generations, the group registry and the static
// entry points, the control chain with its fork and replace operations, run states and the
// notifications to stream observers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_log_capture.h"
#include "media_test_objects.h"

namespace {

using media_test::Journal;
using media_test::TestGroup;
using media_test::TestMedia;
using media_test::TestStream;

// The tests cover streams from the id up to the observers. The id tests use groups on the stack
// that are not registered, while the static entry points need a registered group, which its
// shutdown deletes. The chain tests share a fixture with one stream and three media objects whose
// controls are linked, replaced and closed; names joined in chain order show the result. The
// observer here writes each notification to the shared journal, so its order can be compared with
// the controls' own entries.
class RecordingNotify : public StreamNotify {
public:
    explicit RecordingNotify(std::string name) : name_(std::move(name)) {}
    void OnRunStatus(IMediaStream &, IMediaStream::State state) override
    {
        media_test::Note(name_ + " state " + IMediaStream::StateName(state));
    }
    void OnResolution(IMediaStream &, uint32_t type) override { media_test::Note(name_ + " resolution " + std::to_string(type)); }
    void OnSourceUpdate(IMediaStream &, uint32_t from, uint32_t to) override
    {
        media_test::Note(name_ + " source " + std::to_string(from) + ">" + std::to_string(to));
    }

private:
    std::string name_;
};

// An id is a generation in the top four bits, then the group type, then the slot. The generation
// counts the ids of the type, not those of one slot: the first is generation 1 in slot 0,
// 0x14010000, and the second generation 2 in slot 1, 0x24010001.
TEST(MediaStreamIdTest, IdsCarrySlotTypeAndAGenerationThatWrapsAfterSixteen)
{
    TestGroup group(0x4010000, 2);
    unsigned first = group.GenerateId();
    EXPECT_EQ(first, 0x14010000u);
    TestStream a(group, first);
    unsigned second = group.GenerateId();
    EXPECT_EQ(second, 0x24010001u);
    auto b = std::make_unique<TestStream>(group, second);
    // Zero means that no slot is free. The failed call uses up no generation, as the next
    // successful one gets 3.
    EXPECT_EQ(group.GenerateId(), 0u) << "full";

    // Hand out ids up to the sixteenth for slot 1; the seventeenth has generation 1 again.
    b.reset();
    // Slot 1 stays free throughout the loop, because a slot is taken when a stream is built with
    // the id and not when the id is handed out. The sixteenth id has generation 0, as 16 % 16 is
    // 0, and the next has 1.
    for (int n = 3; n <= 16; ++n) {
        EXPECT_EQ(group.GenerateId() >> 28, static_cast<unsigned>(n % 16)) << n;
    }
    unsigned seventeenth = group.GenerateId();
    EXPECT_EQ(seventeenth, 0x14010001u);
    TestStream c(group, seventeenth);
    EXPECT_EQ(group.GetStream(seventeenth), &c);
    // Slot 1 now holds a stream of generation 1, so the old id with generation 2 must not reach
    // it. This keeps a stale id from finding a later stream in the same slot.
    EXPECT_EQ(group.GetStream(second), nullptr) << "older generation in the same slot";
    EXPECT_EQ(group.GetStream(first), &a);
    EXPECT_EQ(group.GetStream(0x14020000u), nullptr) << "other type";
    EXPECT_EQ(group.GetStream(0x14010005u), nullptr) << "slot beyond the capacity";
}

TEST(MediaStreamIdTest, StateNamesKeepTheirSpellings)
{
    // Values past END give an empty string. The spellings are part of the expected output and are
    // compared exactly.
    const char *names[] = {"INVAILD", "CREATE", "READY", "STOP", "SUSPEND", "RUNNING", "DESTORY", "END", "", ""};
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(IMediaStream::StateName(static_cast<IMediaStream::State>(values[i])), names[i]) << values[i];
    }
    TestGroup group(0x4020000, 1);
    TestStream s(group, group.GenerateId());
    EXPECT_EQ(s.RunStatusString(), "CREATE");
}

TEST(MediaStreamGroupTest, StaticEntryPointsReachTheRegisteredGroup)
{
    const int type = 0x4030000;
    // With no group registered for the type, the static calls answer false, null or an empty list.
    EXPECT_FALSE(IMediaStream::StreamCreateable(type));
    EXPECT_EQ(IMediaStream::CreateStream(type), nullptr);
    EXPECT_TRUE(IMediaStream::GetStream(type).empty());
    // This group is allocated with new because Shutdown deletes it. The duplicate can sit on the
    // stack, since its registration is refused and the registry doesn't take it over.
    auto *group = new TestGroup(type, 3);
    ASSERT_EQ(MediaStreamGroup::RegisterGroup(*group), 0);
    TestGroup duplicate(type, 1);
    EXPECT_EQ(MediaStreamGroup::RegisterGroup(duplicate), -1);
    EXPECT_EQ(MediaStreamGroup::GetGroup(type), group);
    EXPECT_TRUE(IMediaStream::StreamCreateable(type));

    MediaStream *s0 = IMediaStream::CreateStream(type);
    MediaStream *s1 = IMediaStream::CreateStream(type);
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    // 5u and 5 pick two different virtual creators, one for unsigned and one for int, so both need
    // a call.
    EXPECT_EQ(IMediaStream::CreateStream(type, 5u), nullptr) << "base creators make nothing";
    EXPECT_EQ(IMediaStream::CreateStream(type, 5), nullptr);
    EXPECT_EQ(IMediaStream::CreateStreamFromSource(type, 5), nullptr);
    EXPECT_EQ(IMediaStream::CreateForkStreamFromStreamId(type, s0->StreamId()), nullptr);
    EXPECT_EQ(IMediaStream::QueryStreamById(s1->StreamId()), s1);
    EXPECT_EQ(IMediaStream::QueryStreamById(0x14990000u), nullptr) << "no group of that type";
    EXPECT_EQ(s0->StreamType(), type);
    // Slot 0 becomes empty, so the query for the type's stream now moves on to s1.
    s0->Release();
    EXPECT_EQ(IMediaStream::QueryStream(type), s1);
    EXPECT_EQ(IMediaStream::GetStream(type), std::vector<MediaStream *>{s1});
    // The group's own list has an entry for each of its three slots, empty or not, while GetStream
    // above returns just the live stream.
    EXPECT_EQ(group->GetStreamByType(0).size(), 3u);
    IMediaStream::FlushStreamsDisplay(type, {1, 2});

    group->Shutdown(); // deletes s1 and the group
    EXPECT_EQ(MediaStreamGroup::GetGroup(type), nullptr);
    // The id counter of the type survives its group.
    TestGroup again(type, 1);
    // The two streams above took generations 1 and 2, and the creators that made nothing took
    // none, so the new group goes on with 3.
    EXPECT_EQ(again.GenerateId() >> 28, 3u);
}

class MediaStreamChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Journal().clear();
        media_test::CaptureLog();
        for (int i = 0; i < 3; ++i) {
            // The types are 0x2700000, 0x2710000 and 0x2720000 for m0, m1 and m2, each made with
            // four slots.
            auto *m = new TestMedia(0x2700000 + (i << 16), "m" + std::to_string(i), 4);
            Media::RegisterMedia(*m, Parameters());
            media_.push_back(m);
        }
        // Registering the three objects filled the journal with their hooks.
        Journal().clear();
    }
    void TearDown() override
    {
        // The stream goes first because its destructor closes controls that belong to the media
        // objects. A forced release before that would delete the objects while the stream still
        // held their controls.
        stream_.reset();
        for (TestMedia *m : media_) {
            Media::ForceRelease(m->Type());
        }
    }
    // The media names of the chain, source first.
    std::string Chain() const
    {
        std::string names;
        for (MediaControl *c : stream_->GetController()) {
            names += (names.empty() ? "" : ",") + c->MediaName();
        }
        return names;
    }

    // The group must be declared before the stream: the stream's initializer takes an id from it,
    // and members are destroyed in reverse order.
    TestGroup group_{0x4700000, 4};
    std::unique_ptr<TestStream> stream_{new TestStream(group_, group_.GenerateId())};
    std::vector<TestMedia *> media_;
};

TEST_F(MediaStreamChainTest, CreatedControlsFormTheChainAndNeighboursAreFound)
{
    // A control opened elsewhere joins together with a new one right after it.
    MediaControl *src = media_[0]->OpenControlById(0);
    // This form joins a control that the caller opened and a new one in a single call, giving the
    // chain m0,m2.
    MediaControl *mid = stream_->CreateControl(0x2720000, *src);
    ASSERT_NE(mid, nullptr);
    MediaControl *out = stream_->CreateControl(0x2710000, 0u);
    ASSERT_NE(out, nullptr);
    // The new m1 control was opened before the join failed and has to be closed again, which is
    // why m1 still counts one control, the earlier "out".
    EXPECT_EQ(stream_->CreateControl(0x2710000, *src), nullptr) << "src is in the chain already";
    EXPECT_TRUE(media_test::Log().HasLine("1|CreateControl|MediaStream|ConnectToStream failed!"));
    EXPECT_EQ(media_[1]->GetController().size(), 1u);
    EXPECT_EQ(Chain(), "m0,m2,m1");
    EXPECT_EQ(stream_->SourceControl(), src);
    EXPECT_EQ(stream_->OutputControl(), out);
    EXPECT_EQ(stream_->NextControl(*src), mid);
    EXPECT_EQ(stream_->NextControl(*out), nullptr);
    EXPECT_EQ(stream_->PrevControl(*src), nullptr);
    EXPECT_EQ(stream_->PrevControl(*out), mid);
    EXPECT_EQ(stream_->GetControl(0x2720000), mid);
    EXPECT_EQ(stream_->GetController(0x2710000), out);
    EXPECT_EQ(stream_->GetControl(0x2730000), nullptr);

    // Destroying by type both takes the control out of the chain and closes it at its media
    // object.
    stream_->DestroyControl(0x2720000);
    EXPECT_EQ(Chain(), "m0,m1");
    EXPECT_TRUE(media_[2]->GetController().empty());
    // Clearing closes the chain's controls whoever opened them, so the caller's "src" is gone
    // afterwards too.
    stream_->ClearController();
    EXPECT_EQ(Chain(), "");
    EXPECT_TRUE(media_[0]->GetController().empty());
}

TEST_F(MediaStreamChainTest, InsertAfterAMissingOrLastControlAppends)
{
    MediaControl *a = media_[0]->OpenControlById(0);
    MediaControl *b = media_[1]->OpenControlById(0);
    MediaControl *c = media_[2]->OpenControlById(0);
    MediaControl *stranger = media_[2]->OpenControlById(0);
    stream_->LinkControl(*a);
    stream_->InsertControl(*b, *a); // after the last: appended
    // The anchor is not in the chain, so the control goes to the end instead of being refused.
    stream_->InsertControl(*c, *stranger);
    EXPECT_EQ(Chain(), "m0,m1,m2");
    // With an anchor in the middle the control lands right behind it: m0,m2,m1,m2.
    stream_->InsertControl(*stranger, *a);
    EXPECT_EQ(stream_->NextControl(*a), stranger);
    stream_->DelinkControl(*stranger);
    // Delinking a control that is no longer in the chain changes nothing.
    stream_->DelinkControl(*stranger);
    EXPECT_EQ(Chain(), "m0,m1,m2");
    // Delinking doesn't close a control, so the media objects still hold all four. They are taken
    // out of the chain before they are closed, or the stream would keep pointers to deleted
    // controls.
    for (MediaControl *x : {a, b, c}) {
        stream_->DelinkControl(*x);
    }
    for (TestMedia *m : media_) {
        m->ClearController();
    }
}

TEST_F(MediaStreamChainTest, CreateControlFailuresLogAndLeaveNothingOpen)
{
    // There is no media object of this type, so the call fails before any control is opened.
    EXPECT_EQ(stream_->CreateControl(0x2790000, 0u), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine("1|CreateControl|MediaStream|mediaType:2790000, GetMedia failed!"));
    // The media object exists, but the id names another type, 0x2710000, so it refuses to open a
    // control.
    EXPECT_EQ(stream_->CreateControl(0x2700000, 0x2710000u), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine("1|CreateControl|MediaStream|mediaType:0x2700000, OpenControl failed!"));

    // A control with no slots cannot join: it is closed again.
    TestMedia *noSlots = new TestMedia(0x2740000, "noslots", 0);
    Media::RegisterMedia(*noSlots, Parameters());
    EXPECT_EQ(stream_->CreateControl(0x2740000, 0u), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine("1|CreateControl|MediaStream|mediaType:2740000, ConnectToStream failed!"));
    EXPECT_TRUE(noSlots->GetController().empty());

    MediaControl *existing = media_[0]->OpenControlById(0);
    // When the new control can't join, the caller's control must come back unconnected, so that it
    // can be used or closed elsewhere.
    EXPECT_EQ(stream_->CreateControl(0x2740000, *existing), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine("1|CreateControl|MediaStream|newControl ConnectToStream failed!"));
    EXPECT_FALSE(existing->IsBusy());
    EXPECT_EQ(Chain(), "");
    EXPECT_TRUE(noSlots->GetController().empty());
    // This object is not in the fixture's list, so teardown would not release it.
    Media::ForceRelease(0x2740000);
    media_[0]->ClearController();
}

// The new control is brought to the old one's state by real calls. A created control needs none, a
// running one needs a start, and a stopped one a start followed by a stop.
TEST_F(MediaStreamChainTest, ReplacedControlTakesOverTheOldState)
{
    struct Case {
        IMediaControl::ControlState oldState;
        std::vector<std::string> calls; // start/stop calls on the new control
    };
    const Case cases[] = {
        {IMediaControl::CONTROL_CREATED, {}},
        {IMediaControl::CONTROL_RUNNING, {"start"}},
        {IMediaControl::CONTROL_STOPPED, {"start", "stop"}},
    };
    for (const Case &c : cases) {
        MediaControl *old = stream_->CreateControl(0x2700000, 0u);
        // The tail shows that the replacement takes the old position: appending it would give
        // m2,m1 instead of m1,m2.
        MediaControl *tail = stream_->CreateControl(0x2720000, 0u);
        // The status is set directly, without a start call on the old control, and the journal is
        // cleared before the replacement.
        old->SetStatus(c.oldState);
        Journal().clear();
        MediaControl *fresh = stream_->UpdateControl(0x2710000, 0u, *old);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(Chain(), "m1,m2");
        EXPECT_TRUE(media_[0]->GetController().empty()) << "old closed";
        std::vector<std::string> calls;
        for (const std::string &e : Journal()) {
            if (e.rfind("start ", 0) == 0 || e.rfind("stop ", 0) == 0) {
                calls.push_back(e.substr(0, e.find(' ')));
            }
        }
        EXPECT_EQ(calls, c.calls) << "old state " << c.oldState;
        // The next round expects an empty chain and no open control at m0.
        stream_->ClearController();
        (void)tail;
    }
    // An unknown media type fails. The control passed as the old one is not in the chain and stays
    // open, so m0 closes it next.
    EXPECT_EQ(stream_->UpdateControl(0x2790000, 0u, *media_[0]->OpenControlById(0)), nullptr);
    media_[0]->ClearController();

    // The form with a control the caller opened.
    MediaControl *old = stream_->CreateControl(0x2700000, 0u);
    old->SetStatus(IMediaControl::CONTROL_RUNNING);
    MediaControl *mine = media_[1]->OpenControlById(0);
    // With a control supplied by the caller the result is a status: 0 here, and the control takes
    // over the running state.
    EXPECT_EQ(stream_->UpdateControl(*mine, *old), 0);
    EXPECT_EQ(mine->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    EXPECT_EQ(stream_->UpdateControl(*mine, *mine), -1) << "already connected";
    stream_->ClearController();
}

TEST_F(MediaStreamChainTest, NotificationsReachObserversOnceAndTheEndComesBeforeTheControlsClose)
{
    RecordingNotify first("one"), second("two");
    first.Listen(*stream_);
    second.Listen(*stream_);
    stream_->CreateControl(0x2700000, 0u);
    Journal().clear();
    // Reporting the same state twice notifies the observers once, so RUNNING appears a single time
    // for each of them. Both are told of one event, in the order they began listening, before the
    // next event.
    stream_->RunStatusNotify(IMediaStream::RUNNING);
    stream_->RunStatusNotify(IMediaStream::RUNNING);
    stream_->Suspend();
    stream_->ResolutionNotify(7);
    stream_->SourceUpdateNotify(1, 2);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"one state RUNNING", "two state RUNNING", "one state SUSPEND",
                                                   "two state SUSPEND", "one resolution 7", "two resolution 7",
                                                   "one source 1>2", "two source 1>2"}));
    EXPECT_TRUE(media_test::Log().HasLine("3|ResolutionNotify|MediaStream|RecvResolution, Stream[0x" +
                                          [this] {
                                              // The id is formatted at run time because its
                                              // generation depends on how many streams of this
                                              // type earlier tests made.
                                              char hex[16];
                                              snprintf(hex, sizeof hex, "%x", stream_->StreamId());
                                              return std::string(hex);
                                          }() + "] has 2 observers, updateType[7]."));
    Journal().clear();
    // The id is read now because the stream is gone after the reset.
    unsigned id = stream_->StreamId();
    stream_.reset();
    ASSERT_GE(Journal().size(), 3u);
    // Observers hear of the end while the stream's control is still open; its destroy entry
    // follows both notifications.
    EXPECT_EQ(Journal()[0], "one state DESTORY");
    EXPECT_EQ(Journal()[1], "two state DESTORY");
    EXPECT_EQ(Journal()[2].rfind("destroy ", 0), 0u) << Journal()[2];
    // The dying stream also removes itself from its observers, so they keep no pointer to it.
    EXPECT_TRUE(first.Subjects().empty());
    EXPECT_EQ(group_.GetStream(id), nullptr);
    EXPECT_TRUE(media_[0]->GetController().empty());
}

// The base answers are -1 for calls that return a status and null or empty for the others. None of
// these calls changes the run state, which is still CREATE at the end.
TEST_F(MediaStreamChainTest, BaseHooksAnswerMinusOneOrNothing)
{
    Parameters p;
    EXPECT_EQ(stream_->SetParameters(p), -1);
    EXPECT_EQ(stream_->GetParameters(p), -1);
    EXPECT_EQ(stream_->GetParameters(), nullptr);
    EXPECT_EQ(stream_->UpdateSource(1), -1);
    EXPECT_EQ(stream_->UpdateSourceByStreamId(1), -1);
    EXPECT_TRUE(stream_->GetSourceHistory().empty());
    EXPECT_EQ(stream_->StartPreview(p), -1);
    EXPECT_EQ(stream_->SetDisplayParam(p), -1);
    EXPECT_EQ(stream_->EraseDisplayParam(1), -1);
    EXPECT_EQ(stream_->StopPreview(), -1);
    EXPECT_EQ(stream_->PrintStream(), "media stream base class !");
    EXPECT_EQ(stream_->RunStatus(), IMediaStream::CREATE);
}

} // namespace
