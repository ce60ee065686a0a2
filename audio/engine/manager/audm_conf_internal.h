// What the conference modules share inside the engine manager: the tables' owner check, the
// name tables of their log lines and the post to AUDMCTRL every one of their messages takes.
#ifndef AUDM_CONF_INTERNAL_H
#define AUDM_CONF_INTERNAL_H

#include <cstdint>

#include "audm_conf.h"

namespace audconf {

// Aborts a debug build when the tables are touched from a thread other than their owner.
void CheckOwner();
const char *ProtocolName(uint32_t protocol);
const char *BitRateName(uint32_t kbps);
// "snd" for the send side (0), "rcv" for the receive side (1).
const char *DirectName(uint32_t direct);
// A message from AUDMCTRL to AUDMCTRL: simple (param1, param2) or data (block, length).
uint32_t PostSimple(uint32_t msgId, int32_t param1, int32_t param2);
uint32_t PostData(uint32_t msgId, const void *block, uint32_t len);
// The G.722 protocol a stream of codec type g722_48k is coded in at a bit rate (bit/s): the
// media layer names every G.722 stream g722_48k and says its mode by the rate alone. Any other
// type or rate is returned unchanged.
uint32_t G722ProtocolAt(uint32_t codecType, uint32_t bitRate);
// The lowest channel 1..39 of a direction whose record carries track; -1 when none.
int32_t ChannelOfTrack(uint32_t direct, uint32_t track);

}  // namespace audconf

#endif
