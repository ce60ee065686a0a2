// The chunk decoder: chunked bodies out of the receive buffer, across as many reads as they take.
#include "http_internal.h"

// Decodes the body bytes between headerLength and *filled, passing chunk data to the sink, and can
// stop anywhere and resume on the next call. What carries over is *remainder, the bytes the
// current chunk still owes including its closing CR LF, and an unfinished size line kept at
// headerLength. False is returned only after sink.Fail().
bool HttpChunkDecode(uint8_t *buffer, uint32_t headerLength, uint32_t *filled, uint32_t *remainder,
                     HttpChunkSink &sink)
{
    constexpr uint32_t kMaxSizeLine = 1024; // size text, extensions and line end
    uint32_t pos = headerLength;
    const uint32_t end = *filled;
    if (*remainder > 0) {
        const uint32_t avail = end - pos;
        // Above 2, data is still owed; at 2 or 1, only line-end bytes are, and these are skipped
        // without reaching the sink.
        if (*remainder > 2) {
            const uint32_t missing = *remainder - 2;
            const uint32_t take = avail < missing ? avail : missing;
            if (take > 0) {
                if (!sink.Put(buffer + pos, take)) {
                    sink.Fail();
                    return false;
                }
                sink.Part();
            }
            pos += take;
            *remainder -= take;
            if (*remainder > 2) {
                *filled = headerLength;
                return true;
            }
        }
        const uint32_t left = end - pos;
        if (left < *remainder) {
            *remainder -= left;
            *filled = headerLength;
            return true;
        }
        pos += *remainder;
        *remainder = 0;
    }
    for (;;) {
        const uint32_t left = end - pos;
        if (left == 0) {
            *filled = headerLength;
            return true;
        }
        uint32_t lineEnd = pos;
        while (lineEnd + 1 < end && !(buffer[lineEnd] == '\r' && buffer[lineEnd + 1] == '\n')) {
            ++lineEnd;
        }
        // A CR as the last byte also lands here, since its LF may come with the next read.
        if (lineEnd + 1 >= end) {
            // The size line is not complete yet: keep it at the start of the body area.
            if (left > kMaxSizeLine) {
                sink.Fail();
                return false;
            }
            // The ranges can overlap, hence memmove. The next read appends behind the kept bytes,
            // and *remainder is 0, so the next call scans the line again from its start.
            std::memmove(buffer + headerLength, buffer + pos, left);
            *filled = headerLength + left;
            return true;
        }
        // Size text: hex digits before a blank, the line end or a chunk extension (";...").
        uint32_t digits = 0;
        while (pos + digits < lineEnd && buffer[pos + digits] != ' ' && buffer[pos + digits] != ';' &&
               buffer[pos + digits] != '\t' && buffer[pos + digits] != '\0') {
            ++digits;
        }
        char text[9]{};
        if (digits == 0 || digits > 8) {
            *filled = headerLength;
            return true;
        }
        std::memcpy(text, buffer + pos, digits);
        const int32_t size = HTTP_HexStrToInteger(text, 8);
        if (size < -1) {
            sink.Fail();
            return false;
        }
        if (size == -1) {
            *filled = headerLength;
            return true;
        }
        if (size == 0) {
            // *filled is not written after End(), so the values the sink resets there stay in
            // force.
            sink.End();
            return true;
        }
        pos = lineEnd + 2;
        const uint32_t chunk = static_cast<uint32_t>(size);
        const uint32_t avail = end - pos;
        if (static_cast<uint64_t>(chunk) + 2 <= avail) {
            if (!sink.Put(buffer + pos, chunk)) {
                sink.Fail();
                return false;
            }
            sink.Part();
            pos += chunk + 2;
            continue;
        }
        // Size 10 with 4 bytes here: take is 4 and *remainder becomes 8, six data bytes plus CR
        // LF. With 11 bytes here, take is 10 and *remainder 1, the LF.
        const uint32_t take = avail < chunk ? avail : chunk;
        if (take > 0 && !sink.Put(buffer + pos, take)) {
            sink.Fail();
            return false;
        }
        *remainder = chunk + 2 - avail;
        if (take > 0) {
            sink.Part();
        }
        *filled = headerLength;
        return true;
    }
}
