// Codec library memory through the monitored allocator, codec library log lines into the
// system's log and trace.
#include "sw_codec_callbacks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "vyra_os_mem.h"

namespace {

std::atomic<CodecTraceFunc> g_trace{nullptr};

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
    char text[256];
    if (vsnprintf(text, sizeof(text), format, ap) < 0) {
        return;
    }
    if (level == 0) {
        CODEC_ERR("SoftwareCodecLog %s", text);
        return;
    }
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

} // namespace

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

void SoftwareH265CodecLog(void *, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogLine("SoftwareH265CodecLog", level, format, ap);
    va_end(ap);
}

} // extern "C"
