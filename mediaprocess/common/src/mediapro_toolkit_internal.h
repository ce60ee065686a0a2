// Inside the media-process toolkit: what its files share and the seams its tests use.
#ifndef MEDIAPRO_TOOLKIT_INTERNAL_H
#define MEDIAPRO_TOOLKIT_INTERNAL_H

#include <stdint.h>

// Ids of the stream and callback logs; 0 while not created.
uint16_t MediaProStreamLogId();
uint16_t MediaProCallBackLogId();
// Receives each record of this copy's logs (log id, text) before the log client does.
typedef void (*MediaProLogTap)(uint16_t logId, const char *text);
void MediaProLogSetTapForTest(MediaProLogTap tap);
// Empties both rings and sets their next slot to 0.
void MediaProRingResetForTest();

#endif
