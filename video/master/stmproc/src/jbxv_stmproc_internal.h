// Inside the stream processing: its trace line, its locks, the dispatch tables of its three
// tasks and the seams the tests reach them through.
#ifndef JBXV_STMPROC_INTERNAL_H
#define JBXV_STMPROC_INTERNAL_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "video_master_internal.h"
#include "vyra_os_sem.h"
#include "vyra_video_stmproc.h"

// Traces of the stream processing run at their own level under the module text "SP".
#define SP_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetSpTraceLevel(), (level), "SP", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// The other three locks (semaphores of count 1) beside the exported decoder lock: the encoder
// lock and the two FEC locks.
extern OsSem g_stmProcEncStmSem;
extern OsSem g_stVidSecSem;
extern OsSem g_stVidSec6DecSem;

// The lock a VSPC handler holds.
enum class StmProcLock : uint8_t { kNone, kEnc, kDec };

// A VSPC handler: 0 when it has disposed of the message's buffer itself, else non-zero (the
// dispatcher then gives the buffer back).
using StmProcCtrlHandler = uint32_t (*)(JbxvStmProcMsg *msg);

struct StmProcCtrlEntry {
    uint16_t msgId;
    const char *name;
    StmProcCtrlHandler handler; // null until the handler is built: the unknown-id path
    StmProcLock lock;
};

// The 32 rows of VSPC's table.
const StmProcCtrlEntry *JbxvStmProcCtrlTable();
// The row of a message id, null when VSPC has none.
const StmProcCtrlEntry *JbxvStmProcCtrlFind(uint16_t msgId);
// Steps 3 to 6 of the VSPC dispatch on a parsed message (the handler of the bus calls it).
void JBXVStmProcCtrlMsgDeal(JbxvStmProcMsg *msg);

// The encoded-frame packing of VSPS (0x6020; null: JBXVStmProcReceiveEncRawStm) and the packet
// intake of VSPR (0x6014), set by the part of the stream processing that builds it. The packing
// step never owns the frame's buffer; the receive step owns the packet from the call on.
using StmProcStepFn = uint32_t (*)(JbxvStmProcMsg *msg);
void JbxvStmProcSetEncRawStep(StmProcStepFn fn);
void JbxvStmProcSetDecRtpStep(StmProcStepFn fn);

// The next RTP sequence number of a send channel's packer (0 without packer), and the value it
// continues from (an encoder re-created in place keeps its stream's numbering).
uint32_t GetSeqNoFromChn(const StmProcSendChn *sendChn);
void SetOldSeqToChn(StmProcSendChn *sendChn, uint32_t seq);

// The three buffer callbacks of every payload packer channel (channel number first: 0-11
// send, 12-61 receive), and the road of a send channel's finished packet to VLCM.
int32_t RFC3984GetFreeRTPBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *size);
int32_t RFC3984RtnFreeRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length);
int32_t RFC3984SendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord);
uint32_t RFC3984SendChnSendFullRTPBuf(uint32_t sendIndex, uint8_t *buffer, int32_t length);
int32_t JBXVStmProcRecvChnSendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord);
// The send trailer (the channel's encoder, `frameSeq`) behind the `len` packet bytes of `buffer`
// and the packet to VLCM as message 0x6021: 0 when sent (the buffer is VLCM's from then on),
// not 0 when VLCM's queue refused it (the buffer is still the caller's). The caller makes sure
// the buffer has room for the trailer.
uint32_t JbxvStmProcSendEncRtp(const StmProcSendChn *sendChn, uint8_t *buffer, uint32_t len, uint32_t frameSeq);
// The longest packet above 2047 bytes a send channel passed on (0: none).
uint32_t JbxvStmProcOverLongSend();
// The frame reassembly a receive channel's packets go to, H.264 and H.265, set by the part of
// the stream processing that builds it; it owns a packet from the call on (null, 0: drop the
// frame being assembled; a buffer with length 0: look only, the caller gives it back).
using StmProcUnpackFn = uint32_t (*)(StmProcRecvChn *chn, uint8_t *packet, int32_t length);
void JbxvStmProcSetUnpackStep(StmProcUnpackFn h264, StmProcUnpackFn h265);

// ---- Packing of encoded frames on VSPS ---------------------------------------------------------
// The frame entry of VSPS (the default encoded-frame step): the message carries the record and
// its total length (660-byte header + data).
uint32_t JBXVStmProcReceiveEncRawStm(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcPackH264RawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);
uint32_t JBXVStmProcPackH265RawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);
// Whether a frame record is an I-frame (a VPS, SPS or PPS longer than its start code).
bool JBXVStmProcIsIFrame(const uint8_t *record);
int32_t JBXVStmProcFindNaluDataHeader(uint8_t *record, const uint8_t *data, int32_t length, uint32_t notFirst,
                                      uint32_t nalParam, uint32_t *startCodeLen);
int32_t JBXVStmProcFindStartCode(uint8_t *record, const uint8_t *data, int32_t length, uint32_t *startCodeLen);
int32_t JBXVStmProcFindNaluLength(const uint8_t *data, int32_t length, uint32_t *startCodeLen);
bool JBXVStmProcIsUseSecDynamicRs(StmProcSendChn *sendChn, uint32_t frameLen, uint32_t *fuaLen, uint32_t iFrame);
bool JBXVStmProcUseSec36DynamicRs(StmProcSendChn *sendChn, uint32_t frameLen, uint32_t *fuaLen, uint32_t iFrame);
int32_t JBXVStmProcGetSliceFuANum(int32_t length, uint32_t fuaLen);
int32_t JBXVStmProcGetLastSliceFuANum(int32_t count, uint32_t frmDataNum, uint32_t groupDataCnt);
void JBXVStmProcCheckH264Pacsi(uint8_t *nalStart, uint32_t *pacsiSeen, uint32_t *nri);
void JBXV_StmProcSetH265FrameLayer(uint8_t *nalHeader, uint32_t layer);
bool JBXVStmProcIsH264SpecificNalType(uint8_t header, uint32_t type);
bool JBXVStmProcIsH265SpecificNalType(uint8_t header, uint32_t type);

// The FEC control's part in dynamic Reed-Solomon packing: whether the mode is on for a channel,
// and the planning of the next FEC group for a frame (channel, frame length, mode, I-frame flag
// -> 0 when planned). Set by the FEC control; unset, dynamic Reed-Solomon is off.
struct StmProcDynRsFns {
    bool (*isOn)(const StmProcSendChn *sendChn);
    uint32_t (*plan)(StmProcSendChn *sendChn, uint32_t frameLen, uint32_t mode, uint32_t iFrame);
};
void JbxvStmProcSetDynRsFns(const StmProcDynRsFns *fns);

// The packers of the other protocols (channel, record, total length -> 0 when packed), each set by
// the part of the stream processing that builds it; unset, such a frame is refused.
enum class StmProcOtherPack : uint8_t { kRtv, kUc264, kH263Plus, kH263, kNum };
using StmProcOtherPackFn = uint32_t (*)(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);
void JbxvStmProcSetOtherPacker(StmProcOtherPack which, StmProcOtherPackFn fn);
// The timestamp of the last frame packed on a channel of stream type 1, shared by all channels.
uint32_t JbxvStmProcLastType1TimeStamp();
void JbxvStmProcSetLastType1TimeStamp(uint32_t ts);

// ---- Encoder and decoder channels on VSPC -----------------------------------------------------
// The FEC control's calls the channel handlers make, set by the FEC control. Unset (or a null
// entry), channels are made and run without FEC objects.
struct StmProcFecCtrlFns {
    uint32_t (*createEnc)(StmProcSendChn *sendChn);
    uint32_t (*deleteEnc)(StmProcSendChn *sendChn);
    uint32_t (*deleteSec6Enc)(StmProcSendChn *sendChn);
    uint32_t (*setBitRate)(StmProcSendChn *sendChn, uint32_t bitRate);
    uint32_t (*reportRate)(StmProcSendChn *sendChn, uint32_t flag, uint32_t once);
    uint32_t (*setEncCap)(StmProcSendChn *sendChn, uint32_t secCap);
    uint32_t (*dealLstRate)(StmProcSendChn *sendChn, uint32_t lostRate, uint32_t constLost);
    uint32_t (*sec6ResetEnc)(StmProcSendChn *sendChn);
    uint32_t (*createDec)(StmProcRecvChn *recvChn);
    uint32_t (*deleteDec)(StmProcRecvChn *recvChn);
    uint32_t (*deleteSec6Dec)(StmProcRecvChn *recvChn);
    uint32_t (*ctrlDecChn)(StmProcRecvChn *recvChn, uint32_t secCap);
    uint32_t (*decSwitch)(StmProcRecvChn *recvChn, uint32_t on);
    uint32_t (*sec6DecSwitch)(StmProcRecvChn *recvChn, uint32_t on);
    uint32_t (*setDecVidPtl)(StmProcRecvChn *recvChn, uint32_t proto);
    uint32_t (*sec6SetDecVidPtl)(StmProcRecvChn *recvChn, uint32_t proto);
    // A send channel's finished packet into its FEC encoder, which owns it from the call on.
    uint32_t (*encProcess)(StmProcSendChn *sendChn, uint8_t *packet, uint32_t length);
    // The channel's TND/STND/RS decoder object (first field its function table), null when none;
    // the count of groups its SEC6 decoder could not recover (0 when told).
    void *(*ecDecHandle)(StmProcRecvChn *recvChn);
    int32_t (*sec6FailedGroups)(StmProcRecvChn *recvChn, uint32_t *count);
    // A receive channel's packet into its FEC decoder (or, without one, the depacketiser), which
    // owns it from the call on; the SEC6 decoder told the first sequence number it will see.
    uint32_t (*decProcess)(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);
    void (*sec6FirstSeq)(uint32_t chnNo, uint16_t seq);
};
void JbxvStmProcSetFecCtrlFns(const StmProcFecCtrlFns *fns);
// The print function of the channels' payload packers: their lines go to the trace.
void JbxvStmProcPackerPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
const StmProcFecCtrlFns *JbxvStmProcFecCtrlFns();
// The H.263 packer of a send channel (channel, index, maximum payload -> handle or null).
struct StmProcH263PackFns {
    void *(*create)(StmProcSendChn *sendChn, uint32_t index, uint32_t maxPayload);
    void (*destroy)(void *handle);
};
void JbxvStmProcSetH263PackFns(const StmProcH263PackFns *fns);
uint32_t JbxvStmProcSecHpMode();
uint32_t JbxvStmProcSecCloseTime();
void JbxvStmProcResetEncSettings();

uint32_t JBXVStmProcCreateEnc(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcUpdateEnc(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcDeleteEnc(JbxvStmProcMsg *msg, uint32_t fromControl);
uint32_t JBXVStmProcSetEncFrameRate(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetEncBitRate(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcReqEncIFrame(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetEncIFrameInterval(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetEncSecCap(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetSecHpMode(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetSecCloseTime(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetEncStartFlag(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetFrAdaptMode(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetIsAuxDelay(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcIsAbleToDealSporadicLoss(const StmProcSendChn *sendChn);
uint32_t JBXVStmProcCreateDec(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcUpdateDec(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcDeleteDec(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcPauseDec(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcFreezeDec(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetDecOutputMode(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetDecDiscardFrameMode(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetDecSecCap(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSetDecNeedReport(JbxvStmProcMsg *msg);
uint32_t JBXVStmProcUpdateDecNoAirAux(StmProcRecvChn *recvChn, uint32_t *cfg);
uint32_t JBXVStmProcUpdateRfc3984(StmProcRecvChn *recvChn, const uint32_t *cfg);
uint32_t JBXVStmProcUpdateDecSendMsg(uint32_t *cfg, const JbxvStmProcMsg *msg);
uint32_t JBXVStmProcSec3UpdateProto(StmProcRecvChn *recvChn, uint32_t proto);
uint32_t JBXVStmProcSec6UpdateProto(StmProcRecvChn *recvChn, uint32_t proto);
// Words of the decoder configuration the stream processing reads or writes.
enum StmProcDecCfgWord : uint32_t {
    kDecCfgDecNo = 0u,
    kDecCfgStmType = 2u,
    kDecCfgSendTaskId = 4u,
    kDecCfgProto = 11u,
    kDecCfgIsSvc = 13u,
    kDecCfgSecCap = 24u,
    kDecCfgSecEnable = 25u,
    kDecCfgRtpPacketMode = 26u,
    kDecCfgFreezeFlag = 28u,
    kDecCfgLostRate = 37u,
    kDecCfgOutputMode = 41u,
    kDecCfgCpuId = 43u,
    // The words only the debug shell's reports show.
    kDecCfgDstTaskId = 3u,
    kDecCfgH265DecProfile = 5u,
    kDecCfgH264DecLevel = 6u,
    kDecCfgH264DecProfile = 7u,
    kDecCfgH264DecPT = 8u,
    kDecCfgH263DecPT = 9u,
    kDecCfgSvcResType = 14u,
    kDecCfgDecFormat = 15u,
    kDecCfgDecBitRate = 16u,
    kDecCfgDecViFrameRate = 17u,
    kDecCfgDecVoFrameRate = 18u,
    kDecCfgRefFrameNum = 19u,
    kDecCfgDecImgWidth = 20u,
    kDecCfgDecImgHeight = 21u,
    kDecCfgEnableDecDT = 22u,
    kDecCfgDtSrcDecNo = 23u,
    kDecCfgDecTIP = 27u,
    kDecCfgPrivate4CIF = 29u,
    kDecCfgFreezeFrame = 30u,
    kDecCfgFreezeStartTime = 31u,
    kDecCfgConfType = 32u,
    kDecCfgPolycomMCUFlag = 33u,
    kDecCfgImageType = 35u,
    kDecCfgIsSTG = 39u,
    kDecCfgIsRemoteLyncGw = 40u,
    kDecCfgOsDecPort = 42u,
};
constexpr uint32_t kDecCfgReCreateByte = 188u;

// ---- The FEC objects' packet callbacks ---------------------------------------------------------
#define JBXV_STMPROC_EC_DEC_ERR_DECS 64u
#define JBXV_STMPROC_EC_DEC_ERR_NUM 5u
// Per decoder number: the frame timestamps the FEC decoder could not repair (written by VSPR).
extern uint32_t g_ulJbxvEcDecErr[JBXV_STMPROC_EC_DEC_ERR_DECS][JBXV_STMPROC_EC_DEC_ERR_NUM];
int32_t JBXVSecEncGetFreeRtpBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *size);
int32_t JBXVStmEncSendFullRtpBuf(uint32_t chnNo, uint8_t *buffer, uint32_t length);
int32_t JBXVSecDecGetFreeRtpBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *length);
int32_t JBXVStmDecRtnfreeRtpBuf(uint32_t chnNo, uint8_t *buffer);
int32_t JBXVStmDecSndFullRtpBuf(uint32_t chnNo, uint8_t *buffer, uint32_t length, uint32_t flag);
// New recovery failures of the channel's FEC decoder since the last call (1: no decoder).
uint32_t JbxvSecGetSecFailInfo(StmProcRecvChn *recvChn, uint32_t chnNo);
// Enters the channel's current frame timestamp into its decoder's ring when there are new
// failures (once per timestamp).
void JbxvStmProcNoteEcDecErr(StmProcRecvChn *recvChn, uint32_t newFailures);
uint32_t JBXVSecGetEcDecErrTampArrayState(const StmProcRecvChn *recvChn);
uint32_t JbxvStmProcFecLongSend();
uint32_t JbxvStmProcFecSentBits(uint32_t chnNo);
// The received-packet checks the FEC decoder's output passes (set by the part of the stream
// processing that builds them; unset, no packet is discarded).
struct StmProcDiscardFns {
    bool (*needCheck)(StmProcRecvChn *recvChn);
    bool (*discard)(StmProcRecvChn *recvChn, const uint8_t *packet, uint32_t length);
    void (*setProfileIdc)(StmProcRecvChn *recvChn, const uint8_t *packet, uint32_t length);
};
void JbxvStmProcSetDiscardFns(const StmProcDiscardFns *fns);
// The receive road's own checks, which the stream processing sets at its start.
const StmProcDiscardFns *JbxvStmDecDiscardFns();
// The H.263 unpacker of a receive channel (owns the packet from the call on).
void JbxvStmProcSetH263UnpackStep(StmProcUnpackFn fn);
// The H.263 packer's send function: one payload behind a 12-byte RTP header to VLCM (or FEC).
void JBXVStmH263PackSend(StmProcSendChn *sendChn, const uint8_t *data, uint32_t length, uint32_t marker);

// The bit rate reported for a rate: net of 50 header bytes per packet of the slice size
// (below 201 taken as 200) when the slice is below 1000 bytes.
uint32_t JBXVStmProcReportBitRate(uint32_t bitRate, uint32_t sliceSize);

// The idle values of both tables and their default buffer functions (part of JBXVStmProcInit).
void JbxvStmProcInitChnTables();
// The message recorder made (or remade) empty; false when it cannot be allocated.
bool JbxvStmProcInitMsgRecord();
void JbxvStmProcFreeMsgRecord();
// The VSPS error counter, and the counters and switches back at their start values.
uint32_t JbxvStmProcSendErrCount();
void JbxvStmProcResetCounters();

// Whether mirrored decoding is on (main control's setting from the codec capability file, which
// JBXV_GetIsMirrorDec of main control answers).
bool JbxvStmProcMirrorDecOn();
uint8_t JBXV_GetIsMirrorDec();

// ---- Seams for the tests ---------------------------------------------------------------------
// Mirrored decoding forced on or off whatever main control's setting says.
void JbxvStmProcSeamSetMirrorDec(bool on);
// The millisecond clock of the stream processing (null: the system's run time).
void JbxvStmProcSeamSetClock(uint32_t (*clock)());
// Called by VSPC with the message id when a setting is about to take the encoder lock (null:
// nothing is called).
void JbxvStmProcSeamSetEncLockWait(void (*hook)(uint16_t msgId));
// Where a switched-on capture point's copy goes (the capture task VCAP unless a test sets
// another; null: nowhere, counted as failed), with the capture number (point + channel) and the
// stream direction.
using StmProcCaptureSink = uint32_t (*)(uint32_t channel, uint32_t direction, uint32_t number, const void *buffer,
                                        uint32_t length);
void JbxvStmProcSeamSetCaptureSink(StmProcCaptureSink sink);
// Copied and failed counts of a capture point (index 0..4 in the order 9400, 9500, 9600, 9700,
// 9900): the debug shell's counters of its points 6..10.
uint32_t JbxvStmProcSeamCaptureCount(uint32_t pointIdx, bool failed);

#endif
