// Codec library memory through the monitored allocator, codec library log lines into the
// system's log and trace.
#include "sw_codec_callbacks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "vyra_os_mem.h"

namespace {

// Null means JBXV_Trace.
std::atomic<CodecTraceFunc> g_trace{nullptr};

// Tests the size while it is still signed: converted to size_t, -1 would ask for an enormous
// block.
void *Allocate(int size)
{
    if (size <= 0) {
        return nullptr;
    }
    void *block = OSMemTypeMallocMon(static_cast<size_t>(size), OS_MEM_TYPE_DYN, 0u, kSoftwareMallocLine,
                                     kSoftwareCommonTag);
    if (block == nullptr) {
        CODEC_INFO("SoftwareMalloc faild");
    }
    return block;
}

int Release(void *block)
{
    if (block == nullptr) {
        return -1;
    }
    return OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, kSoftwareFreeLine, kSoftwareCommonTag);
}

// Level 0 is an error for the module log; 1 to 3 are trace levels 2 to 4; the rest is dropped.
void LogLine(const char *function, int level, const char *format, va_list ap)
{
    if (format == nullptr || level < 0 || level > 3) {
        return;
    }
    // Longer lines are cut to 255 characters and still end in a zero; vsnprintf is negative only
    // for an encoding error.
    char text[256];
    if (vsnprintf(text, sizeof(text), format, ap) < 0) {
        return;
    }
    if (level == 0) {
        CODEC_ERR("SoftwareCodecLog %s", text);
        return;
    }
    // Loaded once, so a change between the test and the call cannot leave a null pointer to call.
    CodecTraceFunc trace = g_trace.load(std::memory_order_acquire);
    uint32_t lineLevel = static_cast<uint32_t>(level) + 1u;
    if (trace != nullptr) {
        trace(JBXV_GetVideoTracLevel(), lineLevel, "JBXV", function, static_cast<uint32_t>(__LINE__),
              "SoftwareCodecLog %s", text);
    } else {
        JBXV_Trace(JBXV_GetVideoTracLevel(), lineLevel, "JBXV", function, static_cast<uint32_t>(__LINE__),
                   "SoftwareCodecLog %s", text);
    }
}

// Read once and then fixed, because allocation and release must step over a guard page of the same
// size.
size_t PageSize()
{
    static const size_t page = [] {
        long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<size_t>(v) : static_cast<size_t>(4096);
    }();
    return page;
}

} // namespace

// Maps one guard page plus the block. With 4096-byte pages a size of 100 gives a total of 4196,
// for which the system maps two pages; the block starts at offset 4096 and block[-1] lies in the
// guard page. The block is page-aligned and zero-filled. Writes past its end are not caught within
// its last page.
void *SoftwareGuardMalloc(void *, int size)
{
    if (size <= 0) {
        return nullptr;
    }
    const size_t page = PageSize();
    const size_t total = static_cast<size_t>(size) + page;
    void *region = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        CODEC_ERR("SoftwareGuardMalloc size %d: no pages", size);
        return nullptr;
    }
    // The region's length goes into the guard page before it turns read-only; the release reads it.
    std::memcpy(region, &total, sizeof(total));
    if (mprotect(region, page, PROT_READ) != 0) {
        CODEC_ERR("SoftwareGuardMalloc size %d: guard page not protected", size);
        (void)munmap(region, total);
        return nullptr;
    }
    auto *base = static_cast<uint8_t *>(region);
    return base + page;
}

// The block must be exactly the pointer SoftwareGuardMalloc returned, since the region is found
// one page in front of it.
void SoftwareGuardFree(void *, void *block)
{
    if (block == nullptr) {
        return;
    }
    const size_t page = PageSize();
    uint8_t *region = static_cast<uint8_t *>(block) - page;
    if (mprotect(region, page, PROT_READ | PROT_WRITE) != 0) {
        CODEC_ERR("SoftwareGuardFree: guard page not writable");
        return;
    }
    size_t total = 0;
    // Copied into a local first, because the length lies inside the region about to be unmapped.
    std::memcpy(&total, region, sizeof(total));
    (void)munmap(region, total);
}

// Null brings back JBXV_Trace.
void CodecSeamSetTrace(CodecTraceFunc trace)
{
    g_trace.store(trace, std::memory_order_release);
}

extern "C" {

void *SoftwareMalloc(int size)
{
    return Allocate(size);
}

int SoftwareFree(void *block)
{
    return Release(block);
}

// Shares Allocate with SoftwareMalloc, so both release functions accept its blocks; the guarded
// blocks belong to SoftwareGuardFree instead.
void *SoftwareCodecMalloc(void *, int size)
{
    return Allocate(size);
}

void SoftwareCodecFree(void *, void *block)
{
    (void)Release(block);
}

void SoftwareCodecLog(void *, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogLine("SoftwareCodecLog", level, format, ap);
    va_end(ap);
}

// Differs from SoftwareCodecLog only in the function name given to the trace; the text prefix is
// the same.
void SoftwareH265CodecLog(void *, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogLine("SoftwareH265CodecLog", level, format, ap);
    va_end(ap);
}

} // extern "C"
