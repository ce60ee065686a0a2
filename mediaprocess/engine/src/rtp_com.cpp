// The registry of RTP, RTCP and transport instances.
#include "vyra_rtp_com.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

// Keeps a fixed table of reference-counted instances and hands out 32-bit ids instead of pointers.
// A type registers its constructor, destructor and printer, creation fills a free slot, and
// RtpComLock turns an id back into a slot with that slot's lock held until RtpComUnlock. Locks
// nest in one order: the slot's own lock, then the registry mutex, then the history mutex.
// Constructors and destructors run with the registry mutex held, so they must not call functions
// that take it. The code also keeps a ring of texts about ended instances and a switchable log.
const char *const kTypeNames[] = {"common", "rtp", "rtcp", "transport"};
const char *const kDirNames[] = {"unkown", "send", "recv", "sendrecv"};
const char *const kLevelNames[] = {"error", "waring", "info", "function"};
// These two bound every index into the name arrays and the switch table, so they must grow
// together with those arrays.
constexpr uint32_t kTypes = 4;
constexpr uint32_t kLevels = 4;
constexpr uint32_t kPrintLen = 1924;  // an instance's print inside a history entry
constexpr uint32_t kDebugLen = 128;
constexpr uint32_t kTimeLen = 20;

// Each of the three may be null, and the callers test each one before use.
struct TypeOps {
    RtpComConstructor ctor;
    RtpComDestructor dtor;
    RtpComPrinter print;
};

// Allocation, release, the list and the once-flag.
std::mutex g_registryLock;
// A slot is free exactly when its id is 0, so zeroing a slot is what frees it.
RtpComInstance g_table[RTP_COM_SLOTS];
bool g_inited = false;
std::atomic<TypeOps *> g_types[kTypes];
TypeOps g_typeStore[kTypes];

// The ring of ended instances' texts.
std::mutex g_historyLock;
char g_history[RTP_COM_HISTORY][RTP_COM_HISTORY_LEN];
uint32_t g_historyNext = 0;

// Static storage starts at zero, so every log level is off until RtpComSetDebugSwitch turns it on.
std::atomic<uint8_t> g_switch[kTypes][kLevels];
std::atomic<RtpComPrintFunc> g_print{nullptr};

const TypeOps *OpsOf(uint32_t type)
{
    // The acquire load pairs with the release store in RtpComRegisterType, so a non-null pointer
    // comes with its functions already filled in.
    return type < kTypes ? g_types[type].load(std::memory_order_acquire) : nullptr;
}

// The slot's line and its type's print, written with the slot's lock held.
uint32_t PrintLocked(const RtpComInstance &slot, char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    const uint32_t type = RtpComTypeOf(slot.id);
    int n = std::snprintf(text, room, "%s %s [0x%x] [StrmNo=0x%x]\r\n", kTypeNames[type],
                          kDirNames[RtpComDirOf(slot.id)], slot.id, slot.strmNo);
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted, not what it wrote. With room 32 and a line of 50
    // characters, used becomes 31, the test below fails and the type's print is skipped.
    uint32_t used = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room - 1u;
    const TypeOps *ops = OpsOf(type);
    if (type != RTP_COM_TYPE_COMMON && ops != nullptr && ops->print != nullptr && used + 1u < room) {
        used += ops->print(const_cast<RtpComInstance *>(&slot), text + used, room - used);
    }
    return used;
}

// Takes only the history mutex, so it can run while the registry mutex is held, as it does during
// a release. The type's print must therefore not take the registry mutex.
void RecordHistory(const RtpComInstance &slot)
{
    char print[kPrintLen];
    if (PrintLocked(slot, print, sizeof(print)) == 0) {
        RtpLog(RTP_LOG_COMMON, RTP_LOG_ERROR, "[%s][%d] print instance error", __FUNCTION__, __LINE__);
        return;
    }
    char now[kTimeLen];
    GetLocalString(now, sizeof(now));
    std::lock_guard<std::mutex> guard(g_historyLock);
    char *entry = g_history[g_historyNext];
    if (std::snprintf(entry, RTP_COM_HISTORY_LEN, "record time: %12s\n%s", now, print) < 0) {
        std::snprintf(entry, RTP_COM_HISTORY_LEN, "snprintf_s fail");
    }
    // Advancing after the write leaves g_historyNext on the oldest entry, or on an unused one
    // until the ring has filled.
    g_historyNext = g_historyNext + 1u >= RTP_COM_HISTORY ? 0u : g_historyNext + 1u;
}

// Under the registry lock: the slot of a live id, or null.
RtpComInstance *LiveSlotLocked(uint32_t id)
{
    if (!RtpComIdIsValid(id)) {
        return nullptr;
    }
    RtpComInstance *slot = &g_table[RtpComSlotOf(id)];
    // The whole id is compared, not just the slot number: when a slot is reused, the random upper
    // half normally differs, so an old id finds nothing.
    return slot->id == id ? slot : nullptr;
}

// Drops one reference of a slot whose lock the caller holds; the last ends the instance.
void FreeCtxLocked(RtpComInstance *slot)
{
    RtpLog(RTP_LOG_COMMON, RTP_LOG_WARNING, "[%s][%d] %s %s ", __FUNCTION__, __LINE__,
           kTypeNames[RtpComTypeOf(slot->id)], kDirNames[RtpComDirOf(slot->id)]);
    std::lock_guard<std::mutex> guard(g_registryLock);
    // The count changes under the registry mutex as well as the slot's lock, because
    // RtpComPrintList reads it with the registry mutex alone.
    if (slot->refCount > 1u) {
        slot->refCount -= 1u;
        return;
    }
    const uint32_t type = RtpComTypeOf(slot->id);
    // Other types are recorded here, before the destructor, while the printer can still read the
    // instance. An RTP instance gets an entry only through RtpComKeepHistory.
    if (type != RTP_COM_TYPE_RTP) {
        RecordHistory(*slot);
    }
    const TypeOps *ops = OpsOf(type);
    if (ops != nullptr && ops->dtor != nullptr) {
        ops->dtor(slot);
    }
    // This also wipes the lock pointer, so the caller must have kept its own copy to unlock.
    std::memset(static_cast<void *>(slot), 0, sizeof(*slot));
}

} // namespace

extern "C" uint32_t RtpComRegisterType(uint32_t type, RtpComConstructor ctor, RtpComDestructor dtor,
                                       RtpComPrinter print)
{
    if (type == RTP_COM_TYPE_COMMON || type >= kTypes) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_typeStore[type] = TypeOps{ctor, dtor, print};
    // The pointer is published last, so a reader without the mutex never sees a first registration
    // half written.
    g_types[type].store(&g_typeStore[type], std::memory_order_release);
    return 0;
}

extern "C" uint32_t RtpInit(void)
{
    // Registration comes before the mutex is taken: RtpComRegisterType locks the same
    // non-recursive mutex and would deadlock under it.
    if (TransportInit() != 0 || RtpRegisterInstanceType() != 0) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_registryLock);
    // Repeated calls leave live instances alone; the table is zeroed only on the first call or the
    // first one after RtpComShutdown.
    if (!g_inited) {
        std::memset(static_cast<void *>(g_table), 0, sizeof(g_table));
        g_inited = true;
    }
    return 0;
}

extern "C" void RtpComShutdown(void)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_inited = false;
}

// Returns 0 and sets *id on success. It returns 1 and leaves *id untouched on bad parameters, a
// full table or a constructor that refuses.
extern "C" uint32_t RtpCreateInstance(void *owner, OsMutex *lock, uint32_t type, uint32_t direction, uint32_t *id,
                                      uint32_t strmNo, uint8_t ownerFlag)
{
    if (type >= kTypes || direction > RTP_COM_DIR_SENDRECV || lock == nullptr || id == nullptr) {
        RtpLog(RTP_LOG_COMMON, RTP_LOG_ERROR, "[%s][%d] Invaild params", __FUNCTION__, __LINE__);
        return 1;
    }
    RtpLog(RTP_LOG_COMMON, RTP_LOG_INFO, "[%s][%d] %x %s %s", __FUNCTION__, __LINE__,
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner)), kTypeNames[type], kDirNames[direction]);
    (void)OsMutexLock(lock);
    uint32_t ret = 1;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        for (uint32_t i = 0; i < RTP_COM_SLOTS; ++i) {
            RtpComInstance &slot = g_table[i];
            if (slot.id != 0) {
                continue;
            }
            // The fields are set before the constructor runs, so that it can already read them
            // from the slot.
            slot.owner = owner;
            slot.lock = lock;
            slot.refCount = 1;
            slot.strmNo = strmNo;
            slot.ownerFlag = ownerFlag;
            uint32_t random = RtpUtilRand() & 0xFFFFu;
            // Only slot 0 with type 0 and direction 0 has all lower bits zero, so no other
            // combination can produce an id of 0.
            if (random == 0 && i == 0 && type == 0 && direction == 0) {
                random = 1; // an id of 0 would mark the slot free
            }
            // Random bits 0xABCD, direction 2, type 1 and slot 5 give 0xABCD2105. The slot number
            // has the low 8 bits, so the table can't exceed 256 slots without spilling into the
            // type.
            slot.id = (random << 16) | (direction << 12) | (type << 8) | i;
            const TypeOps *ops = OpsOf(type);
            if (type != RTP_COM_TYPE_COMMON && ops != nullptr && ops->ctor != nullptr && ops->ctor(&slot, direction) != 0) {
                std::memset(static_cast<void *>(&slot), 0, sizeof(slot));
                // A refused construction ends the search; later free slots are not tried.
                break;
            }
            *id = slot.id;
            ret = 0;
            break;
        }
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

// Returns the slot with its lock held, or null with nothing held. The lock is awaited without the
// registry mutex, because a release holds the slot's lock while it waits for that mutex, and the
// opposite order would deadlock.
extern "C" RtpComInstance *RtpComLock(uint32_t id)
{
    OsMutex *lock = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        RtpComInstance *slot = LiveSlotLocked(id);
        if (slot == nullptr) {
            return nullptr;
        }
        lock = slot->lock;
    }
    (void)OsMutexLock(lock);
    // The slot may have ended or been rebound while the lock was awaited.
    std::unique_lock<std::mutex> guard(g_registryLock);
    RtpComInstance *slot = LiveSlotLocked(id);
    if (slot == nullptr || slot->lock != lock) {
        // The registry mutex must go first, since the retry below locks it again. An ended
        // instance gives null, while a rebound one is tried again with its new lock.
        guard.unlock();
        (void)OsMutexUnLock(lock);
        return slot == nullptr ? nullptr : RtpComLock(id);
    }
    return slot;
}

extern "C" void RtpComUnlock(RtpComInstance *slot)
{
    if (slot != nullptr && slot->lock != nullptr) {
        (void)OsMutexUnLock(slot->lock);
    }
}

// Gives up one reference and zeroes the caller's id even when other references keep the instance
// alive.
extern "C" void RtpDestoryInstance(uint32_t *id)
{
    RtpComInstance *slot = id == nullptr ? nullptr : RtpComLock(*id);
    if (slot == nullptr) {
        RtpLog(RTP_LOG_COMMON, RTP_LOG_ERROR, "[%s][%d] Invaild context", __FUNCTION__, __LINE__);
        return;
    }
    // Copied now because the last release zeroes the slot, after which RtpComUnlock would find no
    // lock to release.
    OsMutex *lock = slot->lock;
    FreeCtxLocked(slot);
    (void)OsMutexUnLock(lock);
    *id = 0;
}

// Each successful call needs its own RtpDestoryInstance: a count of 1 becomes 2, the first destroy
// brings it back to 1 and the second ends the instance. Returns 0 for an id that is not live.
extern "C" uint32_t RtpComRefInstance(uint32_t id)
{
    RtpComInstance *slot = RtpComLock(id);
    if (slot == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        slot->refCount += 1u;
    }
    RtpComUnlock(slot);
    return id;
}

extern "C" uint32_t RtpComSetSync(uint32_t id, OsMutex *lock)
{
    RtpComInstance *slot = lock == nullptr ? nullptr : RtpComLock(id);
    if (slot == nullptr) {
        RtpLog(RTP_LOG_COMMON, RTP_LOG_ERROR, "[%s][%d] Invaild handle %x", __FUNCTION__, __LINE__, id);
        return 1;
    }
    // The old lock is the one held here; RtpComUnlock would release the new one instead. Threads
    // waiting on the old lock notice the change in RtpComLock and retry.
    OsMutex *old = slot->lock;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        slot->lock = lock;
    }
    (void)OsMutexUnLock(old);
    return 0;
}

extern "C" void RtpComRebindFromDestructor(uint32_t id, OsMutex *lock)
{
    // The registry mutex is held by the release that runs the destructor.
    RtpComInstance *slot = LiveSlotLocked(id);
    // Assigns directly because RtpComSetSync would lock the registry mutex a second time.
    if (slot != nullptr && lock != nullptr) {
        slot->lock = lock;
    }
}

extern "C" void RtpComKeepHistory(RtpComInstance *slot)
{
    if (slot != nullptr) {
        RecordHistory(*slot);
    }
}

extern "C" RtpComInstance *RtpComSlotFromDestructor(uint32_t id)
{
    // The registry mutex is held by the release that runs the destructor.
    return LiveSlotLocked(id);
}

extern "C" uint32_t RtpComPrintInstance(uint32_t id, char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    RtpComInstance *slot = RtpComLock(id);
    if (slot == nullptr) {
        // An unknown id still yields text and a non-zero length, so the result does not tell
        // whether the instance exists.
        const int n = std::snprintf(text, room, "Invaild instance id 0x%x\r\n", id);
        return n < 0 ? 0u : (static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room - 1u);
    }
    const uint32_t n = PrintLocked(*slot, text, room);
    RtpComUnlock(slot);
    return n;
}

extern "C" uint32_t RtpComPrintList(char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    uint32_t n = 0;
    uint32_t total = 0;
    std::lock_guard<std::mutex> guard(g_registryLock);
    // Only id and refCount are read, both guarded by the registry mutex, so no slot lock is
    // needed.
    for (const RtpComInstance &slot : g_table) {
        if (slot.id == 0) {
            continue;
        }
        ++total;
        n += RtpUtilAppendText(text, room, "handle=0x%-8x type=%-9s dir=%-4s ref=%u\r\n", slot.id,
                               kTypeNames[RtpComTypeOf(slot.id)], kDirNames[RtpComDirOf(slot.id)], slot.refCount);
    }
    n += RtpUtilAppendText(text, room, "Total=%u\r\n", total);
    return n;
}

extern "C" uint32_t RtpComPrintAll(char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    // The ids first, so that each print takes its slot's lock without the registry mutex held.
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        for (const RtpComInstance &slot : g_table) {
            if (slot.id != 0) {
                ids.push_back(slot.id);
            }
        }
    }
    uint32_t n = 0;
    for (uint32_t id : ids) {
        // Stops unless there is room for at least one character and the terminator. An instance
        // that ended after the ids were collected prints as an invalid id.
        if (n + 1u >= room) {
            break;
        }
        n += RtpComPrintInstance(id, text + n, room - n);
    }
    return n;
}

extern "C" uint32_t RtpComPrintHistory(char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    uint32_t n = RtpUtilAppendText(text, room, "Destroyed instances would be recorded here\n");
    std::lock_guard<std::mutex> guard(g_historyLock);
    uint32_t stored = 0;
    for (uint32_t i = 0; i < RTP_COM_HISTORY; ++i) {
        // Starts at the oldest entry: with g_historyNext at 3, the walk goes from 3 to the end of
        // the ring, then 0, 1 and 2.
        const char *entry = g_history[(g_historyNext + i) % RTP_COM_HISTORY];
        if (entry[0] == '\0') {
            continue;
        }
        ++stored;
        const uint32_t added = RtpUtilAppendText(text, room, "%s\n", entry);
        if (added == 0) {
            MediaProLog(MEDIAPRO_LOG_ERROR, "RtpCom", __FILE__, __LINE__, "strcpy_s fail");
            return n;
        }
        n += added;
    }
    if (stored == 0) {
        n += RtpUtilAppendText(text, room, "current 0 record\n");
    }
    return n;
}

extern "C" void RtpComSetDebugSwitch(uint32_t module, uint32_t level, uint8_t on)
{
    if (module >= kTypes) {
        return;
    }
    // A level past the last one stands for all levels of the module.
    if (level >= kLevels) {
        for (auto &s : g_switch[module]) {
            s.store(on, std::memory_order_relaxed);
        }
        return;
    }
    g_switch[module][level].store(on, std::memory_order_relaxed);
}

extern "C" void RtpComSetPrintFunc(RtpComPrintFunc print)
{
    // Null is ignored, so an installed function can be replaced but not removed.
    if (print != nullptr) {
        g_print.store(print, std::memory_order_release);
    }
}

// Drops the message before formatting when its switch is off or no print function is set.
// RecordHistory can log with the registry mutex held, so the print function must not call back
// into anything that takes it.
extern "C" void RtpLog(uint32_t module, uint32_t level, const char *format, ...)
{
    if (module >= kTypes || level >= kLevels || format == nullptr ||
        g_switch[module][level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    const RtpComPrintFunc print = g_print.load(std::memory_order_acquire);
    if (print == nullptr) {
        return;
    }
    char text[kDebugLen];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 127 characters plus the terminator.
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        print("[%s][%s]%s\r\n", kTypeNames[module], kLevelNames[level], text);
    }
}

void RtpComResetForTest()
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    for (RtpComInstance &slot : g_table) {
        const TypeOps *ops = slot.id != 0 ? OpsOf(RtpComTypeOf(slot.id)) : nullptr;
        if (ops != nullptr && ops->dtor != nullptr) {
            ops->dtor(&slot);
        }
    }
    // Cleared only after every destructor has run, so that a destructor can still find other
    // instances through RtpComSlotFromDestructor.
    std::memset(static_cast<void *>(g_table), 0, sizeof(g_table));
    std::lock_guard<std::mutex> history(g_historyLock);
    std::memset(g_history, 0, sizeof(g_history));
    g_historyNext = 0;
}
