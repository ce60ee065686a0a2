/*
 * The engine's frame-queue manager and the engine tasks' allocation pair (see auds_queue.h).
 */
#include "auds_queue.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "audm_log.h"
#include "auds_queue_table.h"
#include "vyra_audio_common.h"

namespace {

// The manager with the count of its holders: AUDCTRL's start holds it from creation to its exit,
// and every thread that reads it holds it from its first read until that thread ends (or moves
// on to a newer manager). The last holder frees it, so a task still finishing a frame, or
// returning its nodes while AUDCTRL's failure or exit releases the manager, never meets freed
// memory.
struct SysQue {
    AcmQueMgr *mgr;
    std::atomic<uint32_t> holds;
};

std::mutex g_lifeMu;                        /* create, release, taking a hold and table changes */
std::atomic<SysQue *> g_cur{nullptr};       /* the manager AUDCTRL created and has not released */
std::atomic<uint32_t> g_live{0};            /* managers not yet freed */

constexpr const char *kModule = "auds_queue.cpp";

void Drop(SysQue *q)
{
    if (q != nullptr && q->holds.fetch_sub(1u, std::memory_order_acq_rel) == 1u) {
        (void)AcmQueFree(q->mgr);
        delete q;
        g_live.fetch_sub(1u, std::memory_order_acq_rel);
    }
}

// The calling thread's hold. A plain pointer, so that the read of each frame finds it without
// the guard a thread-local object with a destructor carries; the release below, made with the
// thread's first hold, gives it back when the thread ends. Cleared as it goes, so that a read
// from a later destructor of the same thread takes a hold of its own instead of giving this one
// back twice.
thread_local SysQue *t_held = nullptr;

struct ThreadRelease {
    ~ThreadRelease()
    {
        SysQue *held = t_held;
        t_held = nullptr;
        Drop(held);
    }
};

void ReleaseAtThreadEnd()
{
    static thread_local ThreadRelease release;
    (void)release;
}

}  // namespace

extern "C" uint32_t AudsInitSysQue(void)
{
    std::lock_guard<std::mutex> lock(g_lifeMu);
    if (g_cur.load() != nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]AudsInitSysQue is inited", __FUNCTION__);
        return 0;
    }
    (void)AcmQueSetPrintFunc(IAEDebugTrace);
    uint32_t errCode = ACM_QUE_ERR_UNSET;
    AcmQueMgr *mgr = AcmQueCreate(g_audsQueTable, AUDS_QUE_NUM, &errCode);
    if (mgr == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Create Auds Que Failed! errCode[0x%x]", errCode);
        return errCode;
    }
    SysQue *q = new (std::nothrow) SysQue{mgr, {1u}};
    if (q == nullptr) {
        (void)AcmQueFree(mgr);
        errCode = ACM_QUE_ERR_NOMEM;
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Create Auds Que Failed! errCode[0x%x]", errCode);
        return errCode;
    }
    g_live.fetch_add(1u, std::memory_order_acq_rel);
    g_cur.store(q);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Create Auds Que Success! errCode[0x%x]", errCode);
    return 0;
}

extern "C" uint32_t AudsUnInitSysQue(void)
{
    SysQue *q = nullptr;
    int32_t ret = 0;
    {
        std::lock_guard<std::mutex> lock(g_lifeMu);
        (void)AcmQueSetPrintFunc(nullptr);
        q = g_cur.exchange(nullptr);
        if (q == nullptr) {
            ret = AcmQueFree(nullptr);
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud UnInit Sys Que Failed!!!", __FUNCTION__);
        } else {
            AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Aud UnInit Sys Que Success!!!", __FUNCTION__);
        }
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Unint Auds Que! ret[0x%x]", static_cast<uint32_t>(ret));
    }
    // No new reader can reach it now; it is freed here, or by the last thread still holding it.
    Drop(q);
    return static_cast<uint32_t>(ret);
}

extern "C" AcmQueMgr *AudGetSysQueMgr(void)
{
    SysQue *cur = g_cur.load(std::memory_order_acquire);
    if (cur == nullptr) {
        return nullptr;
    }
    if (t_held != cur) {
        // The thread's first read, or a newer manager: the hold is taken where the release
        // cannot pass between the look and the count.
        ReleaseAtThreadEnd();
        SysQue *old = t_held;
        {
            std::lock_guard<std::mutex> lock(g_lifeMu);
            SysQue *now = g_cur.load();
            if (now != nullptr) {
                now->holds.fetch_add(1u, std::memory_order_acq_rel);
            }
            t_held = now;
        }
        Drop(old);
        if (t_held == nullptr) {
            return nullptr;
        }
    }
    return t_held->mgr;
}

extern "C" uint32_t AudsSysQueLiveNum(void)
{
    return g_live.load(std::memory_order_acquire);
}

extern "C" uint32_t AudsGetQueIdByName(const char *text)
{
    if (text == nullptr) {
        return AUDS_QUE_NUM;
    }
    for (uint32_t id = 0; id < AUDS_QUE_NUM; ++id) {
        if (strstr(g_audsQueTable[id].name, text) != nullptr) {
            return id;
        }
    }
    return AUDS_QUE_NUM;
}

extern "C" int32_t AudsSetQueNodeNum(uint32_t id, uint32_t count)
{
    if (id >= AUDS_QUE_NUM) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_lifeMu);
    g_audsQueTable[id].capacity = count;
    return 0;
}

extern "C" const AcmQueDesc *AudsGetQueTable(void)
{
    return g_audsQueTable;
}

extern "C" void AudQueScan(void)
{
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudQueScan Successfully", __FUNCTION__);
}

extern "C" void *AudsMemMalloc(uint32_t size, const char *file, uint32_t line)
{
    return AudioMemMalloc(size, file, line);
}

extern "C" void AudsMemFree(void *buffer, const char *file, uint32_t line)
{
    AudioMemFree(buffer, file, line);
}

extern "C" void *AudSysMalloc(uint32_t size)
{
    if (size == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Call Sys Malloc Failed! size[%d]", __FUNCTION__, static_cast<int>(size));
        return nullptr;
    }
    void *block = AudioMemMalloc(size, kModule, static_cast<uint32_t>(__LINE__));
    if (block == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Call Sys Malloc Failed! size[%d]", __FUNCTION__, static_cast<int>(size));
    }
    return block;
}

extern "C" void AudSysFree(void *buffer)
{
    if (buffer == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "bufPtr");
        return;
    }
    AudioMemFree(buffer, kModule, static_cast<uint32_t>(__LINE__));
}
