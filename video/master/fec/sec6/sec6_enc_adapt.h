// The SEC6 encoder of one H.264 / H.265 send channel: it holds the channel's RTP packets until
// a group closes, has the sec7 encoder compute the group's parity, then sends the group's data
// packets (renumbered) followed by its check packets. Parameters take force only at points where
// both ends can restart the code together. Not thread-safe: the caller serialises one channel.
#ifndef SEC6_ENC_ADAPT_H
#define SEC6_ENC_ADAPT_H

#include <cstdint>

#include "sec6_format.h"
#include "sec6_trace.h"
#include "sec7_encoder.h"

namespace sec6 {

// Gets a free send buffer: *size holds the wanted size and receives the granted one. 0 on success.
typedef int32_t (*Sec6EncGetFreeRtpBuf)(uint32_t chn, uint8_t **buf, uint32_t *size);
// Takes a buffer over; length 0 gives it back unsent.
typedef int32_t (*Sec6EncSndFullRtpBuf)(uint32_t chn, uint8_t *buf, uint32_t len);

struct TagSec6EncInitialParam {
    uint32_t chn;
    uint32_t windowSize; // 1..5
    uint32_t encProto;   // 1 H.264, 2 H.265
    Sec6TraceFunc trace;
};

struct TagSec6EncControlParam {
    uint32_t isOpenFlag;
    uint32_t refType;
    uint32_t multiFrm;
    uint32_t sliceCutFlag;
    uint32_t dataNum[6]; // row k belongs to reference type k
    uint32_t chkNum[6];
    uint32_t cutLen[6];
};
static_assert(sizeof(TagSec6EncControlParam) == 22 * 4, "22 words");

struct TagJbxvSec6EncStatusParam {
    uint32_t udwChanNo;
    uint32_t isInitalFlag;
    uint32_t isOpenFlag;
    uint32_t prePktsDByts;
    uint32_t prePktsCByts;
    uint32_t refType;
    uint32_t sliceCutFlag;
    uint32_t dataNum;
    uint32_t chkNum;
    uint32_t cutLen;
    uint32_t isOdd;
    uint32_t multiFrm;
    uint32_t preFrmDByts;
    uint32_t preFrmCByts;
    uint32_t bytesListIdx;
    uint32_t sec6BufSnd;
    uint32_t curGrpPktCnt;
    uint32_t nalRefIdc;
    uint32_t frmCnt;
    uint32_t rtpBufPktNum;
    uint32_t isGroupEnd;
    uint32_t lastGroupMark;
    uint32_t isPreIdrFrame;
    uint32_t preMarker;
    uint32_t preTimeStamp;
    uint32_t lastChkNum;
    uint32_t lastDataNum;
    uint32_t frameCntFor;
    uint32_t realChkPktNum;
    uint32_t reserved; // kept zero; readers of the record size it at 30 words
};
static_assert(sizeof(TagJbxvSec6EncStatusParam) == 30 * 4, "30 words");

constexpr uint32_t kSec6EncErrNullParam = 0x80100000u;
constexpr uint32_t kSec6EncErrNoTrace = 0x80100001u;
constexpr uint32_t kSec6EncErrBadParam = 0x80100002u;
constexpr uint32_t kSec6EncErrCopy = 0x80100003u;
constexpr uint32_t kSec6EncErrTrace = 0x80100006u;

constexpr uint32_t kSec6MaxSlots = 256;
constexpr uint32_t kSec6GroupMax = 24; // information and parity rows of one code column
constexpr uint32_t kSec6ChkBufWant = 2048;

class JbxvSec6EncAdapt {
public:
    JbxvSec6EncAdapt() = default;
    ~JbxvSec6EncAdapt();
    JbxvSec6EncAdapt(const JbxvSec6EncAdapt &) = delete;
    JbxvSec6EncAdapt &operator=(const JbxvSec6EncAdapt &) = delete;

    uint32_t InitSec6Enc(const TagSec6EncInitialParam *param);
    uint32_t DeleteSec6Enc();
    uint32_t SetRtpBufFunc(Sec6EncGetFreeRtpBuf get, Sec6EncSndFullRtpBuf snd);
    uint32_t GetSec6Status(TagJbxvSec6EncStatusParam *status) const;
    uint32_t GetSec6Param(TagSec6EncControlParam *param) const;
    uint32_t SetSec6Param(const TagSec6EncControlParam *param);
    // Takes the packet over (its buffer must stay valid until it is sent). 0 held or sent,
    // 1 refused or sent unprotected, 2 the group could not be protected and the code restarted.
    // Only when refused before it is looked at (null packet, no callbacks, not initialised) does
    // the caller keep the buffer.
    uint32_t DoSec6Enc(uint8_t *packet, uint32_t length, uint32_t refType);

    bool initialised() const { return isInitalFlag_ != 0; }
    uint32_t lostPackets() const { return lostPkts_; }

private:
    struct ChkSlot {
        uint8_t *buf;
        uint32_t size;
        uint32_t parityLen;
        uint8_t lenParity[4];
        uint32_t inPlace; // the parity is computed into buf where the packet carries it
    };
    struct DataSlot {
        uint8_t *pkt;
        uint32_t len;
        uint32_t blockLen;
        const uint8_t *block; // its block, in the code's newest column
    };

    uint32_t CheckSec6InitialParam(const TagSec6EncInitialParam *param) const;
    uint32_t InitSec6EncParams(const TagSec6EncInitialParam *param);
    void CheckLosPkt(uint16_t seq);
    void StatisticFrameInfo();
    uint32_t PreProcessDataPkt(const uint8_t *packet, uint32_t len, uint32_t refType);
    bool ProcessIdrFrame(const uint8_t *packet, uint32_t len);
    void UpdateBaseTimeStamp(const uint8_t *packet);
    void Sec6RefMode(uint32_t refType);
    void adpatOdd(uint32_t dataNum, uint32_t chkNum, uint32_t cutLen);
    uint32_t Sec6Process(uint8_t *packet, uint32_t length, uint32_t refType);
    uint32_t GenerateChkPktAndSndDataPkt();
    uint32_t GetFreeBufferForCheckPkt();
    uint32_t SendRtpToSec6Enc();
    uint32_t AddDataToBlock(uint32_t *largest);
    uint32_t WhoIsBrother(const uint32_t *lengths, uint32_t count, uint32_t limit) const;
    void UpdateBrotherQueue(uint32_t value, uint32_t count);
    uint32_t Sec6PackChkAndSend();
    void SendAllDataPacket(uint32_t count);
    void SendUnprotected(uint8_t *packet, uint32_t length);
    uint32_t SendOneChkPacket(uint32_t slot, uint32_t length);
    void SendAllChkPacket();
    void SendAllMountedPacket();
    void InitialParamAfterAGroup();
    void ClearSec6(uint32_t mode);
    uint32_t PayloadBytes(const uint8_t *packet, uint32_t len) const;
    uint32_t IdrJudge(const uint8_t *packet, uint32_t len) const;

    TagSec6EncInitialParam init_{};
    TagSec6EncControlParam ctrl_{};
    TagSec6EncControlParam pending_{};
    uint32_t isUpdateCtrlParm_ = 0;
    uint32_t isFirstPkt_ = 0;
    uint32_t isNotFirstPktInSec6_ = 0;
    uint16_t preSeq_ = 0;
    uint16_t outSeq_ = 0;
    uint32_t lostPkts_ = 0;
    uint32_t refTypeInForce_ = 0;
    uint32_t dataNum_ = 0;
    uint32_t chkNum_ = 0;
    uint32_t cutLen_ = 0;
    uint32_t sliceCutFlag_ = 0;
    uint32_t isOdd_ = 0;
    uint32_t multiFrm_ = 0;
    uint32_t bytesListIdx_ = 0;
    uint32_t dBytes_[5] = {};
    uint32_t cBytes_[5] = {};
    uint32_t preFrmDByts_ = 0;
    uint32_t preFrmCByts_ = 0;
    uint32_t prePktsDByts_ = 0;
    uint32_t prePktsCByts_ = 0;
    uint32_t sec6BufSnd_ = 0;
    uint32_t curGrpPktCnt_ = 0;
    uint32_t nalRefIdc_ = 0;
    uint32_t frmCnt_ = 0;
    uint32_t rtpBufPktNum_ = 0;
    uint32_t isGroupEnd_ = 0;
    uint8_t header_[12] = {};
    uint32_t lastGroupMark_ = 0;
    uint32_t isPreIdrFrame_ = 0;
    uint32_t preMarker_ = 0;
    uint32_t preTimeStamp_ = 0;
    int64_t baseTimeStamp_ = -1;
    uint32_t seenMarker_ = 0;
    uint32_t lastChkNum_ = 0;
    uint32_t lastDataNum_ = 0;
    uint32_t frameCntFor_ = 0;
    uint32_t brother_[5] = {};
    uint32_t realChkPktNum_ = 0;
    ChkSlot chk_[kSec6MaxSlots] = {};
    uint32_t chkSlotsUsed_ = 0; // slots from here on have never held a buffer
    DataSlot data_[kSec6MaxSlots] = {};
    uint32_t firstChkLogged_ = 0;
    JbxRersEncoder *sec7_ = nullptr;
    Sec6EncGetFreeRtpBuf getFree_ = nullptr;
    Sec6EncSndFullRtpBuf sndFull_ = nullptr;
    uint32_t isInitalFlag_ = 0;
    uint32_t isOpen_ = 0; // protection in force; switched only after the first frame end
    // Working memory made at init, so nothing is allocated per packet: parity rows for check
    // buffers too small to have theirs computed in place. The data blocks are built in the
    // code's own rows.
    uint8_t *parity_ = nullptr;
};

} // namespace sec6

#endif
