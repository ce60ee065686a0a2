/*
 * The engine's frame-queue manager and the engine tasks' allocation pair (see auds_queue.h).
 */
#include "auds_queue.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "audm_log.h"
#include "auds_queue_table.h"
#include "vyra_audio_common.h"

namespace {

std::mutex g_lifeMu;                        /* create, free and table changes */
std::atomic<AcmQueMgr *> g_mgr{nullptr};

constexpr const char *kModule = "auds_queue.cpp";

}  // namespace

extern "C" uint32_t AudsInitSysQue(void)
{
    std::lock_guard<std::mutex> lock(g_lifeMu);
    if (g_mgr.load() != nullptr) {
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
    g_mgr.store(mgr);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Create Auds Que Success! errCode[0x%x]", errCode);
    return 0;
}

extern "C" uint32_t AudsUnInitSysQue(void)
{
    std::lock_guard<std::mutex> lock(g_lifeMu);
    (void)AcmQueSetPrintFunc(nullptr);
    AcmQueMgr *mgr = g_mgr.load();
    const int32_t ret = AcmQueFree(mgr);
    if (ret != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud UnInit Sys Que Failed!!!", __FUNCTION__);
    } else {
        g_mgr.store(nullptr);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Aud UnInit Sys Que Success!!!", __FUNCTION__);
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Unint Auds Que! ret[0x%x]", static_cast<uint32_t>(ret));
    return static_cast<uint32_t>(ret);
}

extern "C" AcmQueMgr *AudGetSysQueMgr(void)
{
    return g_mgr.load();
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
