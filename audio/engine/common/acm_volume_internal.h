// The volume meter's bar scale, for the tests of its ends (levels below the meter's floor).
#ifndef ACM_VOLUME_INTERNAL_H
#define ACM_VOLUME_INTERNAL_H

#include <cstdint>

uint16_t AcmVolumeBars(int32_t level);

#endif  // ACM_VOLUME_INTERNAL_H
