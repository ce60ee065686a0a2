// Decoding chunked bodies as they arrive in pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// Feeds chunked bodies to HttpChunkDecode and compares what reaches the sink with the expected
// text. Feeder keeps the state that lasts between reads, namely the buffer, the fill level and the
// remainder, while Collect records output, ends and failures. The table cases run split in two and
// byte by byte. The later tests cover many chunks, sizes that stop decoding quietly, and errors
// that return false and call Fail once.
constexpr uint32_t kHead = 20; // bytes of a pretend head before the body area

// Collects what the decoder delivers.
class Collect : public HttpChunkSink {
public:
    bool Put(const uint8_t *data, uint32_t length) override
    {
        // Refusing leaves out unchanged; the decoder answers the false with Fail and its own
        // false.
        if (refuse) {
            return false;
        }
        out.append(reinterpret_cast<const char *>(data), length);
        return true;
    }
    void Part() override { ++parts; }
    void End() override { ++ends; }
    void Fail() override { ++fails; }

    std::string out;
    int parts = 0;
    int ends = 0;
    int fails = 0;
    bool refuse = false;
};

// Feeds the body in pieces the way the session does: appended at filled, decoded, repeated.
struct Feeder {
    // Filled with 'H', which is no hex digit, so reading a size from the head area would not pass
    // for a chunk.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(HTTP_RECV_SIZE, 'H');
    uint32_t filled = kHead;
    uint32_t remainder = 0;

    bool Feed(const std::string &piece, Collect &sink)
    {
        // Nothing checks the length here: a piece must fit between filled and HTTP_RECV_SIZE.
        std::memcpy(buffer.data() + filled, piece.data(), piece.size());
        filled += static_cast<uint32_t>(piece.size());
        // The decoder gets filled and remainder by address, so both carry over to the next Feed.
        return HttpChunkDecode(buffer.data(), kHead, &filled, &remainder, sink);
    }
};

struct ChunkCase {
    const char *name;
    std::string body;
    std::string decoded;
    bool ends;
};

class ChunkSplit : public ::testing::TestWithParam<ChunkCase> {};

// Every split point of the body into two reads gives the same output and one end.
TEST_P(ChunkSplit, SameOutputWhereverTheReadSplits)
{
    const ChunkCase &c = GetParam();
    // Both limits count: cut 0 makes the first read empty, and the last cut puts the whole body
    // into it.
    for (size_t cut = 0; cut <= c.body.size(); ++cut) {
        Feeder f;
        Collect sink;
        f.Feed(c.body.substr(0, cut), sink);
        if (sink.ends == 0) {
            f.Feed(c.body.substr(cut), sink);
        }
        EXPECT_EQ(sink.out, c.decoded) << "cut at " << cut;
        EXPECT_EQ(sink.ends, c.ends ? 1 : 0) << "cut at " << cut;
        EXPECT_EQ(sink.fails, 0) << "cut at " << cut;
    }
}

// One byte per read.
TEST_P(ChunkSplit, ByteByByte)
{
    const ChunkCase &c = GetParam();
    Feeder f;
    Collect sink;
    for (char ch : c.body) {
        if (sink.ends != 0) {
            break;
        }
        f.Feed(std::string(1, ch), sink);
    }
    EXPECT_EQ(sink.out, c.decoded);
    EXPECT_EQ(sink.ends, c.ends ? 1 : 0);
}

// CrLfInData shows that the size, not a line end, closes a chunk: its 4 data bytes are two CRLF
// pairs. NotFinished expects "ab" before the CRLF after it has arrived, and no end.
INSTANTIATE_TEST_SUITE_P(
    Table, ChunkSplit,
    ::testing::Values(
        ChunkCase{"Simple", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", true},
        ChunkCase{"UpperHex", "1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n", "abcdefghijklmnopqrstuvwxyz", true},
        ChunkCase{"Extensions", "5;name=value\r\nhello\r\n3 ; q=\"x\"\r\nabc\r\n0;last\r\n\r\n", "helloabc", true},
        ChunkCase{"Trailer", "3\r\nxyz\r\n0\r\nX-Trailer: 1\r\n\r\n", "xyz", true},
        ChunkCase{"CrLfInData", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", true},
        ChunkCase{"NotFinished", "5\r\nhello\r\n2\r\nab", "helloab", false}),
    [](const ::testing::TestParamInfo<ChunkCase> &info) { return info.param.name; });

TEST(ChunkDecode, LongBodyInReceiveBufferSizedReads)
{
    std::string body;
    std::string expected;
    // Sizes run from 100 (hex 64) to 1543 (hex 607), 32860 data bytes in all.
    for (int i = 0; i < 40; ++i) {
        const std::string data(100 + i * 37, static_cast<char>('a' + i % 26));
        char size[16];
        std::snprintf(size, sizeof size, "%zx", data.size());
        body += std::string(size) + "\r\n" + data + "\r\n";
        expected += data;
    }
    body += "0\r\n\r\n";
    Feeder f;
    Collect sink;
    for (size_t at = 0; at < body.size() && sink.ends == 0;) {
        // Progress relies on the decoder lowering filled between reads; with no room the piece
        // would be empty and at would stand still.
        const size_t room = HTTP_RECV_SIZE - f.filled;
        const std::string piece = body.substr(at, room);
        at += piece.size();
        f.Feed(piece, sink);
    }
    EXPECT_EQ(sink.out, expected);
    EXPECT_EQ(sink.ends, 1);
}

TEST(ChunkDecode, NonHexSizeStopsWithoutOutput)
{
    Feeder f;
    Collect sink;
    EXPECT_TRUE(f.Feed("zz\r\nhello\r\n0\r\n\r\n", sink));
    EXPECT_EQ(sink.out, "");
    EXPECT_EQ(sink.ends, 0);
    EXPECT_EQ(f.filled, kHead);
}

TEST(ChunkDecode, SizeOfMoreThanEightDigitsStops)
{
    Feeder f;
    Collect sink;
    // Nine digits with the value 5: the digit count decides, not the value.
    EXPECT_TRUE(f.Feed("000000005\r\nhello\r\n", sink));
    EXPECT_EQ(sink.out, "");
    EXPECT_EQ(f.filled, kHead);
}

TEST(ChunkDecode, HugeSizeIsAnError)
{
    Feeder f;
    Collect sink;
    // Eight digits pass the count, but the value 2147483648 is refused.
    EXPECT_FALSE(f.Feed("80000000\r\nx", sink));
    EXPECT_EQ(sink.fails, 1);
}

TEST(ChunkDecode, EndlessSizeLineIsAnError)
{
    Feeder f;
    Collect sink;
    // No CRLF ever comes, yet the decoder fails instead of waiting for more.
    EXPECT_FALSE(f.Feed("5;" + std::string(2000, 'e'), sink));
    EXPECT_EQ(sink.fails, 1);
}

TEST(ChunkDecode, RefusedPieceFailsDecoding)
{
    Feeder f;
    Collect sink;
    sink.refuse = true;
    EXPECT_FALSE(f.Feed("5\r\nhello\r\n", sink));
    EXPECT_EQ(sink.fails, 1);
}

} // namespace
