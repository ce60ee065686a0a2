// Protection material (SEC, SRTP and air keys) is overwritten before its memory is given up:
// when a parameter set is destroyed and when a channel replaces its copy.
#ifndef RTP_WIPE_H
#define RTP_WIPE_H

#include <cstddef>

class RtpParametersImpl;

// Overwrites every key list and the air block of the set with zeros and empties the lists.
void RtpWipeProtection(RtpParametersImpl &params);
// Overwrites size bytes at data with zeros in a way the compiler keeps.
void RtpWipeBytes(void *data, size_t size);

// Tests learn of every wiped region (after it was overwritten, before it is freed); null: none.
using RtpWipeSeam = void (*)(const void *data, size_t size);
void RtpWipeSetSeamForTest(RtpWipeSeam seam);

#endif
