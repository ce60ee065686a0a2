// Reading the message records under their lock (the debug shell's prints and the tests).
#ifndef JBXV_MSG_RECORD_INTERNAL_H
#define JBXV_MSG_RECORD_INTERNAL_H

#include <cstdint>

#include "vyra_video_msg_record.h"

// A copy of task record index (0..999) and the ring's next index and wrap flag; false while the
// ring does not exist or the index is outside it.
bool JbxvMsgRecordRead(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full);
// The same for the codec task's ring.
bool JbxvCodecMsgRecordRead(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full);
// The number of valid north records, and a copy of the one written age records before the
// newest (0 = newest); false when there is none that old.
uint32_t JbxvNorthMsgRecordValid();
bool JbxvNorthMsgRecordRead(uint32_t age, JbxvNorthMsgRecordEntry *out);

// Frees the codec task's ring, as before the codec task started (tests).
void JbxvMsgRecordSeamDropCodecRing();

#endif
