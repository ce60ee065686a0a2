// Chunked bodies: the input describes chunks (sizes, extensions, data) and where the reads
// split; the body is encoded, decoded read by read, and must come out as the data that went
// in. The raw input is also decoded as a body as it is: whatever comes out never exceeds what
// came in.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http_internal.h"

namespace {

constexpr uint32_t kHead = 16;

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

class Collect : public HttpChunkSink {
public:
    bool Put(const uint8_t *data, uint32_t length) override
    {
        out.append(reinterpret_cast<const char *>(data), length);
        return true;
    }
    void Part() override {}
    void End() override { ++ends; }
    void Fail() override { ++fails; }
    std::string out;
    int ends = 0;
    int fails = 0;
};

// Feeds body in reads of the given sizes (cycled); returns what was decoded.
Collect Decode(const std::string &body, const std::string &reads)
{
    Collect sink;
    std::string buffer(HTTP_RECV_SIZE, 'H');
    uint32_t filled = kHead;
    uint32_t remainder = 0;
    size_t at = 0;
    size_t turn = 0;
    while (at < body.size() && sink.ends == 0 && sink.fails == 0) {
        const size_t want = reads.empty() ? 4096 : static_cast<unsigned char>(reads[turn++ % reads.size()]) + 1u;
        const size_t room = HTTP_RECV_SIZE - filled;
        const size_t n = std::min({want, room, body.size() - at});
        if (n == 0) {
            break; // a size line longer than the buffer: the decoder has failed it already
        }
        std::memcpy(&buffer[filled], body.data() + at, n);
        at += n;
        filled += static_cast<uint32_t>(n);
        (void)HttpChunkDecode(reinterpret_cast<uint8_t *>(&buffer[0]), kHead, &filled, &remainder, sink);
        Require(filled >= kHead && filled <= HTTP_RECV_SIZE);
    }
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const Collect raw = Decode(input, input.substr(0, 8));
    Require(raw.out.size() <= input.size());

    // Round trip: byte 0 selects extensions, the rest is cut into chunks by the bytes' values.
    std::string body;
    std::string expected;
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] % 200u + 1u, size - at - 1 > 0 ? size - at - 1 : 0);
        if (n == 0) {
            break;
        }
        const std::string part = input.substr(at + 1, n);
        char line[32];
        std::snprintf(line, sizeof line, (size > 0 && (data[0] & 1) != 0) ? "%zX;x=\"y\"\r\n" : "%zx\r\n", n);
        body += line + part + "\r\n";
        expected += part;
        at += 1 + n;
    }
    body += "0\r\n\r\n";
    const Collect decoded = Decode(body, input.substr(0, 4));
    Require(decoded.fails == 0);
    Require(decoded.ends == 1);
    Require(decoded.out == expected);
    return 0;
}
