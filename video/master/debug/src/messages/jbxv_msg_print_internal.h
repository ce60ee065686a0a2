// The task-message ring printer shared by "lastmsg" and the codec message listing.
#ifndef JBXV_MSG_PRINT_INTERNAL_H
#define JBXV_MSG_PRINT_INTERNAL_H

#include <cstdint>

#include "vyra_video_msg_record.h"

// A ring as the printer reads it: a copy of record index with the ring's next index and wrap
// flag (false while the ring does not exist), the gap before the time column, and the function
// its formatting failures are traced under.
struct JbxvMsgRingReader {
    bool (*read)(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full);
    const char *markerGap;
    const char *contentFunc;
    bool skipIdle; // records of sender 1002 with id 9999 are left out (still counted per piece)
};

// The one argument of a print: true with *n when it is a whole number of at most max.
bool JbxvMsgPrintArg(uint32_t argc, char **argv, uint32_t max, uint32_t *n);
// Prints the newest n records (0: all kept), newest first: the heading in one send, then the rows
// in sends of 15 records (skipped ones counted); "Err: msg record is empty\n" without the ring.
void JbxvMsgPrintRing(const JbxvMsgRingReader &reader, uint32_t n, uint32_t replyA, uint32_t replyB);

#endif
