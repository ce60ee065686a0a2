// The controller's shared checks and copies.
#include "controller_common.h"

#include <cstring>

namespace device {
namespace vyra {
namespace controller {

static const char *const kForbidden[] = {"..", "|", ";", "&", "$", "<", ">", "!", "\n", "`"};

bool IsAbnormal(const std::string &text)
{
    for (const char *entry : kForbidden) {
        if (text.find(entry) != std::string::npos) {
            LOGE("The character string contains abnormal characters.");
            return true;
        }
    }
    return false;
}

// Copies text with its zero into a buffer of size bytes; false when it does not fit.
bool CopyText(char *dst, size_t size, const std::string &text)
{
    if (text.size() >= size) {
        return false;
    }
    memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

// A mirror control: entry line, then the library's own result.
int Raw(const char *entry, uint32_t (*call)())
{
    LOGI("%s", entry);
    return static_cast<int>(call());
}

}  // namespace controller
}  // namespace vyra
}  // namespace device
