// The reply text buffer of the engine manager's listing commands, released with its scope.
#ifndef AUD_DBG_REPLY_BUF_H
#define AUD_DBG_REPLY_BUF_H

#include <cstdio>
#include <ctime>
#include <memory>

#include "aud_dbg_args.h"
#include "audm_log.h"
#include "audm_msg_record.h"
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

// A reply buffer of size bytes, or null once "Malloc Mem Fail" has been replied.
inline AudDbgBuff AudDbgNewBuffer(uint32_t size, void *rc1, void *rc2)
{
    AudDbgBuff b(AudStrBuffCreate(size));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
    }
    return b;
}

// A refused argument: "invalid param", -1.
inline int32_t AudDbgInvalid(void *rc1, void *rc2)
{
    AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
    return -1;
}

// The operation log line of a command with its outcome; the outcome.
inline int32_t AudDbgLogged(const char *label, uint32_t argc, char **argv, int32_t result)
{
    AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, result);
    return result;
}

// "%Y/%m/%d %H:%M:%S:<ms>" of a message record's local time; false when it cannot be converted.
inline bool AudDbgRecordTime(const AudmRecordTime &t, char *out, size_t size)
{
    const time_t sec = static_cast<time_t>(t.sec);
    struct tm tmv = {};
    if (localtime_r(&sec, &tmv) == nullptr) {
        return false;
    }
    char day[32];
    if (std::strftime(day, sizeof(day), "%Y/%m/%d %H:%M:%S", &tmv) == 0u) {
        return false;
    }
    return std::snprintf(out, size, "%s:%d", day, static_cast<int>(t.usec / 1000u)) > 0;
}

#endif  // AUD_DBG_REPLY_BUF_H
