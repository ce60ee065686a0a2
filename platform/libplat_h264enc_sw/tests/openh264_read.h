// OpenH264's decoder as an independent reader of the library's streams (kept apart from the
// project's own decoder's headers, whose names it shares).
#ifndef OPENH264_READ_H
#define OPENH264_READ_H

#include <cstdint>
#include <vector>

namespace desk_test {

// Decodes one access unit per picture; each picture's luma comes back packed (w x h), empty
// where the unit was empty or gave no picture. `errors` counts the units the decoder refused.
std::vector<std::vector<uint8_t>> OpenH264Lumas(const std::vector<std::vector<uint8_t>> &units, int w, int h, int *errors);

} // namespace desk_test

#endif
