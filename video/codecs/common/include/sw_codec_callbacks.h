/*
 * Memory and log callbacks handed to the software codec libraries: their memory comes from the
 * OS layer's monitored allocator under the module tag "SoftwareCommon", their log lines go to
 * the module log (level 0) or the video trace (levels 1 to 3). No state; any thread.
 */
#ifndef SW_CODEC_CALLBACKS_H
#define SW_CODEC_CALLBACKS_H

#include <cstdint>

#include "codec_log.h"

extern "C" {

/* Null for a size of 0 or less. */
VYRA_CODEC_PLUGIN_EXPORT void *SoftwareMalloc(int size);
/* -1 for null, else the monitored allocator's result. */
VYRA_CODEC_PLUGIN_EXPORT int SoftwareFree(void *block);
VYRA_CODEC_PLUGIN_EXPORT void *SoftwareCodecMalloc(void *context, int size);
VYRA_CODEC_PLUGIN_EXPORT void SoftwareCodecFree(void *context, void *block);
VYRA_CODEC_PLUGIN_EXPORT void SoftwareCodecLog(void *context, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VYRA_CODEC_PLUGIN_EXPORT void SoftwareH265CodecLog(void *context, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
}

/* Guarded memory for the decoder libraries: every block lies just behind a read-only page of its
 * own, so a write in front of a block faults at once. Null for a size of 0 or less and when the
 * pages cannot be mapped or protected. The context is not used. */
void *SoftwareGuardMalloc(void *context, int size);
/* Gives back a block of SoftwareGuardMalloc; null is ignored. */
void SoftwareGuardFree(void *context, void *block);

/* The module tag and lines of the allocation records. */
constexpr const char *kSoftwareCommonTag = "SoftwareCommon";
constexpr uint32_t kSoftwareMallocLine = 23;
constexpr uint32_t kSoftwareFreeLine = 35;

/* Where the codec log's trace lines go (JBXV_Trace unless a test looks at them). */
typedef void (*CodecTraceFunc)(uint32_t curLevel, uint32_t lineLevel, const char *module, const char *func,
                               uint32_t line, const char *format, ...);
void CodecSeamSetTrace(CodecTraceFunc trace);

#endif
