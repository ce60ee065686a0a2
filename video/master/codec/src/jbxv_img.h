// Inside the codec control: the image route from the capture graph. Frames for encoding go as
// image message records to VENCIMG; frames for an AI output are refused on this platform, whose
// video buffers carry no native handle.
#ifndef JBXV_IMG_H
#define JBXV_IMG_H

#include <cstdint>

#include "vyra_video_codec_plugin.h"

#define JBXV_IMG_OUT_ENC 8u
#define JBXV_IMG_OUT_MJPEG 13u
#define JBXV_IMG_OUT_AI 14u
#define JBXV_IMG_OUT_UVC 15u
#define JBXV_AI_OUT_NUM 17u
#define JBXV_AI_OUT_ENG_BASE 10u

extern "C" {
// 1 routed, 0 refused; never blocks.
uint32_t JBXV_IMG_ProcessOsOutputFrame(uint32_t imgNo, uint32_t osNodeId, uint32_t outputType,
                                       tagVyraVideoCodecImgInfo *header);
void *JBXV_IMG_OsImgHeaderMalloc(uint32_t size);
int JBXV_IMG_OsImgHeaderFree(void *buffer, uint32_t size);
void *JBXV_IMG_GetAnnotationShareMemery(void);
void JBXV_IMG_RetAnnotationShareMemery(void);
// 0 sent or ignored, 1 the send failed.
int JBXV_CodecNotifyCreateEncCallBack(uint32_t imgNo, uint32_t osNodeId, int type);
void JBXV_IMG_Init(void);
}

// A platform video buffer. On this platform it wraps nothing and has no native handle.
class OsVideoBuffer {
public:
    OsVideoBuffer(const void *nativeBuffer, unsigned length);
    virtual ~OsVideoBuffer();
    unsigned GetWidth() const;
    unsigned GetHeight() const;
    unsigned GetPixelStride() const;
    unsigned GetFormat() const;
    uint64_t GetTimestampUs() const;
    int Flush();
    int UnMap();
    const void *GetNativeHandle(uint32_t *size) const;
};

// What the AI outputs saw: frames received and sent per AI output engine.
struct JbxvAiOutCounts {
    uint32_t received;
    uint32_t sent;
    uint32_t freed;
};
JbxvAiOutCounts JbxvImgSeamAiOutCounts(uint32_t engine);

#endif
