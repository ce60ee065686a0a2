// "switch logprint" on any argument list typed at the debug shell: the input split at NUL
// bytes into at most four arguments, over a ring that has wrapped once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swhv_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        SWHV_InitialLogRecord();
        for (uint32_t i = 0; i < SWHV_LOG_RECORD_NUM + 7u; ++i) {
            SWHV_DebugLog("Fuzz", static_cast<int32_t>(i), "INFO: event %u", i);
        }
        return true;
    }();
    (void)once;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= 4u; ++i) {
        if (data[i] == 0u) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() > 4u) {
        args.resize(4u);
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    (void)SWHV_DbgVidLogPrint(size == 0 ? 0u : static_cast<uint32_t>(args.size()), argv.data(), 1, 2);
    return 0;
}
