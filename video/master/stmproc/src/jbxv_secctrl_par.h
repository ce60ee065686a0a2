// How the FEC control turns a send channel's bit rate, frame rate, picture size, loss level and
// packet limits into FEC parameters: the TND and STND rows, the static and dynamic Reed-Solomon
// and SEC6 tables, the bit rate left for video and the FEC slice length, and the commands that
// hand them to the channel's FEC encoder.
#ifndef JBXV_SECCTRL_PAR_H
#define JBXV_SECCTRL_PAR_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"
#include "vyra_video_videc.h"

// The Reed-Solomon selection record: band and level are the input, the rest the choice.
struct JbxvSecRsSelect {
    uint32_t udwBand;
    uint32_t udwLevel;
    uint32_t udwSpare;
    uint32_t secEncChnNum;
    uint32_t AdjBitRate;
    uint32_t MultiFrm;
    uint32_t LpfDataNum;
    uint32_t LpfChkNum;
    uint32_t LpfCutLen;
    uint32_t MpfDataNum;
    uint32_t MpfChkNum;
    uint32_t MpfCutLen;
    uint32_t SpfDataNum;
    uint32_t SpfChkNum;
    uint32_t SpfCutLen;
    uint32_t NpfDataNum;
    uint32_t NpfChkNum;
    uint32_t NpfCutLen;
    uint32_t RefStrategy;
    uint32_t RednRate;
};
static_assert(sizeof(JbxvSecRsSelect) == 20 * 4, "twenty words");

// The input of a dynamic lookup.
struct JbxvSecDynInput {
    uint32_t udwBytesPerFrm;
    uint32_t udwCurBytes;
    int32_t sdwRednStep;
    uint32_t udwSecCap;
    uint32_t udwSingleFrm;
};

// A row of the dynamic tables.
struct JbxvSecDynRow {
    uint32_t frmBound;  // bytes per frame below it
    uint32_t byteBound; // current bytes at or above it
    uint32_t rednRate;
    uint32_t dataNum;
    uint32_t chkNum;
    uint32_t cutLen;
    uint32_t refStrategy;
    uint32_t factor;
    uint32_t multiFrm;
};

// A row of the TND table: share of the bit rate left for video, the two matrix numbers.
struct JbxvSecTndRow {
    uint32_t share;
    uint32_t mat1;
    uint32_t mat2;
};

// A row of the STND table.
struct JbxvSecStndRow {
    uint32_t low;
    uint32_t high; // exclusive
    uint32_t mat;
    uint32_t sliceLen;
    uint32_t rednPermille;
    uint32_t saturation;
    uint32_t factor;
};

enum class JbxvSecDynTab : uint8_t { kA2, kA3, kA4, kS2, kS3, kS4, kS5, kS6, kNone };

uint32_t JBXV_IsH264BPMultiSliceModle(const StmProcSendChn *sendChn);
uint32_t JBXV_GetValidMTU(const StmProcSendChn *sendChn);

uint32_t JBXVSecH264GetPktLen(uint32_t bitRate, uint32_t frameRate);
uint32_t JBXVSecH263GetPktLen(uint32_t bitRate, uint32_t frameRate);
// The TND row for n packets per frame (0 always).
uint32_t JBXVSecH264GetTNDPar(uint32_t pktNum, JbxvSecTndRow *row);
uint32_t JBXVSecH263GetTNDPar(uint32_t pktNum, JbxvSecTndRow *row);
// The STND row index for a bit rate, 17 when none fits.
uint32_t JBXVSecGetStndRow(uint32_t bitRate);
const JbxvSecStndRow *JBXVSecStndTable();
// Static Reed-Solomon: the record's band and level in, the choice out (0, or 1 refused).
uint32_t JBXVSecH264GetRsEncPar(JbxvSecRsSelect *sel, uint32_t frameRate, uint32_t stg);
// The dynamic table of a family for a band and level (the level adjusted in place).
JbxvSecDynTab JBXVSecGet3DynamicEncPar(uint32_t band, uint32_t *level, const JbxvSecDynRow **rows, uint32_t *num);
JbxvSecDynTab JBXVSecGet6DynamicEncPar(uint32_t band, uint32_t *level, const JbxvSecDynRow **rows, uint32_t *num);
// Dynamic lookup: the record's band and level in, the choice out (0, or 1 refused).
uint32_t JBXVSecGetDynamicEncPar(const JbxvSecDynInput *in, JbxvSecRsSelect *sel);
void JBXVSecSetSecChnMngInfo(const JbxvSecDynRow *row, uint32_t level, uint32_t secCap, uint32_t singleFrm,
                             JbxvSecRsSelect *sel);
// The SEC6 FU-A cut length for a bit rate and the current frame bytes.
uint32_t JBXVSecSec6FuACutLen(uint32_t bitRate, uint32_t curBytes);

// The channel operations: fields of the channel set, then the encoder commanded (0, or 1).
uint32_t JBXVSecH264SetTndPar(StmProcSendChn *sendChn);
uint32_t JBXVSecH263SetTndPar(StmProcSendChn *sendChn);
uint32_t JBXVSecH264SetSTndPar(StmProcSendChn *sendChn);
uint32_t JBXVSecH264SetRsEncPar(StmProcSendChn *sendChn);
uint32_t JBXVSecSetDynamicEncPar(StmProcSendChn *sendChn, uint32_t curBytes, uint32_t apply, uint32_t singleFrm);

#endif
