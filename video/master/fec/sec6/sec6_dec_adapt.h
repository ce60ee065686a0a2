// The SEC6 decoder of one H.264 / H.265 receive channel. Data packets go on to the depacketiser
// as soon as they are in order, renumbered so that the check packets it consumes leave no holes;
// every packet of the current group is kept until the group is complete, and then the sec7
// decoder restores what was lost and the adapter rebuilds those packets from a cached header.
// An I picture restarts everything, so a loss never outlives the next key frame.
//
// Buffers: a received packet handed to Sec6RtpPackRecover belongs to the adapter from then on; it
// leaves through sendRtpPkg (which owns it afterwards, whatever it answers) or retDecRtpBuf.
// Every public call takes the adapter's own lock, so intake, opening and closing, a protocol
// change and the status may come from different tasks.
#ifndef SEC6_DEC_ADAPT_H
#define SEC6_DEC_ADAPT_H

#include <cstdint>
#include <mutex>

#include "sec6_format.h"
#include "sec6_trace.h"
#include "sec7_decoder.h"
#include "../videc_frame_word.h"

namespace sec6 {

struct JbxvSec6DecAdaptParams {
    Jbx_v_sec7_decoder_params_t sec7; // WS 3, RS 8, MAXRC 24, MAXOC 24 from the FEC control
    uint16_t chanNo;
    uint16_t reserved;
    uint32_t protocol; // 2 H.264, 3 H.265
};
static_assert(sizeof(JbxvSec6DecAdaptParams) == 24, "24-byte record");

// *len holds the wanted length and receives the granted one; 0 on success.
typedef int32_t (*Sec6DecGetRtpBuf)(uint32_t chn, uint8_t **buf, uint32_t *len);
// Takes a buffer back; 0 when it did.
typedef int32_t (*Sec6DecRetRtpBuf)(uint32_t chn, uint8_t *buf, uint32_t len);
// Passes a packet on and takes its buffer over; 0 on success.
typedef int32_t (*Sec6DecSendRtpPkg)(uint32_t chn, uint8_t *buf, uint32_t len, uint32_t flag);

struct TagSec6DecCallBackFuncs {
    Sec6DecGetRtpBuf getDecRtpBuf;
    Sec6DecRetRtpBuf retDecRtpBuf;
    Sec6DecSendRtpPkg sendRtpPkg;
    Sec6TraceFunc trace;
};

struct TagJbxvSec6DecPkgItem {
    uint8_t *pucRtpMount; // owned until sent or returned
    uint32_t rtpLen;
    uint8_t *rtpCopy;     // the copy in the adapter's ring (data packets)
    uint16_t usSeqNo;
    uint8_t naluType;
    uint32_t timeStamp;
    uint8_t seiPldTyp;
    int32_t groupNo;
    int32_t chkPosition;
    int32_t preGroupDataNum;
    int32_t preGroupCheckNum;
    uint8_t windowSize;
    int32_t usFirstSN;
    int32_t usLastSN;
    int32_t sendDataNum;
    int32_t sendCheckNum;
};

struct TagJbxvSec6StatusInfo {
    uint32_t chanNo;
    uint32_t protocol;
    uint8_t sec7Head[4]; // WS, RS, OC, RC
    uint16_t BB;
    uint8_t sec7Mid[4];  // MAXRC, MAXOC, RcheckNum, RecvdataNum
    uint8_t sec7Tail[4]; // bytes 12..15
    int32_t recoverFailNum;
    int32_t FailToReset;
    uint32_t mgntChanNo;
    uint32_t mgntProtocol;
    int32_t chanInitFlag;
    uint16_t preSn;
    uint16_t preSendSeq;
    uint16_t preRealSeq;
    uint16_t nextSendRealSeq;
    uint16_t windowSize;
    uint16_t lastSn;
    int32_t writeIdx;
    int32_t lastChkPosition;
    int32_t preDecGroupNo;
    int32_t sendIdx;
    int32_t cacheHeaderIdx;
};

struct TagJbxvSec6WindowInfo {
    uint8_t windowSize;
    int32_t groupNum;
    int32_t windowFirstSN;
    int32_t windowLastSN;
    int32_t recvChkPkgNum;
    int32_t recvDataPkgNum;
    int32_t lastPktNum;
    int32_t chanNum;
    int32_t sendDataNum;
    int32_t sendCheckNum;
    int32_t dataBeginIdx;
    int32_t dataEndIdx;
    int32_t checkBeginIdx;
    int32_t checkEndIdx;
    int32_t headerStored;
};

constexpr uint32_t kSec6DecRing = 100;
constexpr uint32_t kSec6DecCopy = 2048;
constexpr uint32_t kSec6DecChkRing = 25;
constexpr uint32_t kSec6DecHeaders = 9;
constexpr uint32_t kSec6DecHeaderLen = 100;
constexpr uint32_t kSec6DecRows = 48;
constexpr uint32_t kSec6GroupRows = 24;   // data rows, and check rows, of one code column
constexpr uint32_t kSec6CheckCopy = 1536; // a cleaned check packet

// What the sec7 decoder released: rows by column depth (oldest released column in row
// popDataNum - 1), slots by block row.
struct TagJbxvSec6DecFeedBackParams {
    int32_t canRecoverData;
    int32_t canRecoverLen;
    uint16_t popDataNum;
    uint16_t popLenNum;
    uint8_t dataBlocks[kSec7OutRows][kSec7OutCols][1500];
    uint8_t lenBlocks[kSec7OutRows][kSec7OutCols][1500];
    RedSN dataRedSN[kSec7OutRows];
    RedSN lenRedSN[kSec7OutRows];
};
static_assert(sizeof(TagJbxvSec6DecFeedBackParams) == 675228, "feedback record");

struct TagJbxvSec6InsertJbParam {
    uint16_t usSeq;
    uint32_t timeStamp; // host order here; written big-endian into the packet
    int32_t mark;
    int32_t rtpDataLen;
    const uint8_t *data;
    uint32_t reserved;
    int32_t sendDataNum;
    int32_t sendCheckNum;
    int32_t cacheHeaderIdx;
};

class JbxvSec6DecAdapt {
public:
    JbxvSec6DecAdapt() = default;
    virtual ~JbxvSec6DecAdapt();
    JbxvSec6DecAdapt(const JbxvSec6DecAdapt &) = delete;
    JbxvSec6DecAdapt &operator=(const JbxvSec6DecAdapt &) = delete;

    uint32_t Sec6SetRtpBufFunc(const TagSec6DecCallBackFuncs *callBackFuncs);
    uint32_t Sec6DecChannelInit(const JbxvSec6DecAdaptParams *params);
    uint32_t Sec6DecChannelDelete();
    uint32_t Sec6DecGetStatus(TagJbxvSec6StatusInfo *status);
    // 0 taken in, 1 the packet caused a failure and the adapter was cleared.
    uint32_t Sec6RtpPackRecover(uint8_t *rtp, uint32_t length);
    uint32_t Sec6DecSetOpenFlag(uint32_t flag);
    uint32_t Sec6DecProtoChangeProc(uint32_t protocol);
    void Sec6SetPreSendRealSeq(uint16_t seq);
    uint32_t Sec6DecReset(uint32_t windowSize);

    int32_t recoverFailNum() const { return recoverFailNum_; }

private:
    // Intake.
    uint32_t Sec6GetRtpPackInfo(uint8_t *rtp, uint32_t len, TagJbxvSec6DecPkgItem *item) const;
    uint32_t Sec6JudgeIFrame(const TagJbxvSec6DecPkgItem &item) const;
    uint32_t Sec6ProcIFrame(TagJbxvSec6DecPkgItem *item, uint32_t *isIFrame);
    uint32_t Sec6RtpPackRecoverProc(TagJbxvSec6DecPkgItem *item);
    uint32_t Sec6RtpDealVerifyPkg(TagJbxvSec6DecPkgItem *item);
    uint32_t Sec6RtpDealDataPkg(TagJbxvSec6DecPkgItem *item);
    uint32_t getRtpRsExt(const TagJbxvSec6DecPkgItem &item, uint8_t ext[8]) const;
    uint32_t Sec6RtpVerifyPkgAnalysis(TagJbxvSec6DecPkgItem *item);
    int32_t Sec6FindWritePositionAndSetGap(uint16_t seq);
    uint32_t Sec6mounPktInfo(TagJbxvSec6DecPkgItem *item);
    uint32_t mountDataPktInfo(TagJbxvSec6DecPkgItem *item);
    uint32_t mountChkPktInfo(TagJbxvSec6DecPkgItem *item);
    void sendMoutedDataPkt(int32_t position);
    void ForwardItem(TagJbxvSec6DecPkgItem &e);
    // Received data packets not forwarded when their group was decoded without releasing its
    // column: they wait, in sequence order, for the release (which rebuilds them), for a later
    // packet to go on (they go first), or for the decoder to give up (they go then). They are
    // never given back unsent unless a packet after them went on already.
    void HoldUnsent();
    void ForwardWaitingBefore(uint16_t seq, bool dropEqual);
    void ForwardWaiting();
    uint32_t sendDataPktWhenOpenFlagClose(uint8_t *rtp, uint32_t length);
    void Sec6RtpPackRecoverClear();
    void Sec6PacsiIFrameClear(int32_t keep, uint32_t *ok);
    uint32_t Sec6IFrameClear();
    void Sec6FreeHanData(uint32_t from, uint32_t to);
    void Sec6FreeHanCheck(uint32_t from, uint32_t to);
    bool Sec6FreeOneHanData(uint32_t i);
    void ReturnBuffer(uint8_t *buf, uint32_t len);
    void OmRecord(uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
    bool IsCheckSei(const TagJbxvSec6DecPkgItem &item) const;
    bool IsSei(const TagJbxvSec6DecPkgItem &item) const;
    void ZeroGroupState();
    uint32_t ResetLocked(uint32_t windowSize);

    // Group recovery.
    uint32_t Sec6GroupChangeRecover(const TagJbxvSec6DecPkgItem &checkItem);
    int32_t caculateNumToDec(const TagJbxvSec6DecPkgItem &item);
    uint32_t adaptDecDataAndLenParam(const TagJbxvSec6DecPkgItem &item, TagJbxvSec6WindowInfo *window,
                                     int32_t groupIndex);
    bool LocateGroup(TagJbxvSec6WindowInfo *window) const;
    void SendHeldBefore(const TagJbxvSec6WindowInfo &window);
    uint32_t Sec6DecDataAndLen(TagJbxvSec6WindowInfo *window, TagJbxvSec6DecFeedBackParams *feedback);
    uint32_t FillRtpPkt2BlocksAdapt(TagJbxvSec6WindowInfo *window, uint16_t *bb);
    uint32_t FillRtpDataPkt2Blocks(TagJbxvSec6WindowInfo *window);
    uint32_t FillRtpCheckPkt2Blocks(TagJbxvSec6WindowInfo *window, uint16_t *bb);
    uint32_t storeRtpHead(TagJbxvSec6WindowInfo *window, const uint8_t *rtp, uint32_t len);
    uint32_t Sec6DecAfter(TagJbxvSec6DecFeedBackParams *feedback, const TagJbxvSec6WindowInfo &window);
    uint32_t Sec6DecRecover(TagJbxvSec6DecFeedBackParams *feedback);
    uint32_t Sec6DecRecoverDo(TagJbxvSec6DecFeedBackParams *feedback, uint32_t shiftedLen, uint32_t index,
                              uint32_t column);
    uint32_t Sec6SendRecoverDataAdapt(const TagJbxvSec6InsertJbParam &param);

    std::mutex lock_;

    int32_t chanInitFlag_ = 0;
    Sec6DecGetRtpBuf getRtpBuf_ = nullptr;
    Sec6DecRetRtpBuf retRtpBuf_ = nullptr;
    Sec6DecSendRtpPkg sendRtpPkg_ = nullptr;
    uint8_t *cirBufOrigin_ = nullptr;
    uint8_t *cirBuf_[kSec6DecRing] = {};
    TagJbxvSec6DecPkgItem dataRing_[kSec6DecRing] = {};
    TagJbxvSec6DecPkgItem checkRing_[kSec6DecChkRing] = {};
    uint16_t lastSn_ = 0;
    int32_t lastChkPosition_ = 0;
    int32_t recoverFailNum_ = 0;
    int32_t FailToReset_ = 0;
    int32_t isPrePktCheck_ = 0;
    int32_t preDecGroupNo_ = 0;
    int32_t InThisGroup_ = 0;
    int32_t writeIdx_ = 0;
    int32_t sendIdx_ = 0;
    int32_t cacheHeaderIdx_ = 0;
    int32_t groupResetFlag_ = 0;
    int32_t freeHanCheckNum_ = 0;
    uint8_t cacheHeader_[kSec6DecHeaders][kSec6DecHeaderLen] = {};
    // The frame words of the packets received: a rebuilt packet's header is its group's first.
    videc::FrameWords frameWords_ = {};
    uint8_t idrHeader_[kSec6DecHeaderLen] = {};
    int32_t cacheHeaderLen_[kSec6DecHeaders] = {};
    int32_t idrHeaderLen_ = 0;
    int32_t cacheDataNum_[kSec6DecHeaders] = {};
    int32_t cacheCheckNum_[kSec6DecHeaders] = {};
    int32_t isOpenFlag_ = 0;
    uint32_t chanNo_ = 0;
    uint32_t protocol_ = 0;
    uint16_t preSn_ = 0;
    uint16_t preSendSeq_ = 0;
    uint16_t preRealSeq_ = 0;
    // preRealSeq_ names a packet of the stream (told, sent or an I-frame's): until then no
    // number is next in order by it, number 1 no more than another.
    uint8_t realSeqKnown_ = 0;
    uint16_t nextSendRealSeq_ = 0;
    uint16_t windowSize_ = 0;
    uint32_t baseTimeStamp_ = 0;
    int32_t cnt_ = 0;
    uint8_t firstSeiFlag_ = 0;
    int32_t lastIdrSeqNo_ = 0;
    JbxvSec6DecAdaptParams initParams_{};
    JbxRersDecoder *rersDecoder_ = nullptr;
    int32_t m_isNotFirstInSec6_ = 0;
    int32_t predIsRestart_ = 0; // the group described from its successor restarted the code
    TagJbxvSec6DecPkgItem waiting_[kSec6DecRing] = {};
    uint32_t waitingNum_ = 0;

    // Working memory made at channel init, so that nothing is allocated per packet or group:
    // the feedback record of the sec7 decoder, its row pointers, the group's data blocks, the
    // cleaned check payloads and the length blocks.
    TagJbxvSec6DecFeedBackParams *feedback_ = nullptr;
    Sec7OutRows dataRows_{};
    Sec7OutRows lenRows_{};
    uint8_t *work_ = nullptr;
};

} // namespace sec6

#endif
