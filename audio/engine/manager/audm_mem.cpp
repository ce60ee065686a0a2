/*
 * The engine manager's tracked allocation and release.
 */
#include "audm_log.h"
#include "audm_msg_record.h"
#include "vyra_audio_common.h"

// Wraps the shared audio allocator and hands the caller's file and line through, so that
// allocation and release can be matched; callers must check for null.
extern "C" void *AudmMallocEx(uint32_t size, const char *file, uint32_t line)
{
    if (size == 0u) {
        AUDM_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Call Sys Malloc Failed! size[%d]", __FUNCTION__, static_cast<int>(size));
        return nullptr;
    }
    void *block = AudioMemMalloc(size, file, line);
    if (block == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Call Sys Malloc Failed! size[%d]", __FUNCTION__, static_cast<int>(size));
    }
    return block;
}

// A null block is logged as an error and goes no further, unlike with plain free, where null is
// silently accepted.
extern "C" void AudmFreeEx(void *block, const char *file, uint32_t line)
{
    if (block == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "bufPtr");
        return;
    }
    AudioMemFree(block, file, line);
}
