/*
 * The encoded frames the codec task hands to the stream-processing send task: a 660-byte
 * little-endian header in front of the payload (H.264 and H.265), and the H.263 frame buffer
 * with its segment table. Both sides read these bytes as laid down here.
 */
#ifndef VYRA_VIDEO_ENC_FRAME_H
#define VYRA_VIDEO_ENC_FRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VYRA_ENC_FRAME_STATIC_ASSERT static_assert
#else
#define VYRA_ENC_FRAME_STATIC_ASSERT _Static_assert
#endif

#define VYRA_VIDEO_ENC_FRAME_HEAD_LEN 660u
#define VYRA_VIDEO_MSG_ENC_FRAME 0x6020u
#define VYRA_VIDEO_MJPEG_FRAME_LEN 345856u
#define VYRA_VIDEO_H263_SEG_MAX 2048u
#define VYRA_VIDEO_H263_HEAD_LEN 57384u

/* In front of every H.264 and H.265 payload. */
typedef struct VyraVideoEncFrameHead {
    uint32_t encNo;
    uint32_t rsv0;
    uint32_t timeStamp;  /* 90 kHz */
    uint32_t payloadLen; /* bytes after the header */
    uint32_t pacsiLen;   /* 0, 11 or 58; H.264 only */
    uint32_t vpsLen;     /* H.265 */
    uint32_t spsLen;     /* I frames */
    uint32_t ppsLen;     /* I frames */
    uint32_t nalCount;   /* written by the send task: 0xFFFF0000 plus the start codes it found */
    uint16_t prefixLeft; /* written by the send task: prefix bytes not yet packed */
    uint16_t rsv1a;
    uint32_t rsv1[149];
    uint32_t temporalLayer; /* H.265 */
    uint32_t rsv2[4];
    uint32_t frameSeq;
} VyraVideoEncFrameHead;
VYRA_ENC_FRAME_STATIC_ASSERT(sizeof(VyraVideoEncFrameHead) == VYRA_VIDEO_ENC_FRAME_HEAD_LEN, "frame header size");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoEncFrameHead, ppsLen) == 28, "PPS length offset");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoEncFrameHead, nalCount) == 32, "NAL counter offset");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoEncFrameHead, prefixLeft) == 36, "prefix total offset");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoEncFrameHead, temporalLayer) == 636, "layer offset");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoEncFrameHead, frameSeq) == 656, "sequence offset");

/* One segment of an H.263 frame. */
typedef struct VyraVideoH263Segment {
    uint32_t endBits; /* running sum of the segment bit lengths */
    uint32_t rsv[5];
    uint32_t bytes; /* (bits + 7) / 8 */
} VyraVideoH263Segment;

/* In front of every H.263 frame. */
typedef struct VyraVideoH263FrameHead {
    uint32_t encNo;
    uint32_t rsv0[2];
    uint32_t timeStamp;
    uint32_t dataLen;
    uint32_t segCount;
    uint32_t flag0;
    uint32_t flag1;
    uint32_t one0;
    uint32_t one1;
    VyraVideoH263Segment seg[VYRA_VIDEO_H263_SEG_MAX];
} VyraVideoH263FrameHead;
VYRA_ENC_FRAME_STATIC_ASSERT(sizeof(VyraVideoH263Segment) == 28, "H.263 segment size");
VYRA_ENC_FRAME_STATIC_ASSERT(sizeof(VyraVideoH263FrameHead) == VYRA_VIDEO_H263_HEAD_LEN, "H.263 header size");
VYRA_ENC_FRAME_STATIC_ASSERT(offsetof(VyraVideoH263FrameHead, seg) == 40, "H.263 segment table offset");

#ifdef __cplusplus
}
#endif

#endif
