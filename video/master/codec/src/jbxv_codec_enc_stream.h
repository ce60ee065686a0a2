// Inside the codec control: the encoders' output callbacks, which wrap each encoded frame into
// a pooled buffer with its header and parameter sets for the stream-processing send task, and
// their frame builders and parameter-set finders.
#ifndef JBXV_CODEC_ENC_STREAM_H
#define JBXV_CODEC_ENC_STREAM_H

#include <cstdint>

#include "jbxv_codec_enc_records.h"
#include "vyra_video_codec_plugin.h"
#include "vyra_video_enc_frame.h"

#define SWITCH_MSG_MJPEG_STREAM_SWHV 0x8012u
#define JBXV_PACSI_LEN 11u
#define JBXV_PACSI_SEI_LEN 58u
#define JBXV_SEI_LEN 31u
#define JBXV_SEI_LAYER_LEN 16u

extern "C" {
int JBXV_CodecEncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType);
int JBXV_CodecH265EncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType);
int JBXV_CodecH263EncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType);
int JBXV_CodecMjpegEncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType);

// Offset of the first 00 00 00 01 start code of a PPS; 0 found, 1 not.
int JBXV_CodecGetSpsLenByFindNalType(const uint8_t *data, uint32_t length, uint32_t *spsLen);
// The parameter sets at an I frame's head into the record's store; 0, or 1 when not found.
int JBXV_GetH264SpsPpsByFindNalType(const uint8_t *data, uint32_t length, JbxvEncMgnt *rec);
int JBXV_GetH265VpsSpsPpsByFindNalType(const uint8_t *data, uint32_t length, JbxvEncMgnt *rec);

void JBXV_CodecSetPacsiNal(uint8_t out[7], uint32_t frameType, uint32_t layer, uint16_t counter);
void JBXV_CodecSetSvcSeiNal(uint8_t out[JBXV_SEI_LEN], uint32_t prid);
void JBXV_CodecSetSvcSeiLayer(uint8_t out[JBXV_SEI_LAYER_LEN], const uint32_t *config);
int JBXV_CodecSaveRawStm(const uint8_t *data, int length, uint32_t isEnc, uint32_t isAirAux, uint32_t channel);
}

// An H.265 elementary stream being cut into frames. Mode 0 sends every frame out as an encoded
// frame of the encoder; any other mode only cuts (the wallpaper loader).
struct JbxvRawStmInfo {
    uint32_t zero;
    uint32_t mode;
    uint32_t encIdx;
    uint32_t protocol;  // 3: H.265
    uint8_t *buffer;
    uint32_t stmLength;
    uint32_t usedBytes; // where the next frame is looked for; at the frame's end afterwards
};
#define JBXV_RAW_STM_PROTO_H265 3u
// Cuts the next frame out of the unused part: 0 with usedBytes at the frame's end; 1 when the
// record is unusable or no frame starts there (the rest is then used up). The frame's start,
// length and type come back in the optional out record.
int JBXV_CodecReadH265Stm(JbxvRawStmInfo *info, VyraVideoCodecEncStreamInfo *out = nullptr);

// A built encoded-frame buffer (type 6) and its total length.
struct JbxvEncFrameOut {
    uint8_t *buffer;
    uint32_t total;
};

// The builders: 0 with the buffer in out, 1 on failure (nothing is held then).
int JbxvCodecEncOutputSetIdrParam(JbxvEncMgnt *rec, const uint8_t *data, uint32_t length);
int JbxvCodecEncOutputSetIFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info, JbxvEncFrameOut *out);
int JbxvCodecEncOutputSetPFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info, JbxvEncFrameOut *out);
int JbxvCodec265EncOutputSetIFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info,
                                        JbxvEncFrameOut *out);
int JbxvCodec265EncOutputSetPFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info,
                                        JbxvEncFrameOut *out);

// The plug-in's H.263 packet record read into the frame header (segments, flags, length) and
// its data: 0, or 1 when a count or length does not fit what was handed over. A null head only
// checks.
int JbxvCodecH263ReadPacket(const uint8_t *pkt, uint32_t size, VyraVideoH263FrameHead *head, uint32_t *dataLen,
                            const uint8_t **data);

// ---- Seams for the tests ------------------------------------------------------------------
// The dump switch of encoder output, and the folder dumps go to (empty: the service's log folder).
void JbxvCodecSeamSetSaveEncStm(uint32_t value);
void JbxvCodecSeamSetDumpDir(const char *dir);

#endif
