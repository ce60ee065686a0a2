// The device-management platform's answers and certificate texts: the fault report's answer,
// the certificate's name components and dates as event 37 shows them. Bounded outputs only.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>

#include "nms_ardenhall_upload.h"
#include "nms_verify_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string url;
    std::string token;
    uint32_t event = 0u;
    const uint32_t ret = NmsParseIdMgrAnswer(text.c_str(), &url, &token, &event);
    if (url.size() > 511u || token.size() > 127u || (event != 0u && ret != 1u) || event > 4u) {
        __builtin_trap();
    }
    char out[256];
    std::memset(out, 'x', sizeof(out));
    NmsJoinNameComponents(text.c_str(), out, sizeof(out));
    if (std::memchr(out, '\0', sizeof(out)) == nullptr) {
        __builtin_trap();
    }
    char date[32];
    std::memset(date, 'x', sizeof(date));
    if (ConvertTimeFormat(text.c_str(), sizeof(date), date) == 0u &&
        (std::memchr(date, '\0', sizeof(date)) == nullptr || std::strchr(date, '/') == nullptr)) {
        __builtin_trap();
    }
    (void)GetFileBaseName(text.c_str());
    return 0;
}
