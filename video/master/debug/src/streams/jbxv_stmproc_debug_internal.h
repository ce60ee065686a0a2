// Inside the stream-processing commands of the debug group: what their units share (the source
// tag of their log records, the argument rule, the single-text reply, the channel locks) and the
// adapter that binds them into the group's word table.
#ifndef JBXV_STMPROC_DEBUG_INTERNAL_H
#define JBXV_STMPROC_DEBUG_INTERNAL_H

#include <cstdint>

#include "video_master_internal.h"
#include "vyra_os_sem.h"
#include "vyra_video_videc.h"
#include "vyra_video_stmproc_debug.h"

// The source tag of the family's operation log records.
extern const char *const kJbxvSpDbgSource;
// An error record of the family in the video module log, under the family's source tag.
#define JBXV_SP_DBG_LOG_ERR(...)                                                                          \
    VyraOmLogLibLine(VYRA_OM_LOG_LEVEL_ERROR, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO),   \
                     "jbxv_stmproc_debug", static_cast<uint32_t>(__LINE__), VideoMasterLogTap(), __VA_ARGS__)

// A numeric word as the family reads it: a whole signed decimal number (no trailing character,
// no overflow) taken as unsigned, else 0xFFFFFFF, which every range refuses.
constexpr uint32_t kJbxvSpDbgBadArg = 0xFFFFFFFu;
uint32_t JbxvSpDbgArg(const char *word);

// The calling thread's buffer of the single-text replies and its usable length.
char *JbxvSpDbgReplyBuf();
constexpr int32_t kJbxvSpDbgReplyLen = JBXV_SP_DBG_BUF_LEN;
// Sends len characters of the reply buffer (nothing for len 0 or less).
void JbxvSpDbgReplySend(int32_t out, uint32_t cookie, int32_t len);
// Formats one text into the reply buffer from its start and sends it; false when it does not fit.
bool JbxvSpDbgReplyText(int32_t out, uint32_t cookie, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The accumulator of the calling thread emptied, serving output 0 (as at the thread's start).
void JbxvSpDbgSeamResetAccumulator();

// A channel table's lock held for a scope: the one the stream processing holds while it creates
// or deletes a channel of that table, so a handle read under it stays valid until the release.
class JbxvSpDbgChnLock {
public:
    explicit JbxvSpDbgChnLock(OsSem *sem);
    ~JbxvSpDbgChnLock();
    JbxvSpDbgChnLock(const JbxvSpDbgChnLock &) = delete;
    JbxvSpDbgChnLock &operator=(const JbxvSpDbgChnLock &) = delete;

private:
    OsSem *sem_;
};
OsSem *JbxvSpDbgSendChnSem();
OsSem *JbxvSpDbgRecvChnSem();

// The FEC report's pieces over a status record: the SEC1-3 encoder block (its length at the
// start of the reply buffer, -1 when it does not fit), the decoder's error-record and lost-packet
// views (through the accumulator to out and cookie).
int32_t JbxvSpDbgSec123EncBlock(const EcEncStatus &st);
void JbxvSpDbgErrorRecordView(int32_t out, uint32_t cookie, const EcDecStatus &st);
void JbxvSpDbgLostPacketView(int32_t out, uint32_t cookie, const EcDecStatus &st);

// The group's handler shape over a family handler (signed count and output).
template <JbxvStmProcDbgHandler H> int JbxvSpDbgWord(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return H(static_cast<int>(argc), argv, static_cast<int32_t>(replyA), replyB);
}

#endif
