// Monitored memory of the audio libraries.
#include "vyra_audio_common.h"

#include <mutex>

#include "vyra_os_mem.h"

namespace {
std::once_flag g_memInitOnce;
}

extern "C" void *AudioMemMalloc(size_t size, const char *file, uint32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    // The monitored allocator is switched on by the first audio allocation; when something else
    // went through it first it stays as it is.
    std::call_once(g_memInitOnce, [] { (void)OsMemInitMemMange(); });
    return OSMemTypeMallocMon(size, OS_MEM_TYPE_DYN, 0u, line, file != nullptr ? file : "audio");
}

extern "C" void AudioMemFree(void *block, const char *file, uint32_t line)
{
    if (block == nullptr) {
        return;
    }
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, line, file != nullptr ? file : "audio");
}
