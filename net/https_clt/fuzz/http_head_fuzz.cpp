// Response heads from the network through the head parser: whatever the bytes, the result is
// one of the four, the positions stay inside the bytes received, every header lies inside the
// head, and a head received in two reads parses as when it came in one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "http_internal.h"

namespace {

struct Outcome {
    uint32_t result;
    uint32_t parsed;
    int32_t status;
    uint32_t headerLength;
    uint32_t contentLength;
    uint32_t chunked;
    uint32_t headers;
};

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

Outcome Check(std::vector<uint8_t> &buffer, uint32_t filled, const char *method, HttpMessage **m)
{
    uint32_t parsed = 0;
    const uint32_t result = HTTP_ReadHeader(buffer.data(), HTTP_RECV_SIZE, &parsed, &filled, m, method);
    Require(result <= HTTP_HEADER_ERROR);
    Require(parsed <= filled);
    Outcome o{result, parsed, 0, 0, 0, 0, 0};
    if ((result == HTTP_HEADER_BODY_PENDING || result == HTTP_HEADER_COMPLETE) && *m != nullptr) {
        const HttpMessage *msg = *m;
        Require(msg->headerBlock == buffer.data());
        Require(msg->headerLength >= 4 && msg->headerLength <= filled);
        Require(msg->versionOffset + msg->versionLength <= msg->headerLength);
        Require(msg->reasonOffset + msg->reasonLength <= msg->headerLength);
        for (const HttpHeaderNode *h = msg->first; h != nullptr; h = h->next) {
            Require(h->nameLength > 0);
            Require(h->nameOffset + h->nameLength < msg->headerLength);
            Require(h->valueOffset + h->valueLength <= msg->headerLength);
            Require(std::memchr(buffer.data() + h->nameOffset, ':', h->nameLength) == nullptr);
            ++o.headers;
        }
        o.status = msg->status;
        o.headerLength = msg->headerLength;
        o.contentLength = msg->contentLength;
        o.chunked = msg->chunked;
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > HTTP_RECV_SIZE) {
        return 0;
    }
    const char *method = (data[0] & 1) != 0 ? "HEAD" : "GET";
    const uint32_t cut = data[0] % (size + 1);
    std::vector<uint8_t> buffer(HTTP_RECV_SIZE + 1, 0);
    std::memcpy(buffer.data(), data, size);
    HttpMessage *whole = nullptr;
    const Outcome once = Check(buffer, static_cast<uint32_t>(size), method, &whole);
    LibStrHTTP_DestructPacket(whole);

    // The same bytes in two reads: a first part that is not yet a head changes nothing.
    HttpMessage *split = nullptr;
    const Outcome first = Check(buffer, cut, method, &split);
    if (first.result == HTTP_HEADER_NEED_MORE) {
        const Outcome second = Check(buffer, static_cast<uint32_t>(size), method, &split);
        Require(second.result == once.result && second.parsed == once.parsed && second.status == once.status &&
                second.headerLength == once.headerLength && second.contentLength == once.contentLength &&
                second.chunked == once.chunked && second.headers == once.headers);
    }
    LibStrHTTP_DestructPacket(split);
    return 0;
}
