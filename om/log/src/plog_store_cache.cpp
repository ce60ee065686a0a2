/* The log store's caches: the type and level names, the configuration that lays out the per-type
 * ring caches and the private buffers, a record into its cache, and the flush and timer saves. */

#include "plog_store_internal.h"

using namespace plog_store;

PlogMemBuff *g_plogMemBuff = nullptr;

namespace {

constexpr uint32_t kMaxLogLenMin = 96u;
constexpr uint32_t kMaxLogLenMax = 1023u;

const char *const kLevelNames[] = {"critical", "error", "warning", "info", "debug"};
const char *const kTypeNames[] = {"Oper", "System", "Security", "Debug", "Secufunc", "Running", "Except", "Critical"};
const char *const kTypeDumpNames[] = {"operation", "system", "security", "debug",
                                      "running",   "secufunc", "except", "critical"};

PlogPrivBuf *PoolEntry(PlogPrivBufPool *pool, uint32_t i)
{
    return reinterpret_cast<PlogPrivBuf *>(reinterpret_cast<char *>(pool) + sizeof(PlogPrivBufPool) +
                                           (size_t)i * pool->stride);
}

size_t RoundUp8(size_t n)
{
    return (n + 7u) & ~static_cast<size_t>(7u);
}

/* Bytes of one type's slot area: its capacity in slots, each slot aligned, and the area a whole
 * number of 8 bytes so that whatever follows it starts aligned for pointers. */
size_t CacheAreaSize(uint32_t cacheSize, uint32_t maxLogLen)
{
    if (maxLogLen == 0u) {
        return RoundUp8(cacheSize);
    }
    return RoundUp8((size_t)(cacheSize / maxLogLen) * PlogSlotStride(maxLogLen));
}

}  // namespace

uint32_t PlogStoreConfigured(void)
{
    return g_configured ? 1u : 0u;
}

extern "C" uint32_t LogGetTypeIndex(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? type : PLOG_TYPE_INDEX_BAD;
}

extern "C" const char *LogGetLevelName(uint8_t level)
{
    return level < 5u ? kLevelNames[level] : "Invalid level";
}

extern "C" const char *LogGetTypeName(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? kTypeNames[type] : "Invalid type";
}

extern "C" const char *LogGetTypeDumpName(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? kTypeDumpNames[type] : "";
}

bool PlogIsClosedLogName(const char *fullName, uint32_t pathLen)
{
    size_t len = strlen(fullName);
    if (len >= pathLen && len - pathLen >= PLOG_CLOSED_NAME_PART) {
        return true;
    }
    /* Names of the brief form stay shorter than the threshold even when closed: recognise the
     * "_NNNNNN" line-count mark before the first '.' of the base name. */
    const char *base = strrchr(fullName, '/');
    base = base != nullptr ? base + 1 : fullName;
    const char *dot = strchr(base, '.');
    if (dot == nullptr || dot - base < 7) {
        return false;
    }
    return dot[-7] == '_' && Digits(dot - 6, 6);
}

extern "C" uint32_t LogGetValidPrivateBuffer(PlogMemBuff *buf, PlogPrivBuf **entry)
{
    if (entry == nullptr) {
        return PLOG_ERR_FAIL;
    }
    *entry = nullptr;
    if (buf == nullptr || buf->pool == nullptr || buf->pool->count == 0u) {
        return PLOG_ERR_FAIL;
    }
    PlogPrivBufPool *pool = buf->pool;
    for (uint32_t i = 0u; i < pool->count; ++i) {
        PlogPrivBuf *e = PoolEntry(pool, i);
        if (e->inUse == 0u) {
            e->inUse = 1u;
            e->data = reinterpret_cast<char *>(e) + RoundUp8(sizeof(PlogPrivBuf));
            memset(e->data, 0, pool->dataSize);
            *entry = e;
            return PLOG_OK;
        }
    }
    return PLOG_ERR_FAIL;
}

extern "C" void LogFreePrivateBuffer(PlogPrivBuf *entry)
{
    if (entry != nullptr) {
        entry->inUse = 0u;
    }
}

extern "C" uint32_t VQSP_LOG_Config(const PlogConfig *config)
{
    if (config == nullptr) {
        PLOG_PRINT(1, "invalid param.");
        return PLOG_ERR_PARA;
    }
    if (g_configured) {
        PLOG_PRINT(1, "log is moudel had inited.");
        return PLOG_OK;
    }
    if (config->ulMaxLogLen == 0u) {
        PLOG_PRINT(1, "maxLogLen == 0.");
        return PLOG_ERR_PARA;
    }
    /* Each type's slot area starts aligned for the records and the pool for its pointers,
     * whatever cache sizes the configuration gives (any byte count of the range is accepted). */
    uint64_t cacheTotal = 0u;
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        cacheTotal += CacheAreaSize(config->astTypeCfg[i].ulCacheSize, config->ulMaxLogLen);
    }
    size_t dataSize = (size_t)config->ulMaxLogLen + kPrivExtra;
    size_t stride = RoundUp8(sizeof(PlogPrivBuf)) + RoundUp8(dataSize);
    size_t header = RoundUp8(sizeof(PlogMemBuff));
    size_t total = header + (size_t)cacheTotal + sizeof(PlogPrivBufPool) + (size_t)config->ulPrivBufNum * stride;
    auto *buf = static_cast<PlogMemBuff *>(PlogMalloc(total));
    if (buf == nullptr) {
        PLOG_PRINT(1, "PlogMalloc failed");
        return PLOG_ERR_PARA;
    }
    memset(buf, 0, total);
    bool bad = config->ulMaxLogLen < kMaxLogLenMin || config->ulMaxLogLen > kMaxLogLenMax;
    if (bad) {
        PLOG_PRINT(1, "null ptr or bad log size");
    } else {
        for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
            if (config->astTypeCfg[i].ulCacheSize < config->ulMaxLogLen ||
                config->astTypeCfg[i].ulFileSize < config->ulMaxLogLen) {
                PLOG_PRINT(1, "null ptr or too small size");
                bad = true;
                break;
            }
        }
    }
    if (!bad && (config->fCchFullPct > 1.0f || config->fCchSavePct < 0.0f || config->fTimeSavePct < 0.0f ||
                 config->fTimeSavePct > 1.0f)) {
        PLOG_PRINT(1, "log percent invalid");
        bad = true;
    }
    if (bad) {
        PlogFree(buf);
        return PLOG_ERR_PARA;
    }
    buf->ulMaxLogLen = config->ulMaxLogLen;
    buf->fCchFullPct = config->fCchFullPct;
    buf->fCchSavePct = config->fCchSavePct;
    buf->fTimeSavePct = config->fTimeSavePct;
    uint32_t offset = static_cast<uint32_t>(header);
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        const PlogTypeCfg &t = config->astTypeCfg[i];
        PlogCache &c = buf->astCache[i];
        PlogDir &d = buf->astDir[i];
        c.ulMaxNum = t.ulCacheSize / config->ulMaxLogLen;
        c.ulDataOffset = offset;
        offset += static_cast<uint32_t>(CacheAreaSize(t.ulCacheSize, config->ulMaxLogLen));
        (void)strncpy_s(d.acPath, sizeof(d.acPath), t.acFolder, PLOG_PATH_LEN - 1u);
        d.ulFileSize = t.ulFileSize;
        d.ulDirSize = t.ulDirSize;
    }
    buf->ulBuffSize = offset;
    buf->pool = reinterpret_cast<PlogPrivBufPool *>(reinterpret_cast<char *>(buf) + offset);
    buf->pool->count = config->ulPrivBufNum;
    buf->pool->dataSize = static_cast<uint32_t>(dataSize);
    buf->pool->stride = static_cast<uint32_t>(stride);
    memcpy(buf->astModuleCfg, config->astModuleCfg, sizeof(buf->astModuleCfg));
    if (config->pszWritablePath != nullptr) {
        (void)strncpy_s(buf->acWritablePath, sizeof(buf->acWritablePath), config->pszWritablePath,
                        PLOG_PATH_LEN - 1u);
    }
    buf->ulClientCacheNum = config->ulClientCacheNum;
    buf->fModuleCchSavePct = config->fModuleCchSavePct;
    buf->fModuleCchFullPct = config->fModuleCchFullPct;
    g_plogMemBuff = buf;
    g_configured = true;
    PLOG_PRINT(3, "VQSP_LOG_Config success");
    return PLOG_OK;
}

extern "C" uint32_t RecordLog(const PLogInfo *record)
{
    if (record == nullptr) {
        return PLOG_ERR_FAIL;
    }
    if (record->logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        return OutPutLog(record);
    }
    uint32_t ret = StoreState();
    if (ret != PLOG_OK) {
        return ret;
    }
    PlogMemBuff *buf = g_plogMemBuff;
    const uint32_t seqNo = buf->ulNextLogSeqNo;
    if (record->logType == 0u || record->logType == 1u) {
        buf->ulNextLogSeqNo = buf->ulNextLogSeqNo >= 0xFFFFFFFEu ? 1u : buf->ulNextLogSeqNo + 1u;
    }
    uint32_t idx = LogGetTypeIndex(record->logType);
    if (idx == PLOG_TYPE_INDEX_BAD) {
        PLOG_PRINT(1, "err type");
        PLOG_PRINT(1, "save log to cache failed");
        return PLOG_ERR_TYPE;
    }
    PlogCache *cache = &buf->astCache[idx];
    PlogDir *dir = &buf->astDir[idx];
    if (cache->ulMaxNum == 0u) {
        return PLOG_ERR_PARA;
    }
    /* The record is built in its slot: a slot holds ulMaxLogLen bytes, zero where nothing is
     * written. */
    PlogCacheRecord *slot = PlogCacheSlot(buf, cache, cache->ulWriteIdx);
    memset(slot, 0, buf->ulMaxLogLen);
    slot->moduleId = record->moduleId;
    slot->seconds = record->seconds;
    slot->microseconds = record->microseconds;
    slot->pid = record->pid;
    slot->tid = record->tid;
    slot->logType = record->logType;
    slot->level = record->level;
    slot->line = record->line;
    slot->seqNo = seqNo;
    (void)strncpy_s(slot->fileName, sizeof(slot->fileName), record->fileName,
                    strnlen(record->fileName, PLOG_FILE_NAME_LEN - 1u));
    /* The text takes what follows the header, less its NUL, and never more than the record's. */
    const uint32_t room = buf->ulMaxLogLen - PLOG_RECORD_TEXT_OFFSET;
    if (room > 0u) {
        uint32_t textLen = record->textLength;
        if (textLen > room) {
            textLen = room;
        }
        if (textLen > PLOG_TEXT_LEN) {
            textLen = PLOG_TEXT_LEN;
        }
        char *text = PlogRecordText(slot);
        memcpy(text, record->text, textLen);
        text[textLen < room - 1u ? textLen : room - 1u] = '\0';
        slot->textLength = static_cast<uint16_t>(strnlen(text, room));
    }
    slot->saved = 0u;
    cache->ulWriteIdx = (cache->ulWriteIdx + 1u) % cache->ulMaxNum;
    if (cache->num == cache->ulMaxNum) {
        /* The ring was full: the oldest unsaved record is gone, so the oldest is now the next one
         * (saves keep their time order). */
        cache->ulReadIdx = (cache->ulReadIdx + 1u) % cache->ulMaxNum;
        PLOG_PRINT(2, "log cache %u full, oldest record dropped", idx);
    } else {
        cache->num++;
    }
    /* The save check after caching. */
    if (static_cast<float>(cache->num) / static_cast<float>(cache->ulMaxNum) >= buf->fCchFullPct &&
        buf->ulInitFlag == 1u) {
        uint32_t count = static_cast<uint32_t>(static_cast<float>(cache->ulMaxNum) * buf->fCchSavePct);
        if (count > 0u) {
            ret = LOG_SaveCacheLogToFile(cache, dir, count);
            if (ret != PLOG_OK) {
                PLOG_PRINT(1, "LOG_SaveCacheLogToFile err:%u", ret);
                PLOG_PRINT(1, "LogSaveToFile fail:%u", ret);
                PLOG_PRINT(1, "LogOutputAndSave fail:%u", ret);
                return ret;
            }
        }
    }
    return PLOG_OK;
}

extern "C" uint32_t VQSP_LOG_Flush(void)
{
    uint32_t ret = StoreState();
    if (ret != PLOG_OK) {
        return ret;
    }
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        PlogCache *cache = &g_plogMemBuff->astCache[i];
        if (cache->num > 0u) {
            ret = LOG_SaveCacheLogToFile(cache, &g_plogMemBuff->astDir[i], cache->num);
            if (ret != PLOG_OK) {
                return ret;
            }
        }
    }
    return PLOG_OK;
}

extern "C" void PlogTimerSave(void)
{
    if (StoreState() != PLOG_OK) {
        return;
    }
    PLOG_PRINT(4, "time save percent is %f", static_cast<double>(g_plogMemBuff->fTimeSavePct));
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        PlogCache *cache = &g_plogMemBuff->astCache[i];
        uint32_t count = static_cast<uint32_t>(static_cast<float>(cache->num) * g_plogMemBuff->fTimeSavePct);
        if (count > 0u) {
            uint32_t ret = LOG_SaveCacheLogToFile(cache, &g_plogMemBuff->astDir[i], count);
            if (ret != PLOG_OK) {
                PLOG_PRINT(1, "log[%u] save fail:%u", i, ret);
            }
        }
    }
}

extern "C" uint32_t PlogGetClientCacheNum(uint32_t *out)
{
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(3, "pstShmBuff is null");
        return PLOG_ERR_NO_STORE;
    }
    if (g_plogMemBuff->ulInitFlag != 1u) {
        PLOG_PRINT(3, "pstShmBuff is not init");
        return PLOG_ERR_NO_STORE;
    }
    *out = g_plogMemBuff->ulClientCacheNum;
    return PLOG_OK;
}
