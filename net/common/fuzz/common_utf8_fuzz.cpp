// UTF-8 text from outside through the conversions and walks: conversions round-trip valid
// text, the cut never grows the text and leaves no split character behind.
#include "vyra_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // up to the first NUL
    uint16_t *w = KXUP_Utf8ToUnicodeW(text.c_str());
    if (w == nullptr) {
        abort();
    }
    char *back = KXUP_UnicodeToUtf8(w);
    uint16_t *w2 = KXUP_Utf8ToUnicodeW(back);
    // After one pass the text is valid UTF-8: a second pass changes nothing.
    size_t i = 0;
    for (; w[i] != 0 && w2[i] != 0; ++i) {
        if (w[i] != w2[i]) {
            abort();
        }
    }
    if (w[i] != w2[i]) {
        abort();
    }
    KXUP_StrMemFree(w);
    KXUP_StrMemFree(w2);
    KXUP_StrMemFree(back);

    (void)get_unicode_strlen(text.c_str());
    uint32_t cp = 0;
    int n = utf8_to_unicode(text.c_str(), &cp);
    if (n < 0 || n > 6 || (text.empty() ? n != 1 : static_cast<size_t>(n) > text.size())) {
        abort();
    }
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    int32_t len = static_cast<int32_t>(text.size());
    if (KXUP_Utf8Check(buf.data(), len) == 1 && len > 0 && std::strlen(buf.data()) >= text.size()) {
        abort();
    }
    return 0;
}
