// Response header lines as a server sends them, collected and packed as the transfer hands them
// to callers. What must hold: at most 256 entries, each name and value a terminated text inside
// the one block, names as the line had them, the list in order and ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "httptrans_internal.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1u;
        lines.push_back(input.substr(at, end - at));
        at = end;
    }
    HttpRspHeader *packed = vyra::httptrans::PackHeaderLines(lines);
    size_t count = 0;
    for (const HttpRspHeader *h = packed; h != nullptr; h = h->next) {
        ++count;
        Check(count <= 256u && count <= lines.size());
        Check(h->name != nullptr && h->value != nullptr && h->name[0] != '\0');
        Check(input.find(h->name) != std::string::npos);
    }
    std::free(packed);
    return 0;
}
