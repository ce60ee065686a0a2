// Basic and Digest challenges from a server or proxy, answered with fixed credentials: whatever
// the challenge, the decision is one of the known ones, and a line built is one header line
// of the right name with no line break or NUL inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

} // namespace

// The first byte picks the status (401, 407 or 206), the attempt count and the method; the rest
// is the challenge headers' text, one header per line of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 3000) {
        return 0;
    }
    const int statuses[] = {401, 407, 206, 401};
    const int status = statuses[data[0] & 3];
    const uint32_t attempts = (data[0] >> 2) & 1;
    const char *method = (data[0] & 8) != 0 ? "POST" : "GET";
    const char *name = status == 407 ? "Proxy-Authenticate: " : "WWW-Authenticate: ";
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    std::string line;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            head += name + line + "\r\n";
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    head += "Content-Length: 0\r\n\r\n";
    std::vector<uint8_t> buffer(head.begin(), head.end());
    buffer.resize(HTTP_RECV_SIZE + 1, 0);
    if (head.size() > HTTP_RECV_SIZE) {
        return 0;
    }
    uint32_t parsed = 0;
    uint32_t filled = static_cast<uint32_t>(head.size());
    HttpMessage *m = nullptr;
    const uint32_t r = HTTP_ReadHeader(buffer.data(), HTTP_RECV_SIZE, &parsed, &filled, &m, "GET");
    if (r == HTTP_HEADER_ERROR || m == nullptr) {
        LibStrHTTP_DestructPacket(m);
        return 0;
    }
    const uint8_t body[] = "a=1";
    char *out = nullptr;
    const uint32_t decision =
        HTTPAuthor_ClientAuthor(m, attempts, "user", "pass", "/dir/index.html", &out, method, body, 3, 0, nullptr);
    Require(decision == HTTP_AUTH_NOTHING || decision == HTTP_AUTH_ORDINARY || decision == HTTP_AUTH_FAILED ||
            decision == HTTP_AUTH_REDIRECT || decision == HTTP_AUTH_LINE_BUILT || decision == HTTP_AUTH_UNUSABLE ||
            decision == HTTP_AUTH_NO_MEMORY || decision == HTTP_AUTH_COLON_IN_USER);
    if (decision == HTTP_AUTH_LINE_BUILT) {
        Require(out != nullptr);
        const std::string built(out);
        const std::string prefix = status == 407 ? "Proxy-Authorization: " : "Authorization: ";
        Require(built.compare(0, prefix.size(), prefix) == 0);
        Require(built.size() >= 2 && built.compare(built.size() - 2, 2, "\r\n") == 0);
        Require(built.find_first_of("\r\n") == built.size() - 2);
    }
    std::free(out);
    LibStrHTTP_DestructPacket(m);

    // The parameter reader on the raw text, too.
    HttpChallengeTable table;
    HttpChallengeTableInit(&table);
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    (void)HTTPAuthor_ParseField(text.c_str(), &table);
    for (uint32_t i = 0; i < HTTP_CHALLENGE_PARAMS; ++i) {
        Require(table.value[i] == nullptr || std::strlen(table.value[i]) <= 255);
    }
    HttpChallengeTableClear(&table);
    return 0;
}
