// The trace command as an operator may type it: the input is split at blanks into the argument
// list the debug shell hands over.
#include <cstdint>
#include <string>
#include <vector>

#include "vyra_video_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    (void)JBXVSetTraceLevel(static_cast<uint32_t>(words.size()), argv.data(), 0, 0);
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ANY, "JBXV", "fuzz", 1, "%s", text.c_str());
    return 0;
}
