// The device's answers are read by templates and substring search; whatever arrives, a reader
// either refuses or returns a value that stands in the answer and fits its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "https_session.h"

namespace {

void CheckText(const std::string &text, const char *name, uint32_t size, bool escaped)
{
    char field[HTTPS_SITE_NAME_LEN + 1];
    std::memset(field, 'x', sizeof(field));
    const uint32_t ret = escaped ? ProjectionHttpsReadEscapedText(text.c_str(), name, field, size)
                                 : ProjectionHttpsReadText(text.c_str(), name, field, size);
    if (field[size] != 'x') {
        std::abort();  // wrote past the field
    }
    if (ret != 0u) {
        return;
    }
    const size_t len = std::strlen(field);
    if (len == 0u || len >= size || std::strchr(field, escaped ? '\\' : '"') != nullptr ||
        text.find(field) == std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t n = size < HTTPS_ANSWER_LEN - 1u ? size : HTTPS_ANSWER_LEN - 1u;
    std::string text(reinterpret_cast<const char *>(data), n);
    text = text.c_str();  // the readers see the answer up to its first NUL
    uint32_t number = 0;
    (void)ProjectionHttpsReadNumber(text.c_str(), "auth", &number);
    (void)ProjectionHttpsReadNumber(text.c_str(), "serial", &number);
    CheckText(text, "sessionID", HTTPS_ID_LEN, false);
    CheckText(text, "key", 64u, false);
    CheckText(text, "AES-MODE", 4u, false);
    CheckText(text, "sitename", HTTPS_SITE_NAME_LEN, true);
    // Without a session record the receive path refuses every answer.
    if (ProjectionHttpsHandleAnswerBytes(data, static_cast<uint32_t>(size < HTTPS_ANSWER_LEN ? size : HTTPS_ANSWER_LEN)) !=
        1u) {
        std::abort();
    }
    return 0;
}
