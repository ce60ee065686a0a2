// Reading message heads out of the receive buffer: start lines, header lines, the header that
// decides where the body ends, and the 4096-byte limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// Runs HTTP_ReadHeader on byte strings and checks the result code, the message record and how far
// the input was consumed. Parse copies the bytes into a Parsed, which keeps the buffer, both
// positions and the record together until the test ends. One table drives the result, status and
// body-length checks. Separate tests read the text of single fields, probe the size limits and
// parse twice into one record.
struct Parsed {
    uint32_t result;
    uint32_t parsed;
    uint32_t filled;
    HttpMessage *m = nullptr;
    std::vector<uint8_t> buffer;

    // Frees the record left by the last parse. A copied Parsed would free the same record twice,
    // so Parse fills one by reference.
    ~Parsed() { LibStrHTTP_DestructPacket(m); }
    std::string Text(uint32_t off, uint32_t len) const
    {
        // Offsets count from the message's own headerBlock, not from buffer, and m must not be
        // null.
        return std::string(reinterpret_cast<const char *>(m->headerBlock + off), len);
    }
    std::string Name(const HttpHeaderNode *h) const { return Text(h->nameOffset, h->nameLength); }
    std::string Value(const HttpHeaderNode *h) const { return Text(h->valueOffset, h->valueLength); }
};

// The buffer holds just the bytes and one zero, whatever capacity says. Capacity only tells the
// parser how much could arrive, so a test can pretend to have 8192 bytes of room.
void Parse(Parsed &p, const std::string &bytes, const char *method = "GET", uint32_t capacity = HTTP_RECV_SIZE)
{
    p.buffer.assign(bytes.begin(), bytes.end());
    // This zero lies past filled, so it is not part of the input.
    p.buffer.push_back(0);
    p.parsed = 0;
    p.filled = static_cast<uint32_t>(bytes.size());
    p.result = HTTP_ReadHeader(p.buffer.data(), capacity, &p.parsed, &p.filled, &p.m, method);
}

enum { kStart, kHead, kAll };

struct HeadCase {
    const char *name;
    std::string bytes;
    const char *method;
    // For NEED_MORE and ERROR this is the one column checked; the zeros after it are fillers.
    uint32_t result;
    // A request line has no status, and the record then holds -1.
    int32_t status;
    int where; // expected parsed position: kStart, kHead (after the blank line) or kAll
    uint32_t contentLength;
    uint32_t chunked;
};

class HeadParse : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadParse, ResultStatusAndPositions)
{
    const HeadCase &c = GetParam();
    Parsed p;
    Parse(p, c.bytes, c.method);
    // Has to stop the test on a mismatch, because the checks below read m.
    ASSERT_EQ(p.result, c.result);
    if (c.result == HTTP_HEADER_NEED_MORE || c.result == HTTP_HEADER_ERROR) {
        return;
    }
    ASSERT_NE(p.m, nullptr);
    EXPECT_EQ(p.m->status, c.status);
    // With kCl10 + "12345" the head is 39 bytes and filled is 44, so kHead expects 39. With all
    // ten body bytes kAll expects 49.
    const uint32_t expected = c.where == kStart ? 0u : c.where == kHead ? p.m->headerLength : p.filled;
    EXPECT_EQ(p.parsed, expected);
    EXPECT_EQ(p.m->contentLength, c.contentLength);
    EXPECT_EQ(p.m->chunked, c.chunked);
}

const std::string kCl10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
const std::string kChunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Of Content-Length and Transfer-Encoding the first one in the head decides, and the other leaves
// its field at 0. A HEAD answer is complete after its head and reports length 0 even though the
// header says 10. Without a deciding header the result is COMPLETE with parsed still at 0, even
// when body bytes follow. A status line needs the blank after the code: "204 " parses, "204" does
// not. In ChunkDataLikeTheEnd the size 10 is hex for 16, so the "0" line is still chunk data.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadParse,
    ::testing::Values(
        HeadCase{"TooShort", "HTT", "GET", HTTP_HEADER_NEED_MORE, 0, 0, 0, 0},
        HeadCase{"NoBlankLine", "HTTP/1.1 200 OK\r\nA: b\r\n", "GET", HTTP_HEADER_NEED_MORE, 0, 0, 0, 0},
        HeadCase{"StatusWithoutReason", "HTTP/1.1 204\r\n\r\n", "GET", HTTP_HEADER_ERROR, 0, 0, 0, 0},
        HeadCase{"StatusTrailingBlank", "HTTP/1.1 204 \r\n\r\n", "GET", HTTP_HEADER_COMPLETE, 204, kStart, 0, 0},
        HeadCase{"RequestOneWord", "GET\r\n\r\n", "GET", HTTP_HEADER_ERROR, 0, 0, 0, 0},
        HeadCase{"RequestLine", "GET /x HTTP/1.0\r\nHost:a\r\n\r\n", "GET", HTTP_HEADER_COMPLETE, -1, kStart, 0, 0},
        HeadCase{"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", "GET", HTTP_HEADER_ERROR, 0, 0, 0, 0},
        HeadCase{"HeaderColonFirst", "HTTP/1.1 200 OK\r\n:x\r\n\r\n", "GET", HTTP_HEADER_ERROR, 0, 0, 0, 0},
        HeadCase{"ContentLengthPending", kCl10 + "12345", "GET", HTTP_HEADER_BODY_PENDING, 200, kHead, 10, 0},
        HeadCase{"ContentLengthComplete", kCl10 + "0123456789", "GET", HTTP_HEADER_COMPLETE, 200, kAll, 10, 0},
        HeadCase{"ContentLengthAnyCase", "HTTP/1.1 200 OK\r\nCONTENT-length:0\r\n\r\n", "GET",
                 HTTP_HEADER_COMPLETE, 200, kAll, 0, 0},
        HeadCase{"ContentLengthLongerNameIgnored", "HTTP/1.1 200 OK\r\nContent-Lengthx: 5\r\n\r\n", "GET",
                 HTTP_HEADER_COMPLETE, 200, kStart, 0, 0},
        HeadCase{"HeadMethodComplete", kCl10, "HEAD", HTTP_HEADER_COMPLETE, 200, kHead, 0, 0},
        HeadCase{"ChunkedPending", kChunk + "5\r\nhello\r\n", "GET", HTTP_HEADER_BODY_PENDING, 200, kHead, 0, 1},
        // The chunk decoder alone decides where a chunked body ends.
        HeadCase{"ChunkedOnlyLastChunk", kChunk + "0\r\n\r\n", "GET", HTTP_HEADER_BODY_PENDING, 200, kHead, 0, 1},
        HeadCase{"ChunkedAllThere", kChunk + "5\r\nhello\r\n0\r\n\r\n", "GET", HTTP_HEADER_BODY_PENDING, 200, kHead, 0,
                 1},
        HeadCase{"ChunkDataLikeTheEnd", kChunk + "10\r\nab\r\n0\r\n", "GET", HTTP_HEADER_BODY_PENDING, 200, kHead, 0, 1},
        HeadCase{"ChunkedBeforeLength",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n", "GET",
                 HTTP_HEADER_BODY_PENDING, 200, kHead, 0, 1},
        HeadCase{"LengthBeforeChunked",
                 "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n", "GET",
                 HTTP_HEADER_BODY_PENDING, 200, kHead, 10, 0},
        HeadCase{"NoDecidingHeader", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", "GET", HTTP_HEADER_COMPLETE, 200,
                 kStart, 0, 0}),
    [](const ::testing::TestParamInfo<HeadCase> &info) { return info.param.name; });

TEST(HeadParseFields, WordsAndTrimmedValuesKeepArrivalOrder)
{
    Parsed p;
    Parse(p, "HTTP/1.1 404 Not Found\r\nX-A:   a b  \r\nSet-Cookie: 1\r\nSet-Cookie: 2\r\n\r\n");
    ASSERT_EQ(p.result, HTTP_HEADER_COMPLETE);
    EXPECT_EQ(p.Text(p.m->versionOffset, p.m->versionLength), "1.1");
    EXPECT_EQ(p.Text(p.m->reasonOffset, p.m->reasonLength), "Not"); // the third word only
    // A list of pairs rather than a map, so that the order and both Set-Cookie lines are compared.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const HttpHeaderNode *h = p.m->first; h != nullptr; h = h->next) {
        headers.emplace_back(p.Name(h), p.Value(h));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"X-A", "a b"}, {"Set-Cookie", "1"}, {"Set-Cookie", "2"}};
    EXPECT_EQ(headers, expected);
    // The input is a head and nothing else, so headerLength has to count the closing blank line
    // too.
    EXPECT_EQ(p.m->headerLength, p.filled);
}

TEST(HeadParseFields, RequestTargetAndVersion)
{
    Parsed p;
    Parse(p, "POST /a/b?c=d HTTP/1.0\r\n\r\n");
    ASSERT_EQ(p.result, HTTP_HEADER_COMPLETE);
    // Requests keep their method in the first-word fields; the version fields serve requests and
    // responses alike and leave out "HTTP/".
    EXPECT_EQ(p.Text(p.m->firstOffset, p.m->firstLength), "POST");
    EXPECT_EQ(p.Text(p.m->targetOffset, p.m->targetLength), "/a/b?c=d");
    EXPECT_EQ(p.Text(p.m->versionOffset, p.m->versionLength), "1.0");
}

// A head that never ends inside the receive buffer is an error once more than 4096 bytes
// wait; one whose blank line lies within 4096 bytes parses.
TEST(HeadParseLimit, FourKilobyteBoundary)
{
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    // start is 20 bytes, so 4072 letters and the 4 closing bytes make 4096.
    std::string exact = start + std::string(4096 - start.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), 4096u);
    Parsed ok;
    Parse(ok, exact);
    EXPECT_EQ(ok.result, HTTP_HEADER_COMPLETE);

    std::string open = start + std::string(4096 - start.size(), 'a');
    Parsed waiting;
    // Capacity 8192 keeps the full-buffer rule out of play, so the 4096-byte limit alone is
    // tested: 4096 open bytes wait, 4097 fail.
    Parse(waiting, open, "GET", 8192);
    EXPECT_EQ(waiting.result, HTTP_HEADER_NEED_MORE);
    Parsed over;
    Parse(over, open + "a", "GET", 8192);
    EXPECT_EQ(over.result, HTTP_HEADER_ERROR);
    // After the error no unread bytes are left between parsed and filled.
    EXPECT_EQ(over.filled, over.parsed);
}

// With the session's own buffer, a buffer full of a head that has not ended is an error: no
// more bytes can arrive to end it.
TEST(HeadParseLimit, FullReceiveBufferWithoutTheEndIsAnError)
{
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    const std::string open = start + std::string(HTTP_RECV_SIZE - start.size(), 'a');
    Parsed almost;
    // One free byte is enough to keep waiting; the next parse fills it and fails.
    Parse(almost, open.substr(0, HTTP_RECV_SIZE - 1));
    EXPECT_EQ(almost.result, HTTP_HEADER_NEED_MORE);
    Parsed full;
    Parse(full, open);
    EXPECT_EQ(full.result, HTTP_HEADER_ERROR);
}

// A second parse replaces the first message record (the sanitizer sees any leak).
TEST(HeadParseLimit, NewParseReplacesRecord)
{
    Parsed p;
    Parse(p, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n");
    ASSERT_NE(p.m, nullptr);
    p.parsed = 0;
    // Same bytes again, with m still pointing at the first record. The parser must release that
    // one, since the destructor sees only the record m holds at the end.
    p.result = HTTP_ReadHeader(p.buffer.data(), HTTP_RECV_SIZE, &p.parsed, &p.filled, &p.m, "GET");
    EXPECT_EQ(p.result, HTTP_HEADER_COMPLETE);
    EXPECT_EQ(p.m->status, 200);
}

} // namespace
