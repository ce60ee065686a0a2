// Buffer list initialisation (auds_buflist.h).
#include "auds_buflist.h"

#include "audm_log.h"

extern "C" uint32_t AudBufListInit(AudBufList *list, uint32_t capacity)
{
    if (list == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "pstBufList");
        return AUD_BUF_LIST_ERR_NULL;
    }
    if (capacity == 0u || list->magic == AUD_BUF_LIST_MAGIC) {
        return AUD_BUF_LIST_ERR_PARAM;
    }
    for (uint32_t &c : list->counters) {
        c = 0u;
    }
    list->valid = 1u;
    list->magic = AUD_BUF_LIST_MAGIC;
    list->capacity = capacity;
    list->reserved1 = 0u;
    list->taken = 0u;
    list->filled = 0u;
    for (uint32_t &w : list->reserved2) {
        w = 0u;
    }
    list->readPos = 0u;
    list->reserved3 = 0u;
    return 0u;
}
