// Fuzz target of the boot list parser: any bytes as a list. The task mains are resolved by a
// stand-in that loads nothing and records what it was asked for.
//
// What must hold: every entry has a name of 1 to 15 characters without blanks, NUL-padded, the
// resolved entry function and nothing else set; there are never more entries than lines; every
// resolution asked for a non-empty library and function without blanks; and a list written
// back from the accepted entries parses to the same entries and the same resolutions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "boot_internal.h"

namespace {

int StandInMain(OsTaskInfo *)
{
    return 0;
}

std::vector<std::pair<std::string, std::string>> g_resolved;

// Accepts every library except those named "missing..." (as an unloadable one).
uint32_t StandInResolver(const char *libName, const char *funcName, OsTaskEntry *entry)
{
    g_resolved.emplace_back(libName, funcName);
    if (std::strncmp(libName, "missing", 7) == 0) {
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    *entry = StandInMain;
    return OS_SYSCTRL_OK;
}

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "boot_list_fuzz: %s\n", what);
        std::abort();
    }
}

bool HasBlank(const std::string &s)
{
    return s.find_first_of(" \t\r\n") != std::string::npos || s.find('\0') != std::string::npos;
}

void CheckEntries(const std::vector<OsTaskInfo> &entries, size_t resolutions, size_t lines)
{
    Require(entries.size() <= lines, "more entries than lines");
    Require(entries.size() <= resolutions, "an entry without a resolution");
    for (const OsTaskInfo &e : entries) {
        size_t len = strnlen(e.name, sizeof(e.name));
        Require(len >= 1 && len <= OS_SYSCTRL_NAME_MAX, "name length");
        for (size_t i = len; i < sizeof(e.name); ++i) {
            Require(e.name[i] == '\0', "name not NUL-padded");
        }
        Require(!HasBlank(std::string(e.name, len)), "blank in a name");
        Require(e.entry == StandInMain, "entry function");
        Require(e.priority == 0 && e.stackSize == 0 && e.queueDepth == 0 && e.handler == nullptr,
                "fields beyond name and entry");
    }
    for (const auto &r : g_resolved) {
        Require(!r.first.empty() && !r.second.empty(), "empty library or function");
        Require(!HasBlank(r.first) && !HasBlank(r.second), "blank in library or function");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = [] {
        OsLogRecordSwitch(0); // the parser's lines are not what is tested here
        return true;
    }();
    (void)quiet;
    const char *text = reinterpret_cast<const char *>(data);
    std::vector<OsTaskInfo> entries;
    g_resolved.clear();
    uint32_t ret = vyra_boot::SysctrlParseFile(text, size, &entries, StandInResolver);
    Require(ret == OS_SYSCTRL_OK || ret == OS_SYSCTRL_ERR_BOOTFILE_READ, "result code");
    size_t textLen = strnlen(text, size);
    size_t lines = 1;
    for (size_t i = 0; i < textLen; ++i) {
        lines += text[i] == '\n' ? 1u : 0u;
    }
    CheckEntries(entries, g_resolved.size(), lines);
    if (ret != OS_SYSCTRL_OK) {
        return 0;
    }
    Require(entries.size() == g_resolved.size(), "accepted list with a resolution left over");

    // Written back in the plainest form, the list gives the same entries and resolutions.
    std::string again;
    for (size_t i = 0; i < entries.size(); ++i) {
        again += std::string(entries[i].name) + " " + g_resolved[i].first + " " + g_resolved[i].second + " 1 0\n";
    }
    const auto firstResolved = g_resolved;
    std::vector<OsTaskInfo> reparsed;
    g_resolved.clear();
    uint32_t ret2 = vyra_boot::SysctrlParseFile(again.data(), again.size(), &reparsed, StandInResolver);
    if (entries.empty()) {
        Require(ret2 == OS_SYSCTRL_ERR_BOOTFILE_READ && reparsed.empty(), "empty list written back");
        return 0;
    }
    Require(ret2 == OS_SYSCTRL_OK, "written-back list refused");
    Require(reparsed.size() == entries.size() && g_resolved == firstResolved, "round trip differs");
    for (size_t i = 0; i < entries.size(); ++i) {
        Require(std::memcmp(&reparsed[i], &entries[i], sizeof(OsTaskInfo)) == 0, "round-trip entry differs");
    }
    return 0;
}
