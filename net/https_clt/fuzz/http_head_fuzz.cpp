// Response streams from the network as the session receives them: in pieces of varying size
// into the session's own receive buffer, heads, bodies of a stated length and chunked bodies
// one after another on one connection, for as long as the input lasts (well past the buffer's
// size). Whatever the bytes: the result is one of the four, the positions stay inside the
// bytes received, every header lies inside the head, a full buffer is never left waiting for
// more, and the chunk decoder gives out no more bytes than it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "http_internal.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

void CheckMessage(const std::vector<uint8_t> &buffer, uint32_t parsedBefore, uint32_t filled, const HttpMessage *m)
{
    Require(m->headerBlock == buffer.data() + parsedBefore);
    Require(m->headerLength >= 4 && parsedBefore + m->headerLength <= filled);
    Require(m->versionOffset + m->versionLength <= m->headerLength);
    Require(m->reasonOffset + m->reasonLength <= m->headerLength);
    for (const HttpHeaderNode *h = m->first; h != nullptr; h = h->next) {
        Require(h->nameLength > 0);
        Require(h->nameOffset + h->nameLength < m->headerLength);
        Require(h->valueOffset + h->valueLength <= m->headerLength);
        Require(std::memchr(m->headerBlock + h->nameOffset, ':', h->nameLength) == nullptr);
    }
}

class CountingSink : public HttpChunkSink {
public:
    bool Put(const uint8_t *, uint32_t length) override
    {
        out += length;
        return true;
    }
    void Part() override {}
    void End() override { ended = true; }
    void Fail() override { failed = true; }

    uint64_t out = 0;
    bool ended = false;
    bool failed = false;
};

enum class Stage { kHead, kLength, kChunked };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 16 * HTTP_RECV_SIZE) {
        return 0;
    }
    const char *method = (data[0] & 1) != 0 ? "HEAD" : "GET";
    uint32_t draw = data[1] * 2654435761u + 1u;
    data += 2;
    size -= 2;

    std::vector<uint8_t> buffer(HTTP_RECV_SIZE + 1, 0);
    uint32_t parsed = 0;
    uint32_t filled = 0;
    uint32_t remainder = 0;
    uint32_t bodyLeft = 0;
    uint32_t headEnd = 0; // end of the current response's head in the buffer
    HttpMessage *m = nullptr;
    Stage stage = Stage::kHead;
    uint64_t fedToDecoder = 0;
    CountingSink sink;
    size_t at = 0;
    while (at < size) {
        // The next read: up to what the connection has and the buffer can take.
        draw = draw * 1103515245u + 12345u;
        uint32_t piece = 1u + (draw >> 16) % 1500u;
        if (filled >= HTTP_RECV_SIZE) {
            // Only body bytes already counted are dropped to make room, as the session does; a
            // head that leaves no room for a body ends the connection.
            Require(stage != Stage::kHead);
            if (headEnd >= HTTP_RECV_SIZE) {
                break;
            }
            filled = headEnd;
            parsed = headEnd;
        }
        const uint32_t room = HTTP_RECV_SIZE - filled;
        if (piece > room) {
            piece = room;
        }
        if (piece > size - at) {
            piece = static_cast<uint32_t>(size - at);
        }
        std::memcpy(buffer.data() + filled, data + at, piece);
        at += piece;
        filled += piece;

        if (stage == Stage::kHead) {
            const uint32_t before = parsed;
            const uint32_t result = HTTP_ReadHeader(buffer.data(), HTTP_RECV_SIZE, &parsed, &filled, &m, method);
            Require(result <= HTTP_HEADER_ERROR);
            Require(parsed <= filled && filled <= HTTP_RECV_SIZE);
            if (result == HTTP_HEADER_NEED_MORE) {
                Require(filled < HTTP_RECV_SIZE); // a full buffer never waits for the end of a head
                continue;
            }
            if (result == HTTP_HEADER_ERROR) {
                break; // the session closes the connection
            }
            Require(m != nullptr);
            CheckMessage(buffer, before, filled, m);
            if (m->chunked != 0) {
                Require(result == HTTP_HEADER_BODY_PENDING); // only the decoder finds the end
                stage = Stage::kChunked;
                // The decoder works on the body area after the head, as the session's does.
                std::memmove(buffer.data(), buffer.data() + before, filled - before);
                filled -= before;
                parsed = m->headerLength;
                headEnd = parsed;
                remainder = 0;
                m->headerBlock = buffer.data();
            } else if (result == HTTP_HEADER_BODY_PENDING) {
                stage = Stage::kLength;
                headEnd = parsed;
                bodyLeft = m->contentLength - (filled - parsed);
                parsed = filled;
                continue;
            } else {
                if (parsed == before) {
                    break; // no length: the body runs until the connection ends
                }
                // Complete: the next response starts with what follows.
                std::memmove(buffer.data(), buffer.data() + parsed, filled - parsed);
                filled -= parsed;
                parsed = 0;
                continue;
            }
        }
        if (stage == Stage::kLength) {
            const uint32_t got = filled - parsed;
            if (got < bodyLeft) {
                bodyLeft -= got;
                parsed = filled;
                continue;
            }
            const uint32_t after = parsed + bodyLeft;
            std::memmove(buffer.data(), buffer.data() + after, filled - after);
            filled -= after;
            parsed = 0;
            bodyLeft = 0;
            stage = Stage::kHead;
            continue;
        }
        // Chunked: the decoder takes everything after the head.
        const uint32_t headerLength = parsed;
        fedToDecoder += filled - headerLength;
        const uint32_t kept = filled;
        const bool ok = HttpChunkDecode(buffer.data(), headerLength, &filled, &remainder, sink);
        Require(filled >= headerLength && filled <= kept);
        if (!ok || sink.failed) {
            break; // a broken body ends the connection (the decoder's position is not told)
        }
        if (!sink.ended) {
            fedToDecoder -= filled - headerLength; // bytes kept for the next round are fed again
        }
        Require(sink.out <= fedToDecoder);
        if (sink.ended) {
            sink.ended = false;
            LibStrHTTP_DestructPacket(m);
            m = nullptr;
            filled = 0;
            parsed = 0;
            remainder = 0;
            stage = Stage::kHead;
        }
    }
    LibStrHTTP_DestructPacket(m);
    return 0;
}
