// Log files left damaged on disk (cut lines, zero tails, foreign text, odd names) as the
// start-up finds them. The input is: one byte choosing the mode and a name, a line of the
// fuzzer's own bytes used as a file name, then the file's content. The newest operation file
// starts with a line the service wrote itself; whatever follows it, the start-up must resume
// numbering after that line, only ever cut the file at a zero tail (never change what it
// keeps), and read file labels only as numbers the names can carry.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

constexpr int64_t kNow = 1765791005;

void Check(bool ok, const char *what)
{
    FuzzCheck(ok, "om_log_file_fuzz", what);
}

// The line the service writes for one operation record with sequence number seq.
std::string WrittenLine(uint32_t seq)
{
    PlogCacheRecord rec;
    char slot[PLOG_START_MAX_LOG_LEN] = {0};
    memset(&rec, 0, sizeof(rec));
    rec.moduleId = 1;
    rec.seconds = static_cast<uint32_t>(kNow);
    rec.seqNo = seq;
    rec.level = 3;
    rec.logType = 0;
    rec.line = 7;
    strcpy(rec.fileName, "fuzz.c");
    memcpy(slot, &rec, sizeof(rec));
    strcpy(slot + PLOG_RECORD_TEXT_OFFSET, "resume here");
    char line[PLOG_START_MAX_LOG_LEN + 224];
    uint32_t len = 0;
    Check(LogRecordToLine(reinterpret_cast<const PlogCacheRecord *>(slot), line, sizeof(line), &len) == 0u,
          "the service's own line does not format");
    return std::string(line, len);
}

std::string SafeName(const std::string &raw)
{
    std::string out;
    for (char c : raw) {
        if (c != '/' && c != '\0') {
            out += c;
        }
    }
    if (out.empty() || out == "." || out == ".." || out.size() > 200u) {
        out = "x";
    }
    return out;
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
    SetClock(kNow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5u) {
        return 0;
    }
    const bool brief = (data[0] & 1u) != 0u;
    uint32_t seq = 0;
    memcpy(&seq, data + 1, sizeof(seq));
    seq = seq % 0xFFFFFFFEu + 1u;  // a number the writer can give: 1 to 4294967294
    std::string rest(reinterpret_cast<const char *>(data + 5), size - 5u);
    size_t nl = rest.find('\n');
    std::string rawName = nl == std::string::npos ? std::string() : rest.substr(0, nl);
    std::string tail = nl == std::string::npos ? rest : rest.substr(nl + 1);

    PlogConfigResetForTest();
    if (brief) {
        PlogSetBriefMode("brief");
    }
    // A label the names can carry is a number of at most five digits.
    uint32_t label = 0;
    if (LogGetFileIndexLabel(rawName.c_str(), &label) == 0u) {
        Check(label <= 99999u, "label wider than a name can carry");
    }

    PlogStoreResetForTest();
    PlogConfig cfg = MakeConfig(4096, 262144, 9);
    MakeTypeDirs(cfg);
    const std::string dir = cfg.astTypeCfg[0].acFolder;
    for (const std::string &f : ListDir(dir)) {
        unlink((dir + "/" + f).c_str());
    }
    // The newest operation file by its label, and a file of the fuzzer's own name beside it.
    const std::string current = dir + (brief ? "/log2025121509300500099.dat" : "/logv10220251215093005000" "9000.dat");
    const std::string own = WrittenLine(seq);
    WriteFile(current, own + tail);
    const std::string other = dir + "/" + SafeName(rawName);
    if (other != current) {
        WriteFile(other, tail);
    }
    Check(VQSP_LOG_Config(&cfg) == 0u, "store");
    uint32_t ret = LogBaseInit(1);
    if (ret == 0u && std::string(g_plogMemBuff->astDir[0].acPreFName) == current) {
        uint32_t next = g_plogMemBuff->ulNextLogSeqNo;
        Check(next >= 1u && next <= 0xFFFFFFFEu, "sequence number out of its range");
        const std::string full = own + tail;
        std::string kept = ReadFile(current);
        // The rule the start-up follows: reading the lines in order, a line numbered at or above
        // the next number moves the next number one past it, and one past 4294967294 (or past a
        // foreign 4294967295) is 1. So the next number lies past the service's own first line
        // unless the numbering wrapped on the way; after a wrap it is 1, or one past a number
        // some later line of the file carries (a line numbered 1 after the wrap moves it to 2).
        const bool wrapped = seq == 0xFFFFFFFEu || full.find("4294967294]") != std::string::npos ||
                             full.find("4294967295]") != std::string::npos;
        Check(next > seq || (wrapped && (next == 1u || full.find(std::to_string(next - 1u) + "]") != std::string::npos)),
              "numbering does not resume after the newest line");
        Check(kept.size() >= own.size() && full.compare(0, kept.size(), kept) == 0,
              "the start-up changed what the file keeps");
        Check(kept.size() == full.size() || full[kept.size()] == '\0', "the file was cut other than at a zero tail");
        FILE *fp = nullptr;
        Check(PLOG_FileOpen(current.c_str(), "r", &fp) == 0u, "current file gone");
        uint32_t count = 0;
        Check(LogGetNewestLogInFile(fp, &count) == 0u && count >= 1u, "the service's own line is not counted");
        PLOG_FileClose(fp);
    }
    return 0;
}
