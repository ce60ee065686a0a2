// The reply text buffer of the engine manager's listing commands, released with its scope.
#ifndef AUD_DBG_REPLY_BUF_H
#define AUD_DBG_REPLY_BUF_H

#include <memory>

#include "aud_dbg_args.h"
#include "vyra_audio_common.h"

struct AudDbgBuffDeleter {
    void operator()(AudStrBuff *b) const { AudStrBuffDestroy(b); }
};
using AudDbgBuff = std::unique_ptr<AudStrBuff, AudDbgBuffDeleter>;

// For a listing without arguments: its empty reply buffer, or null once the refusal ("invalid
// param") or the allocation failure has been replied (the command then gives -1).
inline AudDbgBuff AudDbgNoArgsBuffer(uint32_t argc, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return nullptr;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
    }
    return b;
}

#endif  // AUD_DBG_REPLY_BUF_H
