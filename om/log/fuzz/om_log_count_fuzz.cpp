// The line count a type file is closed with, kept while the file is written instead of read
// back: for any lines written (split at NUL bytes, each ending with a line end as every written
// line does), whenever the store still claims to know the count it must be the count that
// reading the file gives, piece by piece as the reader takes them.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

void Check(bool ok, const char *what)
{
    FuzzCheck(ok, "om_log_count_fuzz", what);
}

std::string g_file;

// Lines of the data that the line parser accepts, read as the reader reads a file: pieces of at
// most pieceMax - 1 bytes, each ending at a line end or where it is full.
uint32_t CountByPieces(const std::string &data, uint32_t pieceMax)
{
    uint32_t n = 0;
    size_t at = 0;
    while (at < data.size()) {
        size_t len = std::min<size_t>(data.size() - at, pieceMax - 1u);
        const size_t nl = data.find('\n', at);
        if (nl != std::string::npos && nl - at + 1u < len) {
            len = nl - at + 1u;
        }
        const std::string piece = data.substr(at, len);
        char module[PLOG_MODULE_FIELD_LEN];
        if (LogParseStringEx(piece.c_str(), nullptr, nullptr, nullptr, module, sizeof(module)) == 0u) {
            ++n;
        }
        at += len;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzUseMemoryTemp();
    ResetService();
    PlogSetPrintLevel(0);
    (void)ModuleListInit();
    uint8_t id = 0;
    (void)RegModuleName("config", 6, &id);
    (void)RegModuleName("abcdefghijklmnopqrstuvwxyz01234", 31, &id);
    PlogConfig cfg = MakeConfig(4096, 262144, 9);
    MakeTypeDirs(cfg);
    Check(VQSP_LOG_Config(&cfg) == 0u, "store");
    g_file = std::string(cfg.astTypeCfg[3].acFolder) + "/counted.dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0u) {
        return 0;
    }
    // The first byte picks the piece size of the reader (the service uses its record size + 128).
    const uint32_t pieceMax = data[0] % 2u == 0u ? g_plogMemBuff->ulMaxLogLen + 128u : 40u + data[0] % 64u;
    std::vector<std::string> writes;
    std::string cur;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0u) {
            writes.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    writes.push_back(cur);
    std::string file;
    uint32_t lines = 0;
    (void)PlogKnownLinesForTest(3, nullptr, 0, pieceMax, &lines);
    bool known = true;
    for (std::string &w : writes) {
        if (w.empty() || w.back() != '\n') {
            w.push_back('\n');
        }
        file += w;
        known = PlogKnownLinesForTest(3, w.c_str(), static_cast<uint32_t>(w.size()), pieceMax, &lines);
    }
    if (!known) {
        return 0;
    }
    Check(lines == CountByPieces(file, pieceMax), "the kept count differs from the count of the pieces");
    if (lines == 0u || pieceMax != g_plogMemBuff->ulMaxLogLen + 128u) {
        return 0;
    }
    WriteFile(g_file, file);
    FILE *fp = nullptr;
    Check(PLOG_FileOpen(g_file.c_str(), "a+", &fp) == 0u, "counted file gone");
    uint32_t count = 0;
    Check(LogGetNewestLogInFile(fp, &count) == 0u, "a file with a known count reads no line");
    PLOG_FileClose(fp);
    Check(count == lines, "the kept count differs from the count by reading");
    return 0;
}
