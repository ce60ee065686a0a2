// Key/value files (the user backup "config_user.csv" that a restore imports) on any bytes:
// what is read, written back and read again is the same, except the entries the writer must
// refuse (a key with a comma or line break, a value with a line break), which it reports.
// Restored into a manager, every stored value still passes its checker. (The files are on
// /dev/shm: the writer flushes every file it replaces.)
#include "fuzz_support.h"
#include "vyra_config_common.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {
std::string TempPath(const char *tag)
{
    return "/dev/shm/cfg_kv_fuzz_" + std::to_string(getpid()) + "_" + tag;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConfigLogSeamSetSink(config_fuzz::QuietLog);
    static vyra_config_mgr *mgr = config_fuzz::NewManager();
    const std::string in = TempPath("in");
    const std::string out = TempPath("out");
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::map<std::string, std::string> entries;
    if (!vyra_config_common::ReadKeyValueFile(in, entries)) {
        std::abort(); // the file exists
    }
    std::map<std::string, std::string> writable;
    for (const auto &kv : entries) {
        if (kv.first.find_first_of(",\r\n") == std::string::npos && kv.second.find_first_of("\r\n") == std::string::npos) {
            writable.insert(kv);
        }
    }
    const bool complete = vyra_config_common::WriteKeyValueFile(out, entries);
    if (complete != (writable.size() == entries.size())) {
        std::fprintf(stderr, "writer reported %d for %zu of %zu writable\n", complete, writable.size(), entries.size());
        std::abort();
    }
    std::map<std::string, std::string> back;
    if (!vyra_config_common::ReadKeyValueFile(out, back) || back != writable) {
        std::fprintf(stderr, "key/value round trip changed the entries\n");
        std::abort();
    }
    ConfigNotifyMap notes;
    (void)mgr->MSetValue(entries, notes, true);
    config_fuzz::CheckStoredValues(*mgr);
    (void)unlink(in.c_str());
    (void)unlink(out.c_str());
    return 0;
}
