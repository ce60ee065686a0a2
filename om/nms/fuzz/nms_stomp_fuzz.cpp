// Frame records of any content: an encoded frame keeps the structure its record gives (one
// command line, one line per header, a blank line), or the encoder refuses it.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "nms_stomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2u) {
        return 0;
    }
    const uint32_t headerNum = data[0] % 10u;
    const bool hasBody = (data[1] & 1u) != 0u;
    size_t at = 2u;
    auto take = [&](char *field, size_t width) {
        const size_t n = std::min<size_t>(width, size - at);
        std::memcpy(field, data + at, n);
        at += n;
    };
    RestStompFrame frame{};
    std::vector<RestStompHeader> headers(headerNum);
    take(frame.cmd, 8u);
    for (RestStompHeader &h : headers) {
        take(h.name, 12u);
        take(h.value, 20u);
    }
    const std::string body(reinterpret_cast<const char *>(data + at), size - at);
    frame.headers = headers.empty() ? nullptr : headers.data();
    frame.headerNum = headerNum;
    frame.hasBody = hasBody ? 1u : 0u;
    frame.body = body.data();
    frame.bodyLen = static_cast<uint32_t>(body.size());
    RestStompSendQueue q;
    if (RestStompStdEnc(&q, &frame) != 0u) {
        if (q.Size() != 0u) {
            __builtin_trap();
        }
        return 0;
    }
    std::vector<char> out(65536u);
    uint32_t len = 0u;
    uint32_t type = 0u;
    if (RestClientSendStompMsg(&q, out.data(), static_cast<uint32_t>(out.size()), &len, &type) != 0u) {
        __builtin_trap();
    }
    const std::string text(out.data(), len - 1u);
    // Lines before the blank line: the command and exactly one per header.
    const size_t blank = text.find("\n\n");
    if (blank == std::string::npos) {
        __builtin_trap();
    }
    size_t lines = 0u;
    for (size_t i = 0; i <= blank; ++i) {
        lines += text[i] == '\n' ? 1u : 0u;
    }
    if (lines != 1u + headerNum || (hasBody && text.substr(blank + 2u) != body)) {
        __builtin_trap();
    }
    return 0;
}
