/*
 * Masks parts of a text and turns the code at the end of a device name into a dotted address.
 * ExtractCodeSuffix cuts out the candidate, IsProjectionCode accepts eight digits or eight
 * letters, and DecodeLetterCode converts the letter kind. The functions share no state.
 */
#include "wfd_text.h"

#include <ctype.h>
#include <stdio.h>

namespace wfd {

std::string MaskText(const std::string &text)
{
    if (text.size() <= 2u) {
        return std::string(text.size(), '*');
    }
    std::string out = text;
    // Three characters lose one at each end, 12 lose three and three, and 20 lose five in front
    // but four behind.
    size_t n = text.size() / 4u;
    n = n == 0u ? 1u : n;
    for (size_t i = 0; i < n; ++i) {
        out[i] = '*';
    }
    const size_t tail = n < 4u ? n : 4u;
    for (size_t i = out.size() - tail; i < out.size(); ++i) {
        out[i] = '*';
    }
    return out;
}

bool ExtractCodeSuffix(const std::string &name, std::string *code)
{
    const size_t at = name.rfind('_');
    if (at == std::string::npos || at + 1u == name.size()) {
        return false;
    }
    *code = name.substr(at + 1u);
    return true;
}

bool IsProjectionCode(const std::string &text)
{
    if (text.size() != 8u) {
        return false;
    }
    bool digits = true;
    bool letters = true;
    for (char c : text) {
        digits = digits && isdigit(static_cast<unsigned char>(c)) != 0;
        letters = letters && isalpha(static_cast<unsigned char>(c)) != 0;
    }
    return digits || letters;
}

std::string DecodeLetterCode(const std::string &code)
{
    if (code.size() != 8u) {
        return std::string();
    }
    bool digits = true;
    for (char c : code) {
        digits = digits && isdigit(static_cast<unsigned char>(c)) != 0;
    }
    if (digits) {
        return std::string();
    }
    uint32_t v = 0;
    for (char c : code) {
        v = v * 26u + static_cast<uint32_t>(static_cast<unsigned char>(c));
    }
    v -= kLetterCodeOffset;
    char out[16];
    (void)snprintf(out, sizeof(out), "%u.%u.%u.%u", v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu, (v >> 24) & 0xFFu);
    return out;
}

}  // namespace wfd
