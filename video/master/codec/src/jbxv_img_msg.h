// Inside the codec control: the image message record the image route sends to VENCIMG with
// each captured frame (a type-9 buffer in Param1). The image route fills it; the encoders
// read the frame header from it.
#ifndef JBXV_IMG_MSG_H
#define JBXV_IMG_MSG_H

#include <cstddef>
#include <cstdint>

#include "vyra_video_codec_plugin.h"

struct JbxvImgMsgInfo {
    uint32_t imgNo;
    uint32_t encNo;      // filled by VENCIMG
    uint32_t outputType; // 8, 13 or 15
    uint32_t encWord;    // filled by VENCIMG
    tagVyraVideoCodecImgInfo *imgHeader;
    uint32_t rsv0[2];
    uint32_t osNodeId; // the graph node that produced the frame
    uint32_t routeTime; // ms
    uint32_t rsv1[25];
};
static_assert(offsetof(JbxvImgMsgInfo, imgHeader) == 16, "frame header offset");
static_assert(offsetof(JbxvImgMsgInfo, osNodeId) == 32, "OS node id offset");
static_assert(sizeof(JbxvImgMsgInfo) == 144, "image message record: 136 bytes with a wider, aligned frame header pointer");

#endif
