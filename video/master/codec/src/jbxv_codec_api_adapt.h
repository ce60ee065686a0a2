// Inside the codec control: every call into a codec plug-in. Each function finds the record of
// an encoder or decoder index, copies its codec type's function table from the loader, checks
// the member it needs and calls it. The web-capture MJPEG encoder lives here too.
#ifndef JBXV_CODEC_API_ADAPT_H
#define JBXV_CODEC_API_ADAPT_H

#include <cstdint>

#include "vyra_video_codec_plugin.h"
#include "vyra_video_task_msg.h"

#define JBXV_CODEC_NO_LIB 0x10000002u
#define JBXV_CODEC_NO_ENC_RECORD 0x10000012u
#define JBXV_CODEC_NO_CRE_ENC 0x10000021u
#define JBXV_CODEC_NO_DEL_ENC 0x10000022u
#define JBXV_CODEC_NO_UPDATE_ENC 0x10000023u
#define JBXV_CODEC_NO_ENC_IMAGE 0x10000024u

#define JBXV_ENC_NONE_IDX 12u
#define JBXV_WEBCAP_ENC_NO 24u
#define JBXV_WEBCAP_DEVICE_ID 67u
#define JBXV_JPEG_MAX_LEN 0x2800000u // 40 MiB
#define JBXV_JPEG_TAIL_LEN 128u       // announced beyond the picture; zeroed
#define JBXV_SW_RECREATE_TICKS 20u    // 200 ms
#define JBXV_ENC_STREAM_BASE 96u
#define JBXV_SW_H264_MAX_KBPS 10000u

extern "C" {
// Encoder side. Index 0..11 an encoder record, 12 none, 13 and up a USB-camera stream
// (index - 15, and stream 0 for 13 and 14).
int JbxvCodecGetEncParams(VyraVideoEncAdaptInfo **out, uint32_t index, uint32_t *codecType);
int JBXV_CodeciMediaCreEnc(uint32_t index);
int JBXV_CodeciMediaDelEnc(uint32_t index);
int JBXV_CodeciMediaReqIFrame(uint32_t index);
int JBXV_CodeciMediaEncParamUpdate(uint32_t index);
int JBXV_CodeciMediaEncOneImg(uint32_t index, tagVyraVideoCodecImgInfo *img);
void JBXV_CodeciMediaEncTickOneSecond(uint32_t index);
// The deferred software re-create on VCODEC (sub id: encoder index).
void JbxvCodecDealSwReCreateTimerMsg(JBXV_S_MESSAGE *msg);

// Decoder side. Index 0..27 a decoder record, 28 and up a wallpaper decoder.
int JBXV_CodeciMediaCreDec(uint32_t decIdx, bool isReCreate);
int JBXV_CodeciMediaDelDec(uint32_t decIdx);
int JBXV_CodeciMediaPauseDec(uint32_t decIdx);
int CodecApiAdaptNotifyWindowUpdate(uint32_t decIdx, uint32_t winHandle, uint32_t displayValue, uint8_t windowFlag);
int JBXV_UpdateDec(uint32_t decIdx);
int JBXV_CodeciMediaDecOneStream(uint32_t decIdx, const uint8_t *stream, int length, uint32_t frameWord);
// 1 when the plug-in took the image back, 0 when it did not (or could not be asked).
int JBXV_CodeciMediaDecRelaseDecBuff(tagOS_S_VIDEO_CODEC_IMG_INFO *img);
// The render graph's return of a decoded picture (node id ignored): the picture goes back to the
// plug-in that made it. Non-zero when it was taken back.
int JBXV_RegisterOsRelaseDecBuffer(unsigned nodeId, void *buffer);

// The web-capture MJPEG encoder.
int JbxvCodeciMediaCreateWebCapEnc(uint32_t width, uint32_t height);
int JbxvCodeciMediaDeleteWebCapEnc(void);
void JbxvCodeciMediaGetJpegEncoderParam(uint32_t channel, VyraVideoEncAdaptInfo *out);
int JbxvCodeciMediaOutputJpegStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType);
// One captured frame of an image message (Param1: the image message record) to JPEG.
int JbxvCodecEncOneWebCapMjpegImg(JBXV_S_MESSAGE *msg);
}

// ---- Seams for the tests ------------------------------------------------------------------
// The delay of the software re-create in 10 ms ticks (0 restores 200 ms).
void JbxvCodecSeamSetReCreateTicks(uint32_t ticks);
// Forgets the slot chosen for YUV pass-through images.
void JbxvCodecSeamResetYuvSlot();
// 1 while a software re-create of that encoder index is scheduled.
uint32_t JbxvCodecSeamReCreatePending(uint32_t encIdx);
// The web-capture encoder's record.
const VyraVideoEncAdaptInfo *JbxvCodecSeamWebCapRecord();

#endif
