// A debug-shell command line as a technician types it: the first byte picks whether the stream
// side runs, the rest is the command and its arguments separated by blanks. Every handler answers
// 0 or 1, every reply piece fits the shell's piece size, and a number the decimal rule accepts
// reads back as the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/mp_debug.h"

namespace {

void CheckPiece(uint32_t, uint32_t, const char *text, int32_t len)
{
    if (text == nullptr || len < 0 || static_cast<uint32_t>(len) > MP_DEBUG_REPLY_PIECE) {
        std::abort();
    }
}
bool Running()
{
    return true;
}
bool Stopped()
{
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 512) {
        return 0;
    }
    MpDebugSetSendForTest(CheckPiece);
    MpDebugSetRunningForTest((data[0] & 1) != 0 ? Running : Stopped);
    const std::string line(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        const size_t stop = end == std::string::npos ? line.size() : end;
        if (stop > at) {
            words.push_back(line.substr(at, stop - at).c_str()); // a shell word ends at a NUL too
        }
        at = stop + 1;
    }
    if (words.empty()) {
        return 0;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        uint32_t v = 0;
        if (MpDebugDecimal(words[i].c_str(), &v) && std::to_string(v) != words[i]) {
            std::abort();
        }
        (void)MpDebugHex(words[i].c_str());
    }
    VyraOmSshCmdHandler handler = MpDebugHandler(words[0].c_str());
    if (handler == nullptr || words.size() > 6) {
        return 0;
    }
    std::vector<char *> argv;
    for (size_t i = 1; i < words.size(); ++i) {
        argv.push_back(&words[i][0]);
    }
    const int rc = handler(static_cast<uint32_t>(argv.size()), argv.data(), 1, 2);
    if (rc != 0 && rc != 1) {
        std::abort();
    }
    MpDebugResetForTest();
    return 0;
}
