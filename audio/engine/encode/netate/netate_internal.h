// The NetATE instance record and the helpers its parts share. The record lives in the caller's
// memory block; nothing in it is allocated per packet.
#ifndef NETATE_INTERNAL_H
#define NETATE_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "aud_wire.h"
#include "jbx_netate.h"

namespace netate {

using audwire::Get16;
using audwire::Get32;
using audwire::Get32Le;
using audwire::Put16;
using audwire::Put32;
using audwire::Put32Le;
using audwire::SeqDiff;

// An RTP packet's header fields; offsets into the packet the fields were read from.
struct RtpParsed {
    int32_t len;
    int32_t payloadOff;
    int32_t payloadLen;
    uint8_t version, padding, ext, cc, marker, pt;
    uint16_t seq;
    uint32_t ts, ssrc;
    uint32_t csrc[15];
    uint16_t extProfile, extLen;
    int32_t extOff;
};

constexpr int kHistoryNodes = 12;
constexpr int kQueueNodes = 100;
constexpr int kRecentNum = 33;
constexpr int kWindow = 50;

struct HistoryNode {
    uint8_t data[JBX_NETATE_MAX_PKT];
    RtpParsed parsed;
    int8_t used;
};

struct QueueNode {
    uint8_t data[JBX_NETATE_MAX_PKT];
    int32_t len;
    uint16_t seq;
    uint32_t timeBase;
    int16_t next;
};

// Receive statistics of the incoming stream.
struct Nmi {
    int32_t started;
    uint32_t ssrc;
    int32_t sampleRate;
    uint32_t windowStart; // 16-bit sequence space; the end may be 65536
    uint32_t windowEnd;
    uint64_t received; // bit i: windowStart + i arrived
    uint32_t bytes;
    uint32_t firstArrival;
    uint32_t lastArrival;
    int32_t lastSeq;
    JBX_NETATE_LOSS_PATTERN shortBlock;
    uint16_t shortEndSn;
    int32_t shortPending;
    int32_t shortLoss;
    int32_t longestBurst;
    JBX_NETATE_LOSS_PATTERN accBlock;
    int32_t accWindows;
    JBX_NETATE_LOSS_PATTERN longBlock;
    uint16_t longEndSn;
    int32_t longPending; // "L" packets still to send
    int32_t longLoss;
    // Delay analysis.
    int32_t havePrev;
    uint32_t prevArrival;
    uint32_t prevTs;
    int32_t runCount;
    int32_t runGaps[10];
    int32_t runMinExcess;
    int32_t excess[10];
    int32_t excessCount;
    int32_t blockTime;
    int32_t blockFlag;
};

struct RedSend {
    int32_t depth;
    int32_t maxDepth;
    int32_t formatAlways;
    uint8_t delay;
    uint8_t pt;
    HistoryNode pool[kHistoryNodes];
    int8_t order[kHistoryNodes]; // history, oldest first
    int32_t count;
};

struct RedRecv {
    QueueNode pool[kQueueNodes];
    int16_t freeHead;
    int16_t head;
    int32_t listNum;
    uint16_t recent[kRecentNum];
    int32_t recentNum;
    int32_t recentPos;
    int32_t pktTime;
    int32_t validRed;
    int32_t secondMaxRed;
    uint32_t secondStart;
    int32_t secondStarted;
    uint8_t delay;
    int32_t lastRedCount;
    int32_t totalDelayMode;
    int32_t totalDelay;
    int32_t totalDelayPending;
    int32_t drops;
};

// Rate-control state.
struct SendWindow {
    int32_t rate; // bytes per second
    uint16_t endSn;
    int32_t valid;
};

struct Ctrl {
    int32_t channel;
    JBX_NetATE_GetCodecFunc getCodec;
    JBX_NetATE_SetCodecFunc setCodec;
    JBX_NETATE_PARAMS params;
    int32_t on;
    int32_t iCtrlCnt;
    int32_t lastout;
    int32_t minLevel;
    int32_t targetLevel;
    int32_t lastQ;
    int32_t netstatus;
    int32_t testFlag;
    int32_t redDepth;
    int32_t needRedDepth;
    int32_t iRedDepthTmp;
    uint8_t redDelay;
    int32_t curLoss;
    int64_t lossSumAll;
    int32_t lossCountAll;
    int32_t last20[20];
    int32_t last20Pos;
    int32_t last5[5];
    int32_t last5Pos;
    int32_t fiveCounter;
    int32_t minLossMean;
    int32_t minLossSet;
    int32_t prevA5;
    int32_t havePrevA5;
    int32_t burstHist[10];
    int32_t burstTotal;
    int32_t lastBad[10];
    int64_t baseRateSum;
    int64_t baseLossSum;
    int32_t baseN;
    int16_t stepAcc;
    int32_t reduced;
    int32_t blockRequest;
    uint16_t usLastAppEndSN;
    uint16_t usNextAppEndSN;
    SendWindow windows[10];
    int32_t windowPos;
    int32_t hopeBW;
    int32_t sendErrMode;
    int32_t sendErrCount;
    int32_t jitterDelay;
    int32_t jitterAvg;
    int32_t jitterAvgSet;
    int32_t jitterMark;
    int32_t jitter31Count;
    // Send-rate window of the send path.
    int32_t swStarted;
    uint16_t swEnd;
    uint32_t swBytes;
    uint32_t swStartTime;
};

struct Fec3Enc;
struct Fec3Dec;

struct Instance {
    uint32_t magic;
    int32_t sendSide;
    int32_t recvSide;
    int32_t initFlag;
    int32_t autoMode;
    int32_t pktTime;
    JBX_NetATE_TimeFunc getTime;
    JBX_NetATE_GetCodecFunc getCodec;
    JBX_NetATE_SetCodecFunc setCodec;
    int32_t channel;
    uint8_t version;
    JBX_NETATE_ENC_STATUS enc;
    JBX_NETATE_DEC_STATUS dec;
    int32_t rtpParseErr;
    uint8_t fec3Send;
    uint8_t fec3Recv;
    Fec3Enc *fec3Enc;
    Fec3Dec *fec3Dec;
    Nmi nmi;
    RedSend redSend;
    RedRecv redRecv;
    Ctrl ctrl;
    JBX_NETATE_LOSS_PATTERN lastFeedback;
    uint8_t scratch[JBX_NETATE_MAX_PKT + 64];
};

using NetAteInstance = Instance;
static_assert(sizeof(NetAteInstance) <= 520000, "the instance must fit the caller's block");
static_assert(JBX_NETATE_MEM_SIZE == 520000, "the block the sites allocate");

constexpr uint32_t kMagic = 0x4E415445u;

// The ladder of a sample rate out of three (16, 24 and 48 kHz), or null for another rate.
inline const int32_t *LadderOf(int32_t sampleRate, const int32_t *l16, const int32_t *l24, const int32_t *l48)
{
    return sampleRate == 16000 ? l16 : (sampleRate == 24000 ? l24 : (sampleRate == 48000 ? l48 : nullptr));
}

// Logging through the process-wide print callback.
void Log(int32_t level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
Instance *Checked(void *instance, int32_t *code);
// The API's common prologue: fn runs on the instance once its pointer and state are checked.
template <typename Fn>
int32_t OnInstance(void *instance, Fn &&fn)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    return inst == nullptr ? rc : fn(inst);
}

uint32_t Now(const Instance *inst);

// Receive statistics.
void NmiReset(Nmi *nmi);
void NmiPutPacket(Instance *inst, const RtpParsed &rtp, uint32_t arrival);
int32_t BuildFeedback(Instance *inst, uint8_t *out, int32_t *len);

// RTP parsing and the RED parts.
int32_t ParseRtp(const uint8_t *pkt, int32_t len, RtpParsed *out);
void RedSendReset(RedSend *red);
void RedRecvReset(RedRecv *red);
int32_t RedundancyPack(Instance *inst, uint8_t *pkt, int32_t *len);
int32_t RedParse(Instance *inst, const uint8_t *pkt, int32_t len, uint32_t arrival, int32_t *redCount);
void QueueInsert(Instance *inst, const uint8_t *pkt, int32_t len, uint16_t seq, uint32_t timeBase);

// FEC3.
int32_t Fec3Adapt(Instance *inst, const uint8_t *data16);
int32_t Fec3DecodeInto(Instance *inst, const uint8_t *pkt, int32_t len, uint32_t arrival);
int32_t Fec3BuildFeedback(Instance *inst, uint8_t *out, int32_t *len);
// The head of a block as it was before initialisation.
struct HeldHandles {
    uint32_t magic;
    int32_t initFlag;
    Fec3Enc *enc;
    Fec3Dec *dec;
};
// Gives a block initialised again the FEC3 handles it held before, or frees handles left
// behind by a block given up.
void Fec3AdoptHandles(Instance *inst, const HeldHandles &before);
// Asks the encoder for a level, applied at its next source packet.
int32_t Fec3RequestLevel(Instance *inst, int32_t level);

// Rate control.
void CtrlInit(Ctrl *ctrl, int32_t channel, JBX_NetATE_GetCodecFunc get, JBX_NetATE_SetCodecFunc set);
int32_t CtrlSetParams(Instance *inst, const JBX_NETATE_PARAMS *params);
int32_t CtrlFeedback(Instance *inst, uint16_t appEndSn, uint16_t lastSentSn);
void CtrlSendWindow(Instance *inst, uint16_t seq, int32_t len);

} // namespace netate

#endif
