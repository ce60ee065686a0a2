// Inside the codec control: the USB-camera output streams, their VCODEC and VENCIMG handlers and
// the output callbacks of their encoders.
#ifndef JBXV_CODEC_UVC_H
#define JBXV_CODEC_UVC_H

#include <cstdint>

#include "jbxv_codec_enc_records.h"
#include "vyra_video_codec_plugin.h"
#include "vyra_video_task_msg.h"

#define VIDEO_MODIFY_UVC_PARAMS 0x205Bu
#define VIDEO_START_UVC 0x205Cu
#define VIDEO_STOP_UVC 0x205Du
#define VIDEO_UVC_REQ_I_FRAME 0x205Eu
#define VIDEO_UVC_NOTIFY_PRI_PROTO 0x205Fu
#define VIDEO_UVC_SET_MTU 0x2060u

#define JBXV_UVC_PARAM_LEN 112u
#define JBXV_UVC_MEDIA_YUV 0u
#define JBXV_UVC_MEDIA_MJPEG 1u
#define JBXV_UVC_MEDIA_H264 3u
#define JBXV_UVC_MEDIA_H265 4u

extern "C" {
void JbxvCodecDealStartUvcMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealModifyUvcMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealStopUvcMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealUvcReqIFrameMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealModifyUvcProtoMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealUvcSetMtuMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealUvcImgMsg(JBXV_S_MESSAGE *msg);
void JbxvCodecDealUvc100MsTimer(void);
int OutputUvcYUVStmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int uvcType);
int OutputUvcMJPEGStmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int uvcType);
int OutputUvcH264StmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int uvcType);
int OutputUvcH265StmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int uvcType);
int UvcEncReleaseInputBuffer(int channel, tagVyraVideoCodecImgInfo *img);
// Writes (layer + 1) mod 8 into the temporal-id bits of the 16-bit NAL header at nal.
int UvcStmSetH265FrameLayer(uint8_t *nal, uint32_t length, uint32_t layer);
void JbxvSetMjpegQfactor(uint32_t q);
int CodecSetUvcQP(const uint32_t *param, JbxvCodecUvcMgnt *uvc);
const uint8_t *JbxvCodecGetUvcWriteQueueInfo(uint32_t n);
}

// The slice size for an MTU: MTU - 70 within 200..1400.
uint32_t JbxvCodecUvcSliceSize(uint32_t mtu);
// The USB-camera part of VCODEC's dispatch: true when it handled the message.
bool JbxvCodecUvcMsgCtrl(JBXV_S_MESSAGE *msg);

#endif
