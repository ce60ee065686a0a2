/*
 * The engine's frame functions as the OS video layer keeps them: the engine registers them right
 * after the layer's start-up (which empties the block), and the capture graph's nodes reach the
 * engine through them. In the other direction the engine gives back encoder frames it has
 * finished with.
 */
#ifndef VYRA_VIDEO_OS_CALLBACKS_H
#define VYRA_VIDEO_OS_CALLBACKS_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VlinkEncFrameInfo;
struct VyraVideoImgHeader;

/* The engine's release of a decoded picture has the capture graph's own return-function type,
 * so that the same pointer goes into the decoder node's record: (decoder node id, picture
 * descriptor), non-zero when the picture was taken back. */
typedef int (*OsDecReleaseBufferFunc)(unsigned uniqueId, void *buffer);
/* The engine's frame and creation functions have the capture graph's own function types, so
 * that the same pointers go into the graph's node records: (image number, encoder generation,
 * node kind, frame record), non-zero when the frame was taken; (image number, encoder
 * generation, node kind), 0 when the encoder input was accepted. */
typedef unsigned (*OsEncProcessBufferFunc)(unsigned imgNo, unsigned encMagicNum, unsigned nodeType, void *frame);
typedef unsigned (*OsEncCreateFunc)(unsigned imgNo, unsigned encMagicNum, unsigned nodeType);
/* The device manager's frame sink behind a virtual camera, with the capture graph's own type:
 * (the output's first record word, frame). */
typedef int (*OsVdmProcessBufferFunc)(unsigned voWord, void *frame);
typedef int (*OsMouseInfoSendFunc)(const void *data, unsigned length, unsigned strmNo);
typedef struct VyraVideoImgHeader *(*OsImageHeaderMallocFunc)(unsigned size);
typedef int (*OsImageHeaderFreeFunc)(struct VyraVideoImgHeader *header, int flag);

/* Each setter: 0, or 1 for a null function. OS_SetEncProcessBuffer sets both the encoder frame
 * and the output frame entry to fn, and the local output frame entry to the layer's own frame
 * function VideoVlinkProcessOneFrame. */
VYRA_VIDEO_MASTER_API int OS_SetDecReleaseBuffer(OsDecReleaseBufferFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetEncProcessBuffer(OsEncProcessBufferFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetEncCreate(OsEncCreateFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetVdmProcessBuffer(OsVdmProcessBufferFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetMouseInfoSendFunc(OsMouseInfoSendFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetImageHeaderMalloc(OsImageHeaderMallocFunc fn);
VYRA_VIDEO_MASTER_API int OS_SetImageHeaderFree(OsImageHeaderFreeFunc fn);

/* The getters the node builders read: the registered function, or null. */
VYRA_VIDEO_MASTER_API OsDecReleaseBufferFunc OsGetDecReleaseBuffer(void);
VYRA_VIDEO_MASTER_API OsEncProcessBufferFunc OsGetEncProcessBuffer(void);
VYRA_VIDEO_MASTER_API OsEncCreateFunc OsGetEncCreateFunc(void);
VYRA_VIDEO_MASTER_API uint32_t OS_GetDataAuxInKey(void);
VYRA_VIDEO_MASTER_API OsEncProcessBufferFunc OsGetOutputProcessBuffer(void);
VYRA_VIDEO_MASTER_API OsEncProcessBufferFunc OsGetLocalOutputProcessBuffer(void);
VYRA_VIDEO_MASTER_API OsVdmProcessBufferFunc OsGetVdmProcessBuffer(void);
VYRA_VIDEO_MASTER_API OsMouseInfoSendFunc OsGetSendMouseInfoCb(void);
VYRA_VIDEO_MASTER_API OsImageHeaderMallocFunc OsGetImageHeaderMalloc(void);
VYRA_VIDEO_MASTER_API OsImageHeaderFreeFunc OsGetImageHeaderFree(void);

/* The local output frame function: writes the frame's colour words (depth 2, gamut 1, range
 * 0) and hands it to the registered output frame function; its result when non-zero (taken),
 * else 0 (the graph library keeps the frame). */
VYRA_VIDEO_MASTER_API unsigned VideoVlinkProcessOneFrame(unsigned imgNo, unsigned b, unsigned type, void *frame);
/* Gives an encoder frame back: 0 for frames of node kind 20 or 21 (nothing to give back), the
 * library's result for kinds 12 and 13, 1 otherwise or for a null frame. */
VYRA_VIDEO_MASTER_API int OS_EncReleaseBuffer(unsigned imgNo, struct VlinkEncFrameInfo *frame);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_OS_CALLBACKS_H */
