// The configuration file "log_config.xml" as a damaged or hostile file: whatever it holds, a
// read that succeeds gives only values of the accepted ranges, plain custom-log names and type
// folders inside the log root, and the store built from it keeps every record slot and line
// buffer where it may lie.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

void Check(bool ok, const char *what)
{
    FuzzCheck(ok, "om_log_config_fuzz", what);
}

// The search is bounded by the array size, so a field without a NUL is not read past its end.
// Callers check this before using the field as a string.
bool Terminated(const char *text, size_t size)
{
    return memchr(text, '\0', size) != nullptr;
}

// Zero stands for a value that was not set and passes whatever the range. With lo 131072, both 0
// and 131072 pass but 131071 fails.
bool InRangeOrUnset(uint32_t v, uint32_t lo, uint32_t hi)
{
    return v == 0u || (v >= lo && v <= hi);
}

void CheckConfig(const PlogConfig &cfg)
{
    const std::string root = PlogGetBriefMode() != 0u ? AppDir() : LogRoot();
    for (const PlogTypeCfg &t : cfg.astTypeCfg) {
        Check(InRangeOrUnset(t.ulCacheSize, 131072u, 1048576u), "type cache size out of range");
        Check(InRangeOrUnset(t.ulFileSize, 262144u, 10485760u), "type file size out of range");
        // Testing for zero first keeps the divisions below from dividing by zero; an unset file
        // size requires an unset directory size. With files of 262144 bytes, 786432 passes as
        // exactly 3 files, while 700000 fails because it leaves a remainder.
        Check(t.ulFileSize == 0u ? t.ulDirSize == 0u
                                 : (t.ulDirSize % t.ulFileSize == 0u && t.ulDirSize / t.ulFileSize >= 2u &&
                                    t.ulDirSize / t.ulFileSize <= 9u),
              "type directory size is not 2 to 9 files");
        Check(Terminated(t.acFolder, sizeof(t.acFolder)), "type folder not terminated");
        if (t.acFolder[0] != '\0') {
            std::string folder = t.acFolder;
            // The slash is part of the comparison, so a sibling such as "/a/log2" does not pass
            // for a folder under "/a/log". A match also proves that the folder is long enough for
            // the substr below, which throws when its start lies past the end.
            Check(folder.compare(0, root.size() + 1, root + "/") == 0, "type folder outside the log root");
            std::string leaf = folder.substr(root.size() + 1);
            Check(leaf.size() >= 3u && leaf.size() <= 30u && leaf.find('/') == std::string::npos,
                  "type folder name breaks the folder rule");
        }
    }
    for (const CreateLogConfig &m : cfg.astModuleCfg) {
        Check(Terminated(m.name, sizeof(m.name)), "module name not terminated");
        // An empty name marks an unused slot, whose other fields are not checked.
        if (m.name[0] == '\0') {
            continue;
        }
        Check(PlogIsPlainLogName(m.name), "module name leads out of the custom-log folder");
        Check(m.maxSize >= 128u && m.maxSize <= 512u, "module line size out of range");
        Check(m.fileNum >= 2u && m.fileNum <= 9u, "module file count out of range");
        Check(m.fileSize >= 524288u && m.fileSize <= 10485760u, "module file size out of range");
    }
    Check(cfg.ulClientCacheNum <= 512u, "client cache size out of range");
    // A NaN fails both comparisons, so it is reported as well.
    for (float pct : {cfg.fCchFullPct, cfg.fCchSavePct, cfg.fModuleCchFullPct, cfg.fModuleCchSavePct}) {
        Check(pct >= 0.0f && pct <= 1.0f, "percentage out of range");
    }
    Check(cfg.fTimeSavePct == 1.0f, "the timed save share is not from the file");
}

// Builds the store as the start-up does and caches a record of every type in it.
void CheckStore(PlogConfig cfg)
{
    for (const PlogTypeCfg &t : cfg.astTypeCfg) {
        if (t.ulCacheSize == 0u) {
            return;  // the start-up refuses a file without all eight types
        }
    }
    cfg.ulMaxLogLen = PLOG_START_MAX_LOG_LEN;
    cfg.ulPrivBufNum = PLOG_START_PRIV_BUF_NUM;
    cfg.pszWritablePath = AppDir().c_str();
    // Each cache must start empty, because the checks below expect exactly one record and a write
    // index that has moved by one.
    PlogStoreResetForTest();
    Check(VQSP_LOG_Config(&cfg) == 0u, "a configuration read without error is refused by the store");
    Check(reinterpret_cast<uintptr_t>(g_plogMemBuff->pool) % alignof(PlogPrivBuf) == 0u, "pool misaligned");
    for (uint16_t type = 0; type < PLOG_TYPE_NUM; ++type) {
        PlogCache &cache = g_plogMemBuff->astCache[type];
        // The smallest accepted cache gives 131072 / 512 = 256 slots and the largest 1048576 / 512
        // = 2048, so ulMaxNum - 1 below cannot wrap under zero.
        Check(cache.ulMaxNum == cfg.astTypeCfg[type].ulCacheSize / PLOG_START_MAX_LOG_LEN, "capacity");
        for (uint32_t slot : {0u, cache.ulMaxNum - 1u}) {
            Check(reinterpret_cast<uintptr_t>(PlogCacheSlot(g_plogMemBuff, &cache, slot)) %
                          alignof(PlogCacheRecord) == 0u,
                  "slot misaligned");
        }
        PLogInfo r = MakeRecord(type, "fuzz");
        Check(RecordLog(&r) == 0u, "record refused");
        // The remainder covers a ring of one slot, where the index returns to 0; with 256 slots it
        // is 1.
        Check(cache.num == 1u && cache.ulWriteIdx == 1u % cache.ulMaxNum, "record not cached");
    }
    PlogStoreResetForTest();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzUseMemoryTemp();
    ResetService();
    PlogSetPrintLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlogConfigResetForTest();
    WriteConfigXml(std::string(reinterpret_cast<const char *>(data), size));
    PlogConfig cfg;
    // Defaults go in before the parse, so fields the file leaves out are checked with those
    // values. A parse error is a valid outcome for damaged input and ends the run without further
    // checks.
    PlogConfigDefaults(&cfg);
    if (GetLogCfgFromXml(&cfg) != 0u) {
        return 0;
    }
    CheckConfig(cfg);
    CheckStore(cfg);
    return 0;
}
