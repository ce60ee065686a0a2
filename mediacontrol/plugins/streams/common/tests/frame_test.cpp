// The stream frame on its own, with the object model's real group registry: the load of a
// table in both orders, a refused second registration, the query list, the creation steps and
// their texts, and the printed block's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_log_capture.h"
#include "media_stream.h"
#include "stream_frame.h"

namespace {

using media_test::Line;
using media_test::Log;

// A stream whose controller creation and connection results are given; it notes its release.
struct Knobs {
    // Zero lets the step pass and the tests use -1 to fail it; both results are read at the moment
    // of creation, so they can change between two calls.
    int make = 0;
    int connect = 0;
    int released = 0;
};
Knobs g_knobs;

class KnobStream : public MediaStream {
public:
    KnobStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    // Counts first and then gives the stream up; after DestroySelf the object must not be touched,
    // and the constant return value needs none of its members.
    int Release() override
    {
        ++g_knobs.released;
        stream_frame::DestroySelf(*this);
        return 0;
    }
};

class KnobGroup : public MediaStreamGroup {
public:
    KnobGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override
    {
        // Built once, on the first creation. The failure texts carry their own printf pattern and
        // the set of arguments that fills it.
        static const stream_frame::CreatorTexts texts = {
            "CreateStream",
            "KnobGroup",
            "no id",
            "no memory",
            {"controllers of %#x, %#x", stream_frame::Args::TypeId},
            {"connection of %#x", stream_frame::Args::Id},
        };
        // Both lambdas capture nothing and read the global knobs, so a single group serves each
        // case of a test.
        return stream_frame::CreateStream<KnobStream>(
            *this, texts, [](KnobStream &) { return g_knobs.make; }, [](KnobStream &) { return g_knobs.connect; });
    }
    void DestoryStream(unsigned streamId) override { stream_frame::DestroyInGroup(*this, streamId); }
};

// N is not used in the body; it gives each table row a function of its own.
template <int N>
MediaStreamGroup *Make(int type, int maxStreams)
{
    return new KnobGroup(type, maxStreams);
}

MediaStreamGroup *NoGroup(int, int)
{
    return nullptr;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        g_knobs = Knobs();
    }
    void TearDown() override
    {
        // The registry outlives a test, so the types are given back here. 0x4f20000 never gets a
        // group, so its unload has to cope with an absent one.
        for (int type : {0x4f10000, 0x4f20000, 0x4f30000}) {
            stream_frame::Unload(static_cast<uint32_t>(type));
        }
    }
};

TEST_F(FrameTest, LoadReportsTheRegisteredTypesInEitherOrderAndSkipsWhatCannotBeMade)
{
    const stream_frame::GroupRow rows[] = {
        {0x4f10000, 2, Make<1>},
        {0x4f20000, 3, NoGroup},
        {0x4f30000, 1, Make<3>},
    };
    for (stream_frame::Order order : {stream_frame::Order::RegisterThenAppend, stream_frame::Order::AppendThenRegister}) {
        const stream_frame::Library library = {rows, 3, order};
        std::vector<uint32_t> queried;
        // The query lists 0x4f20000 as well, because it goes by the rows and makes nothing; the
        // load below reports two of the three types.
        stream_frame::Query(library, &queried);
        EXPECT_EQ(queried, (std::vector<uint32_t>{0x4f10000, 0x4f20000, 0x4f30000}));
        LoadInfo info;
        // A row whose function yields no group is passed over and does not fail the load: the
        // result stays 0 and the third row is still registered.
        EXPECT_EQ(stream_frame::Load(library, &info), 0);
        EXPECT_EQ(info.registeredTypes, (std::vector<uint32_t>{0x4f10000, 0x4f30000}));
        EXPECT_NE(MediaStreamGroup::GetGroup(0x4f10000), nullptr);
        EXPECT_EQ(MediaStreamGroup::GetGroup(0x4f20000), nullptr);
        // A second load registers nothing and reports nothing.
        MediaStreamGroup *first = MediaStreamGroup::GetGroup(0x4f10000);
        LoadInfo again;
        EXPECT_EQ(stream_frame::Load(library, &again), 0);
        EXPECT_TRUE(again.registeredTypes.empty());
        EXPECT_EQ(MediaStreamGroup::GetGroup(0x4f10000), first);
        // Empties the registry between the two orders; otherwise the second round would meet the
        // first round's groups and report no types.
        TearDown();
        EXPECT_EQ(MediaStreamGroup::GetGroup(0x4f10000), nullptr);
    }
    // A query list of its own replaces the rows' order.
    const uint32_t listed[] = {0x4f30000, 0x4f10000};
    const stream_frame::Library library = {rows, 3, stream_frame::Order::RegisterThenAppend, listed, 2};
    std::vector<uint32_t> queried;
    stream_frame::Query(library, &queried);
    EXPECT_EQ(queried, (std::vector<uint32_t>{0x4f30000, 0x4f10000}));
    // Without a place to report the types, the load is refused.
    EXPECT_EQ(stream_frame::Load(library, nullptr), -1);
}

TEST_F(FrameTest, EachFailedCreationStepLogsItsTextAndLeavesTheSlotFree)
{
    // One slot on purpose: if a failed creation kept its id, the next case would end with "no id"
    // instead of its own result.
    const stream_frame::GroupRow rows[] = {{0x4f10000, 1, Make<1>}};
    LoadInfo info;
    ASSERT_EQ(stream_frame::Load({rows, 1, stream_frame::Order::RegisterThenAppend}, &info), 0);
    struct Case {
        int make;
        int connect;
        const char *text; // the id is appended
        bool created;
    };
    // The success comes last because it keeps the slot.
    const Case cases[] = {
        {-1, 0, "controllers of 0x4f10000, ", false},
        {0, -1, "connection of ", false},
        {0, 0, "", true},
    };
    uint32_t counter = 0;
    for (const Case &c : cases) {
        Log().Clear();
        g_knobs.make = c.make;
        g_knobs.connect = c.connect;
        const int releasedBefore = g_knobs.released;
        MediaStream *stream = IMediaStream::CreateStream(0x4f10000);
        const std::vector<std::string> lines = Log().Lines();
        if (!c.created) {
            EXPECT_EQ(stream, nullptr);
            ASSERT_EQ(lines.size(), 1u);
            // rfind with position 0 tests for a prefix, so the id that ends the line may have any
            // value.
            EXPECT_EQ(lines[0].rfind(Line(MediaLogger::ERROR, "CreateStream", "KnobGroup", c.text), 0), 0u) << lines[0];
            EXPECT_EQ(g_knobs.released, releasedBefore + 1);
            EXPECT_EQ(IMediaStream::QueryStream(0x4f10000), nullptr);
        } else {
            ASSERT_NE(stream, nullptr);
            EXPECT_TRUE(lines.empty());
            // The top four bits of the id, for example 0x14f10000 >> 28 = 1; the check at the end
            // wants them nonzero.
            counter = stream->StreamId() >> 28;
        }
    }
    // The one slot is taken: the next creation has no id.
    Log().Clear();
    EXPECT_EQ(IMediaStream::CreateStream(0x4f10000), nullptr);
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{Line(MediaLogger::ERROR, "CreateStream", "KnobGroup", "no id")}));
    EXPECT_NE(counter, 0u);
}

TEST_F(FrameTest, APrintedBlockThatDoesNotFitIsReplacedByItsFailureText)
{
    // The id takes 10 characters and is padded on the right to 13; with the format's own space
    // that makes four blanks.
    EXPECT_EQ(stream_frame::PrintBlock("Test Stream", "streamId: %#-13x runStatus: %s\r\n", 0x14f10000u, "RUNNING"),
              "[Test Stream]\r\nstreamId: 0x14f10000    runStatus: RUNNING\r\n");
    const std::string fits(125, 'a');
    // 127 characters and the terminating zero fill the 128 bytes.
    EXPECT_EQ(stream_frame::PrintBlock("Test Stream", "%s\r\n", fits.c_str()), "[Test Stream]\r\n" + fits + "\r\n");
    // 126 + 2 = 128 characters leave no room for the terminating zero, so heading and body both
    // give way to the failure text. The heading lies outside the bound: the block that fits is 15
    // characters longer with it.
    const std::string longer(126, 'a');
    EXPECT_EQ(stream_frame::PrintBlock("Test Stream", "%s\r\n", longer.c_str()), "get Test Stream param failed!");
}

} // namespace
