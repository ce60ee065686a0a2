// Inside the video switch: its trace line, its semaphores and the seams the tests reach it
// through.
#ifndef SWHV_INTERNAL_H
#define SWHV_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "video_master_internal.h"
#include "vyra_os_sem.h"
#include "vyra_video_interface.h"
#include "vyra_video_swhv.h"

// Switch traces run under the module text "SWHV".
#define SWHV_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "SWHV", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define SWHV_TRACE_ERR(...) SWHV_TRACE(JBXV_TRACE_ERROR, __VA_ARGS__)
#define SWHV_TRACE_INFO(...) SWHV_TRACE(JBXV_TRACE_INFO, __VA_ARGS__)

// The switch's 59 semaphores: a channel's (0..56) may be held while a pool's (57, 58) is
// taken, never the other way round.
extern OsSem m_audwSwhSemID[SWHV_SEM_NUM];

// Takes a switch semaphore: true when it is held. A failed wait is traced and written to the
// debug log with the semaphore's name; the caller then gives up without touching what the
// semaphore guards.
bool SwhvSemTake(OsSem *sem, const char *name, const char *func, uint32_t line);
void SwhvSemGive(OsSem *sem, const char *name, const char *func, uint32_t line);

// Every allocation of the switch's long-lived memory (log ring, pools, rings); freed with free().
void *SwhvAlloc(std::size_t size);

// The FEC encoder memory pool (it has no exported getter), 0 before creation.
SwhvHandle SwhvGetSecEncBufPoolHandle();

// Creates the six pools in their order, stopping at the first that fails: 0, or 1.
int SwhInitAllBufPools();

// The test counters of the packet paths (read by "testInfo" on the shell's thread).
extern std::atomic<uint32_t> g_ulSwhvtest[SWHV_TEST_COUNTER_NUM];
void SwhvTestCount(uint32_t index);

// The print routine of the debug commands: a command starts it for its connection, prints
// its texts (sent in pieces as the buffer fills) and ends it, sending what is pending.
void SwhvPrintStart(uint32_t client, uint32_t conn);
void SwhvDbgPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SwhvPrintEnd();
uint32_t SwhvPrintPending();

// Registers the "Switch" module's five commands with the debug shell; its command table.
void SwhvRegisterDebugCommands();
const struct VyraOmSshCmdEntry *SwhvDebugCommands();

// The message record's tables, null while it is off.
const JBXV_S_MESSAGE *SwhvMsgRecordTable();
const SwhvMsgStore *SwhvMsgStoreTable();
const SwhvMsgContent *SwhvMsgContentTable();

// The words of a channel record that other tasks read or raise unlocked.
inline uint32_t SwhvLoad(const uint32_t &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
inline void SwhvStore(uint32_t &word, uint32_t value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
inline void SwhvCount(uint32_t &word)
{
    __atomic_fetch_add(&word, 1u, __ATOMIC_RELAXED);
}

// The three read-only callback tables, each entry's index its own position.
struct SwhvFreeFuncEntry {
    uint32_t udwIndex;
    SwhvFreeBufFunc pfn;
};
struct SwhvAllocFuncEntry {
    uint32_t udwIndex;
    SwhvAllocBufFunc pfn;
};
extern const SwhvFreeFuncEntry g_swhS2VFreeClearVideoBufTbl[SWHV_S2V_FUNC_NUM];
extern const SwhvAllocFuncEntry g_swhV2SAllocEmptyVideoBufTbl[SWHV_V2S_FUNC_NUM];
extern const SwhvFreeFuncEntry g_swhV2SReturnFullVideoBufTbl[SWHV_V2S_FUNC_NUM];

// Creates the 57 data channel semaphores and sets up the data channel records: 0.
int SwhvInitDataChanRecords();
// The data channel records, null before they are set up or for a number out of range.
SWHV_S2V_DATA_CHAN_S *SwhvGetS2VDataChan(uint32_t n);
SWHV_V2S_DATA_CHAN_S *SwhvGetV2SDataChan(uint32_t n);
// The semaphore names of the data channels in their trace lines.
extern const char *const kSwhvS2VSemName;
extern const char *const kSwhvV2SSemName;

// The share queues that carry bare mouse data rather than RTP (the table of 0x8010), under the
// table's own mutex: true when the handle is in it; removal logs the handle it takes out.
bool SwhvIsMouseNoRtpQue(uint32_t handle);
void SwhvEraseMouseNoRtpQue(uint32_t handle);
// Whether the client installed its free and alloc callbacks for the share queues.
bool SwhvClientFreeInstalled();
bool SwhvClientAllocInstalled();
// The client reads the receive queues for the switch (and wakes it when they become readable).
bool SwhvClientReadInstalled();
// The switch's 10 ms receive poll: disables it (0), or 1 when it was not enabled.
int SwhvDeleteOwnTimer();
// Arms the poll's timer while a receive channel is open, disarms it once none is.
void SwhvPollTickUpdate();
// Whether the poll's timer is armed now.
bool SwhvSeamPollTickArmed();
// Readable-notice messages posted so far (coalesced), for the tests.
uint64_t SwhvSeamReadablePosts();
// One poll on a readable notice: the notice is taken, the channels are read.
uint32_t SwhvProcRecvReadableMsg(void);
// The poll read a full bulk from a channel: more may be waiting, which no notice announces.
void SwhvNoteRecvLeftBehind();
// The timer's poll: the channels are read, then the timer is kept armed or put to sleep.
uint32_t SwhvPollAndSettle(void);

// ---- Seams for the tests ---------------------------------------------------------------------
// Allocations succeed `okCount` more times, then every one fails; a negative count: never.
void SwhvSeamFailAllocAfter(int okCount);
// The semaphore wait the switch uses (null: the OS wait).
void SwhvSeamSetSemWait(int (*wait)(OsSem *sem));
// Frees the six pools, the dirty buffer and their semaphores (the process keeps them otherwise).
void SwhvSeamResetPools();
// Takes the data channel records down and destroys their semaphores.
void SwhvSeamResetDataChans();
// Keeps a copy of the client's callback table (null slots: the OS layer's functions): 0, or 1
// for a null record. The body the exported set-callback call hands the record to.
uint32_t SwhvKeepCallback(const VyraVideoCallback *record);
// The timed wait of a dying share queue (null: the monotonic condition wait) and the sleep of
// the drain rounds (null: the OS sleep).
void SwhvSeamSetCondWait(int (*wait)(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us));
void SwhvSeamSetSleepMs(void (*sleep)(uint32_t ms));
// The stream's failed-write counters: failures and writes while nothing was counted out.
void SwhvSeamWriteFailCounts(uint32_t strmNo, uint32_t *failed, uint32_t *whileZero);
// Unbinds and resets every share-queue entry and removes the client's callbacks.
void SwhvSeamResetShareQueues();
// Frees the channel table and sets the limits back to 0.
void SwhvSeamResetChanTable();
// Frees the log ring and turns it off.
void SwhvSeamResetLogRing();
// Frees the message record, clears the print state and the test counters.
void SwhvSeamResetDebug();
// Empties the non-RTP queue table.
void SwhvSeamResetMouseNoRtpTable();

#endif
