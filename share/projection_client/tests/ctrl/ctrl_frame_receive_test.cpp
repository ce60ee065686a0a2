// Receiving: the byte stream cut into frames however the reads fall, and the frames the stream
// can no longer be followed after.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ctrl_frame.h"
#include "ctrl_frame_test_wire.h"

using namespace ctrltest;

namespace {

class Receiver : public RecordingTable {
protected:
    void SetUp() override
    {
        RecordingTable::SetUp();
        rx_ = std::make_unique<CtrlFrameReassembly>();
        rx_->fill = 0;
    }
    // Feeds the stream in reads of the given sizes (the last size repeats); every read must be
    // taken without loss.
    void Feed(const Bytes &stream, const std::vector<size_t> &reads)
    {
        size_t at = 0;
        size_t r = 0;
        while (at < stream.size()) {
            size_t n = std::min(reads[std::min(r, reads.size() - 1)], stream.size() - at);
            ASSERT_EQ(CtrlFrameReceive(rx_.get(), session_.flags, stream.data() + at, uint32_t(n)), CTRL_RECV_OK)
                << "read at " << at;
            at += n;
            ++r;
        }
    }
    uint32_t Receive(const Bytes &bytes)
    {
        return CtrlFrameReceive(rx_.get(), session_.flags, bytes.data(), uint32_t(bytes.size()));
    }
    std::unique_ptr<CtrlFrameReassembly> rx_;
};

// Frames of both forms, one with two messages, of different lengths.
Bytes MixedStream()
{
    return Cat({
        Frame(CompactMsg(21000, 1, 0)),
        Frame(DataMsg(31005, JsonText("{\"videoCaps\":[]}"))),
        Frame(Cat({CompactMsg(21012, 30, 2048), CompactMsg(21015, 1, 0)}), "[123"),
        Frame(DataMsg(40003, Bytes(20, 0x5a))),
        Frame(DataMsg(36103, JsonText("87654321")), "[05]"),
    });
}

std::vector<Call> MixedCalls()
{
    return {
        C(21000, 1, 0),
        D(31005, JsonText("{\"videoCaps\":[]}")),
        C(21012, 30, 2048),
        C(21015, 1, 0),
        D(40003, Bytes(20, 0x5a)),
        D(36103, JsonText("87654321")),
    };
}

TEST_F(Receiver, FramesAreCutOutHoweverTheReadsFall)
{
    const struct {
        const char *name;
        std::vector<size_t> reads;
    } cases[] = {
        {"all in one read", {1 << 20}},
        {"one byte at a time", {1}},
        {"head split from its length", {2, 5, 1}},
        {"reads of 7", {7}},
        {"reads of 23", {23}},
        {"first frame and a bit, then the rest", {25, 1 << 20}},
    };
    const Bytes stream = MixedStream();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        Feed(stream, c.reads);
        EXPECT_EQ(Calls(), MixedCalls());
        EXPECT_EQ(rx_->fill, 0u);
    }
}

TEST_F(Receiver, AFrameIsDispatchedWhenItsLastByteArrives)
{
    const Bytes frame = Frame(DataMsg(31010, JsonText("{\"status\":1}")));
    Bytes head(frame.begin(), frame.end() - 1);
    ASSERT_EQ(Receive(head), CTRL_RECV_OK);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(Receive(Bytes{frame.back()}), CTRL_RECV_OK);
    EXPECT_EQ(Calls(), std::vector<Call>{D(31010, JsonText("{\"status\":1}"))});
}

TEST_F(Receiver, TwoFramesInOneReadAreBothDispatched)
{
    ASSERT_EQ(Receive(Cat({Frame(CompactMsg(21006, 0, 0)), Frame(CompactMsg(21007, 0, 0))})), CTRL_RECV_OK);
    EXPECT_EQ(Calls(), (std::vector<Call>{C(21006, 0, 0), C(21007, 0, 0)}));
}

TEST_F(Receiver, AReadLargerThanTheBufferLosesNothing)
{
    // The reader gathers up to about 6 KB per round: three frames of 2 KB each arrive at once.
    std::vector<Call> expected;
    Bytes stream;
    for (int i = 0; i < 3; ++i) {
        Bytes json(2000, uint8_t('a' + i));
        json.back() = 0;
        stream = Cat({stream, Frame(DataMsg(51002, json))});
        expected.push_back(D(51002, json));
    }
    ASSERT_GT(stream.size(), kCtrlRecvBufferSize);
    ASSERT_EQ(Receive(stream), CTRL_RECV_OK);
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(rx_->fill, 0u);
}

TEST_F(Receiver, TheLongestFrameFillsTheWholeBuffer)
{
    Bytes data(kCtrlRecvBufferSize - 8 - 12, 0x33);
    const Bytes frame = Frame(DataMsg(36102, data));
    ASSERT_EQ(frame.size(), kCtrlRecvBufferSize);
    Feed(Cat({Frame(CompactMsg(21009, 0, 0)), frame}), {100});
    EXPECT_EQ(Calls(), (std::vector<Call>{C(21009, 0, 0), D(36102, data)}));
}

TEST_F(Receiver, AFrameLongerThanTheBufferIsLossOfTheProtocol)
{
    const struct {
        const char *name;
        uint32_t declared;
    } cases[] = {
        {"one byte too long", kCtrlRecvBufferSize - 8 + 1},
        {"garbage length", 0x41414141},
        {"largest length", 0xffffffffu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        // A whole good frame comes first and is still handled; the long one is refused as soon
        // as its length is in, whatever follows it in the same read.
        Bytes bad;
        PutText(bad, "[07]");
        PutLe32(bad, c.declared);
        PutText(bad, "dddd");
        Bytes stream = Cat({Frame(CompactMsg(21014, 2, 3)), bad, Frame(CompactMsg(21005, 0, 0))});
        EXPECT_EQ(Receive(stream), CTRL_RECV_PROTOCOL_LOST);
        EXPECT_EQ(rx_->fill, 0u);
        EXPECT_EQ(Calls(), std::vector<Call>{C(21014, 2, 3)});
        // Announced over a trickle, it is refused once its length is complete.
        Calls().clear();
        uint32_t last = CTRL_RECV_OK;
        for (size_t i = 0; i < 8 && last == CTRL_RECV_OK; ++i) {
            last = Receive(Bytes{bad[i]});
            EXPECT_EQ(last, i < 7 ? CTRL_RECV_OK : CTRL_RECV_PROTOCOL_LOST) << i;
        }
        EXPECT_EQ(rx_->fill, 0u);
        // A new connection's stream is read from a clean start.
        ASSERT_EQ(Receive(Frame(CompactMsg(21000, 1, 0))), CTRL_RECV_OK);
        EXPECT_EQ(Calls(), std::vector<Call>{C(21000, 1, 0)});
    }
}

TEST_F(Receiver, ShortAndGarbageFramesAreDroppedAndTheStreamGoesOn)
{
    const struct {
        const char *name;
        Bytes frame;
    } cases[] = {
        {"empty block", Frame({})},
        {"block of three bytes", Frame({'d', 'd', 'd'})},
        {"block of neither form", Frame(Cat({Bytes{'d', 'c', 'd', 'c'}, CompactMsg(21000, 1, 0)}))},
        {"mixed-case marker", Frame(Bytes{'D', 'D', 'D', 'D', 0x52, 0x08, 0, 0, 0, 0, 0, 0})},
        {"data header cut short", Frame(Bytes{'d', 'd', 'd', 'd', 0x79, 0x18, 0, 0, 0})},
        {"compact message cut short", Frame(Bytes{'c', 'c', 'c', 'c', 0x52, 0x08, 0, 0, 0, 0, 0, 1})},
        {"data length past the block", Frame(Cat({Bytes{'d', 'd', 'd', 'd', 0x7a, 0x6d, 0, 0, 0, 0, 0, 9}, Bytes(8, 'x')}))},
        {"data length of 4 GiB", Frame(Cat({Bytes{'d', 'd', 'd', 'd', 0x7a, 0x6d, 0, 0, 0xff, 0xff, 0xff, 0xff}, Bytes(8, 'x')}))},
        {"random bytes", Frame(Bytes{0x13, 0x37, 0xca, 0xfe, 0xba, 0xbe, 0, 1, 2, 3, 4, 5, 6, 7})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        Feed(Cat({c.frame, Frame(CompactMsg(21003, 0, 0))}), {1 << 20});
        EXPECT_EQ(Calls(), std::vector<Call>{C(21003, 0, 0)});
        Calls().clear();
        Feed(Cat({c.frame, Frame(CompactMsg(21003, 0, 0))}), {1});
        EXPECT_EQ(Calls(), std::vector<Call>{C(21003, 0, 0)});
        EXPECT_EQ(rx_->fill, 0u);
    }
}

TEST_F(Receiver, AnEmptyReadChangesNothing)
{
    ASSERT_EQ(CtrlFrameReceive(rx_.get(), session_.flags, nullptr, 0), CTRL_RECV_OK);
    EXPECT_EQ(rx_->fill, 0u);
    const Bytes frame = Frame(CompactMsg(21010, 0, 0));
    ASSERT_EQ(Receive(Bytes(frame.begin(), frame.begin() + 5)), CTRL_RECV_OK);
    ASSERT_EQ(CtrlFrameReceive(rx_.get(), session_.flags, nullptr, 0), CTRL_RECV_OK);
    EXPECT_EQ(rx_->fill, 5u);
    ASSERT_EQ(Receive(Bytes(frame.begin() + 5, frame.end())), CTRL_RECV_OK);
    EXPECT_EQ(Calls(), std::vector<Call>{C(21010, 0, 0)});
}

TEST_F(Receiver, DecodeRefusesFramesThatAreTooShortForWhatTheyAnnounce)
{
    const Bytes good = Frame(CompactMsg(21013, 4, 5));
    EXPECT_EQ(CtrlFrameDecode(session_.flags, good.data(), uint32_t(good.size())), 0u);
    EXPECT_EQ(CtrlFrameDecode(session_.flags, good.data(), 8), 1u);
    EXPECT_EQ(CtrlFrameDecode(session_.flags, good.data(), uint32_t(good.size() - 1)), 1u);
    EXPECT_EQ(Calls(), std::vector<Call>{C(21013, 4, 5)});
}

}  // namespace
