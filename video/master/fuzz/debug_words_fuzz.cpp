// The "jbxv" group's word table on any word list typed at the debug shell: the bytes are split at
// NUL bytes into at most eight words (the first picks the handler), over an initialised debug log
// ring with a few lines in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jbxv_debug_internal.h"
#include "vyra_video_debug_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        JBXV_InitialLogRecord();
        for (uint32_t i = 0; i < 20u; ++i) {
            JBXV_DebugLog("Fuzz", i, "seed line %u", i);
        }
        return true;
    }();
    (void)once;
    std::vector<std::string> words;
    if (size > 0) {
        words.emplace_back();
    }
    for (size_t i = 0; i < size && words.size() <= 8u; ++i) {
        if (data[i] == 0u) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }
    if (words.size() > 8u) {
        words.resize(8u);
    }
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    (void)JbxvDbgDispatch(static_cast<uint32_t>(words.size()), argv.data(), 1u, 2u);
    return 0;
}
