// The payload forms towards unified-communications peers that stream processing writes and
// reads itself, without the payload packer and FEC: UC264 (H.264 introduced by PACSI units) and
// RTV (frames of 00 00 01 start codes cut into chunks). Send side on VSPS under the encoder lock,
// receive side on VSPR under the decoder lock.
#ifndef JBXV_STMPROC_LEGACY_H
#define JBXV_STMPROC_LEGACY_H

#include <cstdint>

#include "jbxv_stmproc_chn.h"

// ---- UC264 -------------------------------------------------------------------------------------
constexpr uint32_t kUc264PacsiLen = 7u;        // the I-frame PACSI unit
constexpr uint32_t kUc264LayoutSeiLen = 63u;   // with its 2-byte size
constexpr uint32_t kUc264StreamSeiLen = 23u;   // with its 2-byte size
constexpr uint32_t kUc264FirstSliceExtra = 35u; // payload bytes before the first slice of a frame
constexpr uint32_t kUc264MaxNalUnits = 600u;

// One frame record (660-byte header + data) packed and sent: 0 when sent, 1 on failure.
uint32_t JBXVStmProcPackUC264RawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);
void JBXVStmProcSetPACSI(uint8_t *pacsi);
void JBXVStmProcSetLayoutSEI(uint8_t *layoutSei);
// Each stream-info SEI built advances the service's counter byte.
void JBXVStmProcSetStreamInfoSEI(uint8_t *streamInfoSei);
// Offset of the next 00 00 00 01 at or after `from` that lies wholly within `length` (`length`
// when there is none); `type` gets the byte after it when there is one.
uint32_t JBXVStmFindNalStartCode(const uint8_t *data, uint32_t from, uint32_t length, uint8_t *type);
void JBXVStmPrintSomeBytes(const uint8_t *data, uint32_t length);
// Whether the first NAL unit of an RTP packet, looking through a STAP-A and past a leading PACSI
// unit, is an IDR slice, an SPS or a PPS.
bool JBXVStmProcIsUC264IFrame(const uint8_t *packet, uint32_t length);
// One received packet of a UC264 channel; the call owns the buffer.
uint32_t JBXVStmProcUnPackUC264Stm(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);
// The I-frame request of a receive channel to VSPR (0x2017, from VCODEC): 0 when sent.
uint32_t JBXVStmProcDecReqIFrame(StmProcRecvChn *recvChn);
// The per-layer loss state of a receive channel back to its start (a channel made anew).
void JbxvStmProcUc264ResetRecv(const StmProcRecvChn *recvChn);
// The service-wide write position inside the parameter-set STAP-A and the SEI counter.
uint32_t JbxvStmProcUc264WritePos();
uint32_t JbxvStmProcUc264SeiCounter();

// ---- RTV ---------------------------------------------------------------------------------------
constexpr uint32_t kRtvChunk = 1024u;
constexpr uint32_t kRtvLastChunkBelow = 1124u;
constexpr uint32_t kRtvFrameBufSize = 1536000u;

uint32_t JBXVStmProcPackRTVRawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);
// The chunk lengths a frame of `length` data bytes is cut into.
uint32_t JbxvStmProcRtvChunkCount(uint32_t length);
uint32_t JBXVStmProcProcessRTVRtp(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);
uint32_t JBXVStmProcUnpackRTVRtp2RawStm(StmProcRecvChn *recvChn, const uint8_t *data, uint32_t length,
                                        uint32_t addStartCode);

// ---- H.263 and H.263+ received ----------------------------------------------------------------
// One received packet of an H.263 channel (RFC 4629 when the channel's packet mode is 1, else RFC
// 2190) appended to its frame; the call owns the buffer: 0 when taken.
uint32_t JBXVStmProcProcessH263Rtp(StmProcRecvChn *recvChn, uint8_t *packet, uint32_t length);

// ---- H.263+ sent -------------------------------------------------------------------------------
// An H.263 frame record (57384-byte header with the group table, then the frame) packed as RFC
// 4629 packets of whole groups up to the channel's packet length: 0 when sent.
uint32_t JBXVStmProcPackH263PlusRawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen);

#endif
