// The exported VyraOmLog* calls: each iterates over every registered log factory and calls
// the matching operation of each. Also the factory registry.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boundsafe.h"
#include "log_client_internal.h"
#include "vyra_os_mem.h"

namespace {

// The registry, indexed by factory id, and the highest id registered so far.
LogFactory *g_logFactory[LOG_FACTORY_MAX] = {nullptr, nullptr, nullptr};
// This is an id, not a count: 0 means that slot 0 is the last one to look at. UnRegLogFactory does
// not lower it, so loops up to it must expect null slots.
std::atomic<uint32_t> g_logFactoryList{0};

// A factory may be registered again (every start of the client registers its own) while other
// threads log through the registry. The registry stays a plain array of pointers, since the C
// interface hands it out as one; its slots are written and read as atomic words.
void SetSlot(uint32_t id, LogFactory *factory)
{
    // Release order pairs with the acquire load in SlotAt: a thread that sees the new pointer also
    // sees the factory's fields as they were filled in before registration.
    __atomic_store_n(&g_logFactory[id], factory, __ATOMIC_RELEASE);
}

// Reads the slot once. Callers keep the result in a local and test that for null, because a second
// read could find the slot changed by another thread.
LogFactory *SlotAt(LogFactory **array, uint32_t id)
{
    return __atomic_load_n(&array[id], __ATOMIC_ACQUIRE);
}

// The interface layer's copy, taken by VyraOmLogClientInit; a null array means that the
// client is not started.
std::atomic<uint32_t> g_logFactoryInstance{0};
// Points at the registry itself, not at a copy of its slots, so a factory replaced or removed
// after the start takes effect at the next call.
std::atomic<LogFactory **> g_logFactoryArray{nullptr};

// Calls op on every present factory; the first non-zero result is printed and returned.
template <typename Op>
uint32_t ForEachFactory(const char *callName, Op op)
{
    LogFactory **array = g_logFactoryArray.load();
    if (array == nullptr) {
        PLOG_PRINT(1, "Log Factory is null !!!");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // Loaded after the array, the reverse of the order in which VyraOmLogClientInit stores them,
    // so a thread that sees the array also sees the id that belongs to it.
    const uint32_t highest = g_logFactoryInstance.load();
    bool any = false;
    for (uint32_t id = 0; id <= highest && id < LOG_FACTORY_MAX; ++id) {
        LogFactory *factory = SlotAt(array, id);
        if (factory == nullptr) {
            continue;
        }
        any = true;
        // A failure ends the round: with factories 0 and 1 present and 0 failing, 1 is not called.
        const uint32_t ret = op(factory);
        if (ret != 0u) {
            PLOG_PRINT(1, "%s fail, factory id = %d, ret = %d \n", callName, static_cast<int>(id),
                       static_cast<int>(ret));
            return ret;
        }
    }
    // A started client with no factory in any slot reports failure instead of a success in which
    // nothing was done.
    return any ? 0u : VYRA_OM_LOG_ERR_FAIL;
}

enum class RecordKind { General, Storm, Module };

// Formats the text once and offers the result to each factory. A va_list can be walked only once,
// so it could not be passed on to several of them. Problems are printed and the record is lost, as
// the callers return void. The caller keeps charge of va_start and va_end.
void DispatchRecord(RecordKind kind, uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                    uint32_t line, const char *format, va_list ap)
{
    if (format == nullptr) {
        PLOG_PRINT(1, "input format null !!!");
        return;
    }
    LogFactory **array = g_logFactoryArray.load();
    if (array == nullptr) {
        PLOG_PRINT(1, "Log Factory is null !!!");
        return;
    }
    char text[PLOG_FORMAT_BUF_LEN];
    text[0] = '\0';
    // The count limits the text to PLOG_TEXT_LEN - 1 characters, leaving room for the terminator
    // in a record.
    const int n = vsnprintf_s(text, sizeof(text), PLOG_TEXT_LEN - 1u, format, ap);
    if (n < 0) {
        // A text that would be longer than a record holds is dropped, not cut.
        PLOG_PRINT(1, "vsnprintf_s failed");
        return;
    }
    char clean[PLOG_FORMAT_BUF_LEN];
    const char *out = text;
    uint32_t outLen = 0;
    if (kind != RecordKind::Module) {
        // The stripping stops at an embedded NUL by itself, so n may be passed as it is: "ab%ccd"
        // with a 0 argument has n = 5 and comes out as "ab" with length 2.
        outLen = PLogStripControlCharsN(text, static_cast<size_t>(n), clean, sizeof(clean));
        out = clean;
    } else {
        // n would count past an embedded NUL: "a\tb%ccd" with a 0 argument formats to 6
        // characters, but the text ends after 3.
        outLen = static_cast<uint32_t>(std::strlen(text));  // what "%s" of it gives
    }
    const uint32_t highest = g_logFactoryInstance.load();
    for (uint32_t id = 0; id <= highest && id < LOG_FACTORY_MAX; ++id) {
        LogFactory *factory = SlotAt(array, id);
        if (factory == nullptr) {
            continue;
        }
        // The factory's function for this kind may be null, in which case the factory is passed
        // over without an error.
        LogRecordFunc fn = kind == RecordKind::General ? factory->GeneralLogRecord
                           : kind == RecordKind::Storm ? factory->StormLogRecord
                                                       : factory->ModuleLogRecord;
        if (fn == PLogGeneralLogRecord || fn == PLogModuleLogRecord) {
            // This library's own back-end takes the text as it is instead of formatting "%s" of it.
            PLogRecordText(fn == PLogModuleLogRecord ? 1 : 0, level, logType, file, fileLen, line, out, outLen);
        } else if (fn != nullptr) {
            // The text goes in as an argument and not as the format, since a percent sign in it
            // would otherwise be read as a conversion. Storm records take this way, so that the
            // storm function receives file and line and does its own counting.
            fn(level, logType, file, fileLen, line, "%s", out);
        }
    }
}

}  // namespace

/* ---- Registry ---------------------------------------------------------------------------------- */

extern "C" uint32_t RegLogFactory(LogFactory *factory)
{
    if (factory == nullptr) {
        return VYRA_OM_LOG_ERR_NULL;
    }
    // The id indexes the array directly, so it has to be checked before the slot is written.
    if (factory->id >= LOG_FACTORY_MAX) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // The registry stores the pointer and does not copy the factory, which must therefore outlive
    // its registration. A second factory with the same id replaces the first.
    SetSlot(factory->id, factory);
    if (factory->id > g_logFactoryList.load()) {
        g_logFactoryList.store(factory->id);
    }
    return 0;
}

extern "C" uint32_t UnRegLogFactory(uint32_t id)
{
    if (id >= LOG_FACTORY_MAX) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // The slot is merely emptied: the factory's UnInit is not called and its memory is not
    // touched. Removing an id that was never registered also returns 0.
    SetSlot(id, nullptr);
    return 0;
}

// Hands out the live array and returns the highest id. The array is optional; with null the call
// just reports the id.
extern "C" uint32_t GetLogFactoryInstance(LogFactory ***array)
{
    if (array != nullptr) {
        *array = g_logFactory;
    }
    return g_logFactoryList.load();
}

// Repeated calls write the same pointer into the same slot, so a client may be started again after
// a stop.
extern "C" uint32_t InitLogFactory(void) { return RegLogFactory(&g_pLogFactory); }

/* ---- Start and stop ---------------------------------------------------------------------------- */

extern "C" uint32_t VyraOmLogClientInit(const char *procName, uint32_t len)
{
    (void)InitLogFactory();
    LogFactory **array = nullptr;
    const uint32_t highest = GetLogFactoryInstance(&array);
    if (array == nullptr) {
        PLOG_PRINT(1, "Log Factory Get Instance Fail");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // The id is stored before the array, because a non-null array is what tells other threads that
    // the client is started. In the other order they could see the array with an old id and miss
    // factories.
    g_logFactoryInstance.store(highest);
    g_logFactoryArray.store(array);
    for (uint32_t id = 0; id <= highest && id < LOG_FACTORY_MAX; ++id) {
        LogFactory *factory = SlotAt(array, id);
        // Init is optional: a factory without one counts as ready.
        if (factory == nullptr || factory->Init == nullptr) {
            continue;
        }
        const uint32_t ret = factory->Init(procName, len);
        if (ret != 0u) {
            PLOG_PRINT(1, "VyraOmLogClientInit fail, factory id = %d, ret = %d \n", static_cast<int>(id),
                       static_cast<int>(ret));
            // The remaining factories are not initialised, but the array stays published, so
            // VyraOmLogClientUnInit can still reach those that were.
            return ret;
        }
    }
    PLOG_PRINT(3, "VyraOmLogClientInit Success");
    return 0;
}

extern "C" uint32_t VyraOmLogClientUnInit(void)
{
    // Must run before the array is cleared, since ForEachFactory finds the factories through it. A
    // factory without UnInit yields 0, so the round goes on to the next one.
    const uint32_t ret = ForEachFactory("VyraOmLogClientUnInit",
                                        [](LogFactory *f) { return f->UnInit != nullptr ? f->UnInit() : 0u; });
    // Done even if a factory failed to stop. From here calls fail with "Log Factory is null" until
    // the next start; the registry itself keeps its entries.
    g_logFactoryArray.store(nullptr);
    g_logFactoryInstance.store(0);
    return ret;
}

/* ---- Records ------------------------------------------------------------------------------------ */

extern "C" void VyraOmLogGeneralLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                          uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    DispatchRecord(RecordKind::General, level, logType, file, fileLen, line, format, ap);
    va_end(ap);
}

extern "C" void VyraOmLogStormLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                        uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    DispatchRecord(RecordKind::Storm, level, logType, file, fileLen, line, format, ap);
    va_end(ap);
}

// Formats a library's line, shows it to the optional tap and routes it by log type. Unlike
// DispatchRecord it cuts a text that is too long: vsnprintf keeps the first PLOG_TEXT_LEN - 1
// characters, which then just fit when the chosen call formats them again.
extern "C" void VyraOmLogLibLineV(uint8_t level, uint16_t logType, const char *file, uint32_t line,
                                  VyraOmLogTap tap, const char *format, va_list ap)
{
    if (format == nullptr) {
        PLOG_PRINT(1, "input format null !!!");
        return;
    }
    char text[PLOG_TEXT_LEN];
    if (vsnprintf(text, sizeof(text), format, ap) < 0) {
        // The line still shows where it was written and what it meant to say.
        (void)snprintf(text, sizeof(text), "%s", format);
    }
    if (tap != nullptr) {
        // The tap runs on the calling thread and gets the text before control characters are
        // stripped. The text lies on this function's stack, so a tap that needs it later must copy
        // it.
        tap(level, text);
    }
    const char *base = file != nullptr ? file : "";
    const char *slash = strrchr(base, '/');
    if (slash == nullptr) {
        // Backslashes count only when there is no slash at all: "src\a.c" gives "a.c", while
        // "lib/src\a.c" gives "src\a.c".
        slash = strrchr(base, '\\');
    }
    if (slash != nullptr) {
        base = slash + 1;
    }
    // The length travels as one byte. The cap keeps a longer name from wrapping: 260 characters
    // give 255, where a bare cast would give 4.
    const uint8_t baseLen = static_cast<uint8_t>(strnlen(base, UINT8_MAX));
    // Debug is tested first, so that type takes the storm call whatever its number; of the rest,
    // types from VYRA_OM_LOG_TYPE_MODULE_MIN upwards are module logs. The text is passed through
    // "%s" because it is already formatted.
    if (logType == VYRA_OM_LOG_TYPE_DEBUG) {
        VyraOmLogStormLogRecord(level, logType, base, baseLen, line, "%s", text);
    } else if (logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        VyraOmLogModuleLogRecord(level, logType, base, baseLen, line, "%s", text);
    } else {
        VyraOmLogGeneralLogRecord(level, logType, base, baseLen, line, "%s", text);
    }
}

extern "C" void VyraOmLogLibLine(uint8_t level, uint16_t logType, const char *file, uint32_t line,
                                 VyraOmLogTap tap, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    VyraOmLogLibLineV(level, logType, file, line, tap, format, ap);
    va_end(ap);
}

extern "C" void VyraOmLogModuleLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                         uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    DispatchRecord(RecordKind::Module, level, logType, file, fileLen, line, format, ap);
    va_end(ap);
}

/* ---- Other calls ---------------------------------------------------------------------------------- */

#define LOG_FACTORY_CALL(name, member, ...)                                                    \
    ForEachFactory(name, [&](LogFactory *f) {                                                 \
        return f->member != nullptr ? f->member(__VA_ARGS__) : VYRA_OM_LOG_ERR_NOT_SUPPORT;  \
    })

// This and the similar calls below forward to each factory through LOG_FACTORY_CALL. A factory
// lacking the operation returns VYRA_OM_LOG_ERR_NOT_SUPPORT, which is non-zero and so ends the
// round like any other failure.
extern "C" uint32_t VyraOmLogGetVersion(char *buf, uint32_t len)
{
    return LOG_FACTORY_CALL("VyraOmLogGetVersion", GetVersion, buf, len);
}

extern "C" uint32_t VyraOmLogCreateLog(const CreateLogConfig *config, uint16_t *logId)
{
    return LOG_FACTORY_CALL("VyraOmLogCreateLog", CreateLog, config, logId);
}

extern "C" uint32_t VyraOmLogSaveCreateLog(uint16_t logId)
{
    return LOG_FACTORY_CALL("VyraOmLogSaveCreateLog", SaveCreateLog, logId);
}

extern "C" uint32_t VyraOmLogCacheToFile(void)
{
    return LOG_FACTORY_CALL("VyraOmLogCacheToFile", CacheToFile);
}

extern "C" uint32_t VyraOmLogRecordSwitch(uint8_t on)
{
    return LOG_FACTORY_CALL("VyraOmLogRecordSwitch", RecordSwitch, on);
}

// Null is accepted and ignored. The memory goes back through OsMemFree, so a pointer from another
// allocator must not be passed. It does not consult the factories and works after the client has
// stopped too.
extern "C" void VyraOmLogFree(void *mem)
{
    if (mem != nullptr) {
        (void)OsMemFree(mem);
    }
}

extern "C" uint32_t VyraOmLogSetSysLogLevel(uint32_t level)
{
    return LOG_FACTORY_CALL("VyraOmLogSetSysLogLevel", SetSysLogLevel, level);
}

extern "C" uint32_t VyraOmLogSetOperLogLevel(uint32_t level)
{
    return LOG_FACTORY_CALL("VyraOmLogSetOperLogLevel", SetOperLogLevel, level);
}

extern "C" uint32_t VyraOmLogSetDebugLogLevel(uint32_t level)
{
    return LOG_FACTORY_CALL("VyraOmLogSetDebugLogLevel", SetDebugLogLevel, level);
}

extern "C" uint32_t VyraOmLogSetPrintfLevel(uint32_t level)
{
    return LOG_FACTORY_CALL("VyraOmLogSetPrintfLevel", SetPrintfLevel, level);
}

extern "C" uint32_t VyraOmLogQuery(const void *condition, void **result, uint32_t *resultLen)
{
    return LOG_FACTORY_CALL("VyraOmLogQuery", Query, condition, result, resultLen);
}

extern "C" uint32_t VyraOmLogGetDump(char **text, uint32_t *len)
{
    return LOG_FACTORY_CALL("VyraOmLogGetDump", GetDump, text, len);
}

extern "C" uint32_t VyraOmLogGetSupportModulesList(char **list, uint32_t *len)
{
    return LOG_FACTORY_CALL("VyraOmLogGetSupportModulesList", GetSupportModulesList, list, len);
}

extern "C" uint32_t VyraOmLogSetCurrentUser(const char *user)
{
    return LOG_FACTORY_CALL("VyraOmLogSetCurrentUser", SetCurrentUser, user);
}

// This and the next call answer without looking at the registry, so the result is the same whether
// or not the client is started.
extern "C" uint32_t VyraOmLogDelAllLog(void) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t VyraOmLogDelCreateLog(void) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
