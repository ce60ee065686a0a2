// Inside the packet path of the conference media control: the transmission tables that say
// which encoder port sends or loops where and which received stream goes to which decoder, the
// per-channel ready rings in front of the switch, and the seams the tests drive them through.
#ifndef VIDEO_CONF_SEND_PATH_H
#define VIDEO_CONF_SEND_PATH_H

#include <cstdint>

#include "conf_internal.h"
#include "stmproc_records.h"

constexpr uint32_t kJbxvRmTransNum = 28u;
constexpr uint32_t kJbxvReadySlots = 1600u;
constexpr uint32_t kJbxvVid2SwhNum = 12u;
constexpr uint32_t kJbxvSwh2VidNum = 47u;
constexpr uint32_t kJbxvRtpInfoLen = 16u;
// Below this a received packet has no complete RTP header to read the SSRC and sequence from.
constexpr uint32_t kJbxvRtpHeaderLen = 12u;
constexpr uint16_t kJbxvMsgLocalPacket = 0x2005u;
constexpr uint16_t kJbxvMsgToSwitch = 0x8000u;

// One record per encoder port: where its packets go (the switch, a loop to a decoder port).
// Main control writes it under m_stJBXVLcStmSem; the packet tasks read it unlocked, so every
// word is read and written through ConfLoad/ConfStore.
struct JbxvLcTransInfo {
    uint32_t ulEncPort; // 12: none
    uint32_t bSend;
    uint32_t bLoop;
    uint32_t ulDstChnNo;
    uint32_t ulDstStmNo;
    uint32_t ulDecPort; // 28: none
    uint32_t loopParam; // kept over a reset
    uint32_t rcvCnt;
    uint32_t sendCnt;
    uint32_t sendFailCnt;
    uint32_t loopSendCnt;
    uint32_t loopFailCnt;
    uint32_t loopDeliverCnt;
    uint32_t loopDeliverFailCnt;
    uint32_t firstPkt;
    uint32_t lastGap;
    uint32_t word6;
    uint32_t loopOnly;
};
static_assert(sizeof(JbxvLcTransInfo) == 72, "eighteen words");

// One record per remote index (the source channel of the received stream).
struct JbxvRmTransInfo {
    uint32_t ulSrcChnNo;
    uint32_t ulSrcStmNo;
    uint32_t bSend;
    uint32_t bLoop;
    uint32_t ulDecPort;
    uint32_t ulDstChnNo;
    uint32_t ulDstStmNo;
    uint32_t rcvCnt;
    uint32_t sendCnt;
    uint32_t sendFailCnt;
    uint32_t loopSendCnt;
    uint32_t loopFailCnt;
    uint32_t prevSeqValid;
    uint32_t lastGap;
};
static_assert(sizeof(JbxvRmTransInfo) == 56, "fourteen words");

struct JbxvAirAuxTransInfo {
    uint32_t bDecSend;
    uint32_t word1;
    uint32_t ulDecPort;
    uint32_t ulProto;
    uint32_t ulSrcChnNo;
    uint32_t ulSrcStmNo;
    uint32_t counters[20];
    uint32_t tail[3]; // 12, 255, 255
};

// The two task counter blocks (27 and 12 words), by name.
enum JbxvStmCounter : uint32_t {
    kCntHeap2Got,
    kCntHeap2NotGot,
    kCntHeap3Got,
    kCntHeap3NotGot,
    kCntNotReturned,
    kCntLcInactive,
    kCntRmInactive,
    kCntLcLoopMsg,
    kCntLcLoopBadPort,
    kCntLcLoopDisabled,
    kCntExtendCopy,
    kCntExtendCopyFail,
    kCntLcDropped,
    kCntRmDropped,
    kCntLcTotal,
    kCntRmTotal,
    kCntCapOk,
    kCntCapFail,
    kCntStmCounterNum = 27u
};

JbxvLcTransInfo *JbxvLcTrans(uint32_t encPort);
// A new send set-up of the encoder port starts without the switch's earlier refusals of its
// packets (each run of refusals asks for one key frame once the switch takes the port's packets).
void JbxvLcForgetRefusals(uint32_t encPort);
JbxvRmTransInfo *JbxvRmTrans(uint32_t rmIdx);
JbxvAirAuxTransInfo *JbxvAirAuxTrans();
uint32_t JbxvStmCounter(uint32_t which);
void JbxvStmCount(uint32_t which);
// The millisecond clock of the per-second windows (the runtime's clock unless a test sets one).
uint32_t JbxvStmNowMs();
using JbxvStmClockFn = uint32_t (*)();
void JbxvStmSeamSetClock(JbxvStmClockFn fn);
// The loss bookkeeping's previous sequence number of an encoder port or remote index.
uint32_t JbxvStmSeamLcPrevSeq(uint32_t encPort);
uint32_t JbxvStmSeamRmPrevSeq(uint32_t rmIdx);
// The per-second counts the two tasks keep (last full second).
uint32_t JbxvStmSeamLcPerSecond();
uint32_t JbxvStmSeamRmPerSecond();
// Clears the transmission tables as at service start (semaphores untouched).
void JbxvStmResetTransTables();

// The steps of the two stream tasks (VLCM: local packets; VRMS: received and loop packets).
void JBXV_DealLcStmInLoop(uint32_t encPort, const uint8_t *buffer, uint32_t rtpLen);
void JBXV_DealSendLcStmToSWH(uint32_t encPort, void *buffer, uint32_t rtpLen, uint32_t bufLen);
void JBXV_DealRmStmInLoop(uint32_t rmIdx, const uint8_t *buffer, uint32_t length);
// A packet of a local (encoder port) or remote (remote index) stream copied to the capture task
// while the debug shell has that capture point on.
void JBXV_DealCapLcStm(uint32_t encPort, const uint8_t *buffer, uint32_t length);
void JBXV_DealCapRmStm(uint32_t rmIdx, const uint8_t *buffer, uint32_t length);
// The buffer must have room for the 16-byte trailer behind length bytes.
void JBXV_DealSendRmStmToSP(uint32_t rmIdx, void *buffer, uint32_t length);
void JBXV_DealCopyStmSendToExtendSp(const JbxvDecCpuIdArr *list, const void *buffer, uint32_t length);
// Deletes VRMS's wallpaper timer: 0 deleted, 1 none.
int JbxvStmDeleteWallpaperTimer();
// The wallpaper's 10 ms tick runs only while a wallpaper may be shown: a tick that finds none
// loaded and started stops it (unless one became so meanwhile), and loading or starting one
// brings it back (if it does not run). Both under one lock, so that neither misses the other.
void JbxvStmWallpaperTickNeeded();
void JbxvStmWallpaperTickIdle(bool (*stillIdle)());
// Whether the wallpaper's tick runs.
bool JbxvStmWallpaperTickRunningForTest();

// The 328-byte encoder configuration of a port (0x6000 / 0x600a).
void JbxvBuildEncConfig(uint32_t encPort, const JbxvEncPortInfo &port, const JbxvStmEncInfo &stm,
                        StmProcEncConfig *cfg);
// Posts the configuration in its pool buffer as create or update; a failed create also tells VIO.
uint32_t Send_CreateEnc_Msg(void *buffer, uint32_t length, uint32_t bUpdateEnc, uint32_t cpu,
                            const StmProcEncConfig *record);

// How encoder records reach VSPC (cpu, message, buffer, length): a test may make the send fail.
using JbxvRecordSendFn = int (*)(uint32_t cpu, uint16_t msgId, void *buf, uint32_t len);
void JbxvConfSeamSetRecordSend(JbxvRecordSendFn fn);

// ---- Communication adapter ----------------------------------------------------------------
struct JbxvAdapterCounters {
    uint32_t ringFullDrops[kJbxvVid2SwhNum];
    uint32_t bufferExceptions;
    uint32_t overLength;
    uint32_t ringsHoldData;
};
JbxvAdapterCounters JbxvCommAdpSeamCounters();
void JbxvCommAdpSeamResetCounters();
// The channel's registration counters: sent and send failures.
uint32_t JbxvCommAdpSeamSent(uint32_t index);
uint32_t JbxvCommAdpSeamSendFailed(uint32_t index);
uint32_t JbxvCommAdpSeamRingCount(uint32_t chnNo);
// The synchronisation flag and the one-second sleep of the switch's wait.
void JbxvCommAdpSeamSetSynFlag(uint32_t value);
using JbxvCommAdpSleepFn = void (*)(uint32_t ms);
void JbxvCommAdpSeamSetSleep(JbxvCommAdpSleepFn fn);
// Forgets every registration (as before the switch's start-up).
void JbxvCommAdpSeamClearLists();

// What the debug shell lists of the adapter: the two lists' counts, the exception counter, the
// video-to-switch queue entries and the ready rings (read without the adapter's lock).
struct JbxvCommAdpQueueView {
    char name[9];
    uint32_t chnNo;
    uint32_t psosQid; // the owning task
    uint32_t fail;
    uint32_t ok;
};
struct JbxvCommAdpRingView {
    uint32_t head, tail, count;
};
struct JbxvCommAdpView {
    uint32_t swh2VidCount;
    uint32_t vid2SwhCount;
    uint32_t bufferExceptions;
    JbxvCommAdpQueueView queues[kJbxvVid2SwhNum];
    JbxvCommAdpRingView rings[kJbxvVid2SwhNum];
};
void JbxvCommAdpGetView(JbxvCommAdpView *out);
// Sets the ok and fail counters of every video-to-switch queue entry to 0 (an increment made at
// the same moment may be lost).
void JbxvCommAdpClearQueueCounters();
// Sets a queue entry's ok and fail counters (as if that many sends had been made).
void JbxvCommAdpSeamSetQueueCounters(uint32_t index, uint32_t ok, uint32_t fail);

#endif
