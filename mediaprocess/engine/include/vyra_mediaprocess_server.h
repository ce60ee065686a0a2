/*
 * The media-process engine (libvyra_mediaprocess_server): the RTP/RTCP engine of the
 * media-process service. This header holds what the engine exports so far: the start of its
 * configuration items and the queue id of its RTP buffer pool.
 */
#ifndef VYRA_MEDIAPROCESS_SERVER_H
#define VYRA_MEDIAPROCESS_SERVER_H

#include <stdint.h>

#include "libvyra_mediaprocess_server_export.h"

/* The shared-memory queue buffer of the queue service. */
typedef struct QueueBuffer QueueBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the configuration client of the module "MediaProcess" (instance 0, the given
 * argument) and loads the engine's items into its map, each with its default when the
 * configuration service has none. 0, or 1 when the client cannot start. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessConfigInit(const char *argument);

/* Queue id of the primary RTP pool; 0 while none exists. */
extern VYRA_MEDIAPROCESS_SERVER_API uint32_t g_RtpPoolId;

/* Hands a finished RTP packet to its stream: 0 when the stream took it (it owns the buffer
 * from then on), 1 for an invalid or released stream or one without RTP instance, or when the
 * instance refuses it (the caller keeps the buffer). */
VYRA_MEDIAPROCESS_SERVER_API uint32_t StreamSendBuffer(uint32_t strmNo, QueueBuffer *buf);

#ifdef __cplusplus
}
#endif

#endif
