// Inside the buffer queues: the table, the shared-memory records and the reader of the memory
// queue file on a document already in memory (the fuzz target reads it so).
#ifndef VIDEO_BUFFER_QUEUE_INTERNAL_H
#define VIDEO_BUFFER_QUEUE_INTERNAL_H

#include <tinyxml2.h>

#include "vyra_video_buffer.h"

JbxvQueueTbl *QueueTable();
JbxvShareMem *ShareMemTable();
uint32_t *ShmKindFlags();
int ParseMemQueueDoc(const tinyxml2::XMLDocument &doc);
// Pool buffers of types 5 and 6 out now.
uint32_t PoolOutstanding(uint32_t type);
// Puts the table back to its defaults (tears every created type down first).
void ResetBufferQueues();
// Debug builds: JBXV_sm_p and JBXV_sm_p_timeout on this semaphore abort when the calling thread
// already holds it (a lock that must never be taken twice by one thread); `name` is logged.
// Release builds: no effect. At most four semaphores are checked.
void JbxvSemSetOwnerCheck(OsSem *sem, const char *name);

#endif
