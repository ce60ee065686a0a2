// Inside the codec control: the image route from the capture graph. Frames for encoding go as
// image message records to VENCIMG; frames for an AI output are refused on this platform, whose
// video buffers carry no native handle.
#ifndef JBXV_IMG_H
#define JBXV_IMG_H

#include <cstddef>
#include <cstdint>

#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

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

// The image-encoder statistics: 12 rows, a free row's encoder id JBXV_IMG_ENC_STAT_FREE.
// JBXV_IMG_Init frees every row; a row is filled only by a build that counts image encoders.
#define JBXV_IMG_ENC_STAT_ROWS 12u
#define JBXV_IMG_ENC_STAT_FREE 0xFFFFFFFFu
struct JbxvImgEncStat {
    uint32_t encoderId;
    uint32_t frameRate;
    uint32_t frameCount;
    uint32_t returnedCount;
    uint32_t reserved[2];
    uint32_t realFrameRate;
};
static_assert(sizeof(JbxvImgEncStat) == 28u, "seven words a row");
// The rows, owned by the image module.
JbxvImgEncStat *JbxvImgEncStats(void);

extern "C" {
// Show 5 of the "jbxv" group: the heading and one line per used statistics row; 0.
int JBXV_IMG_DbgShowEncInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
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

#define JBXV_IMG_SET_AI_PORT_CONNECT_STATE 0x2049u
#define JBXV_IMG_DESTROY_QUEUE_HANDLE 0x204Au
#define JBXV_AI_CONNECT_LEN 24u

extern "C" {
// The handler of task VIMG: AI output connect and disconnect, queue teardown.
void JBXV_IMG_MsgHandle(JBXV_S_MESSAGE *msg);
// The entry and bus handler of task VIMG.
int JBXV_IMGTask(TASK_INFO *self);
int JBXV_IMGHandler(TagMsgBlock *msg);
}

// What the AI outputs saw: frames received and sent per AI output engine.
struct JbxvAiOutCounts {
    uint32_t received;
    uint32_t sent;
    uint32_t freed;
};
JbxvAiOutCounts JbxvImgSeamAiOutCounts(uint32_t engine);
// A platform whose frames carry a native handle: the handle and its description's size of a
// frame's buffer object (null restores this platform's buffers, which have none).
using JbxvNativeHandleFn = const void *(*)(const void *bufferObject, uint32_t *size);
void JbxvImgSeamSetNativeHandle(JbxvNativeHandleFn fn);
// Whether the AI output's return task runs, and how many frames it has in flight.
bool JbxvImgSeamAiReturnRunning(uint32_t engine);
size_t JbxvImgSeamAiInFlight(uint32_t engine);

#endif
