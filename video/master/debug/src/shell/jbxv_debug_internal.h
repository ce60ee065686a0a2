// Inside the video debug shell: the seams its tests reach it through and the word table.
#ifndef JBXV_DEBUG_INTERNAL_H
#define JBXV_DEBUG_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vyra_video_debug_cmd.h"

// The allocator of the debug log rings (calloc's shape); null restores calloc.
using JbxvDebugLogCalloc = void *(*)(size_t count, size_t size);
void JbxvDebugLogSeamSetCalloc(JbxvDebugLogCalloc fn);
// Frees both rings and locks and clears the flag, as before the service started.
void JbxvDebugLogSeamReset(void);

// One word of the "jbxv" group and its handler.
struct JbxvDbgWord {
    const char *word;
    JbxvDbgHandler handler;
};
// The group's words, in a constant table; count in *count.
const JbxvDbgWord *JbxvDbgWords(size_t *count);
// Runs the handler of argv[0] with the words after it (argc - 1 of them): its result, or 1 for an
// unknown or missing word (and no reply).
int JbxvDbgDispatch(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

// ---- The codec, main-control, device-manager and test commands -------------------------------
// "codectrace": SetCodecTraceLevel with a reply buffer of the calling thread.
int JbxvDbgCodecTrace(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
// The operation log of a command that writes its lines at a level of its own.
void JbxvDbgOperLogAt(uint8_t level, int ok, const char *source, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// "uvcruninfo": the USB-camera streams' per-frame rings (the words are ignored).
int JbxvDbgUvcRunInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

#endif
