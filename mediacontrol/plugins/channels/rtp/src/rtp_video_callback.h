// The video-callback path: in video-callback mode the video engine (in this process) reads and
// writes a channel's RTP buffers through these four functions instead of through shared-memory
// queues. A codec queue id names the stream through the manager's video queue map.
#ifndef RTP_VIDEO_CALLBACK_H
#define RTP_VIDEO_CALLBACK_H

#include <cstdint>

#include "vyra_mediaprocess_client.h"

// The codec queue -> stream number map, guarded by its own mutex (the video engine's threads
// read it); 0 for a queue not mapped.
void RtpVideoMapQueue(uint32_t codecQueue, uint32_t strmNo);
void RtpVideoUnmapQueue(uint32_t codecQueue);
uint32_t RtpVideoFindQueueStream(uint32_t codecQueue);

// The engine's readable notice: a stream mapped to a video queue wakes the video engine's read.
void RtpVideoOnReadable(uint32_t strmNo);

// Read and write look the queue's stream number up (0 when the queue is not mapped) and hand
// the other arguments on unchanged; allocate and free are the client's calls as they stand.
uint32_t RtpVideoReadRtpBuffer(uint32_t queueId, QueueBuffer **bufs, uint32_t capacity);
uint32_t RtpVideoWriteRtpBuffer(uint32_t queueId, QueueBuffer **bufs, uint32_t count);
QueueBuffer *RtpVideoAllocateRtpBuffer(void);
uint32_t RtpVideoFreeRtpBuffer(QueueBuffer *buf);

// Hands the four functions (no notification table) to the video service and, once it took
// them, installs the readable notice; its result.
int RtpSetVideoCallback();

#endif
