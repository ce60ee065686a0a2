// Monitored memory of the audio libraries.
#include "vyra_audio_common.h"

#include <mutex>

#include "vyra_os_mem.h"

namespace {
// Puts the audio libraries' allocations through the OS monitored allocator, tagging each with a
// memory type and a source position for its reports. AudioMemMalloc and StartMonitor share this
// flag, so the allocator's init runs once here whichever comes first. A block must go back through
// a free of its own memory type: media blocks have their own pair, the rest use the dynamic type.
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
    // The caller's file and line label the block in the monitor; a null file is recorded as
    // "audio".
    return OSMemTypeMallocMon(size, OS_MEM_TYPE_DYN, 0u, line, file != nullptr ? file : "audio");
}

extern "C" void AudioMemFree(void *block, const char *file, uint32_t line)
{
    if (block == nullptr) {
        return;
    }
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, line, file != nullptr ? file : "audio");
}

namespace {
void StartMonitor()
{
    std::call_once(g_memInitOnce, [] { (void)OsMemInitMemMange(); });
}
const char *FileOr(const char *file)
{
    return file != nullptr ? file : "audio";
}
}  // namespace

extern "C" void *AudioMediaMemMalloc(size_t size, const char *file, uint32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    return OSMemTypeMallocMon(size, OS_MEM_TYPE_MEDIA, 0u, line, FileOr(file));
}

extern "C" void AudioMediaMemFree(void *block, const char *file, uint32_t line)
{
    if (block == nullptr) {
        return;
    }
    // A free can be the first call to arrive here, so it starts the monitor as well.
    StartMonitor();
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_MEDIA, 0u, line, FileOr(file));
}

extern "C" void *AudioMemCalloc(size_t size, const char *file, uint32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    StartMonitor();
    // Passed as one element of size bytes, so the product of count and size cannot overflow.
    return OSMemCallocMon(1u, size, OS_MEM_TYPE_DYN, 0u, line, FileOr(file));
}

extern "C" void *AudioMemAlign(size_t alignment, size_t size, const char *file, uint32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    StartMonitor();
    // The alignment is handed on unchanged, so the caller must choose one that the allocator
    // accepts.
    return OSMemAlignMon(alignment, size, OS_MEM_TYPE_DYN, 0u, line, FileOr(file));
}

extern "C" void *AudioSysMalloc(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    // The position recorded is this line, not the caller's, so the monitor shows all such blocks
    // under one place.
    return OSMemAlignMon(128u, size, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
}

extern "C" void AudioSysFree(void *block)
{
    if (block == nullptr) {
        return;
    }
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
}

extern "C" int32_t AudioOpenMemMonitor(void)
{
    // The allocator's init result is discarded, so the 0 below does not report it.
    StartMonitor();
    return 0;
}

extern "C" int32_t AudioMemGetMemRec(const char *fileFilter, OsMemPrintFunc print)
{
    if (print == nullptr) {
        return 1;
    }
    // The first argument tells the allocator whether to filter; an empty string still counts as a
    // filter, only null turns it off.
    return OsMemGetMemRec(fileFilter != nullptr ? 1u : 0u, 2u, fileFilter, print);
}

extern "C" int32_t AudioMemGetMemStatus(OsMemPrintFunc print)
{
    return print == nullptr ? 1 : OsMemGetMemStatus(print);
}

extern "C" int32_t AudioMemGetMemScan(OsMemPrintFunc print)
{
    return print == nullptr ? 1 : OsMemGetMemScan(print);
}

extern "C" int32_t AudioMemGetMemoryUseMonitor(OsMemPrintFunc print)
{
    return print == nullptr ? 1 : OsMemGetMemoryUseMonitor(print);
}
