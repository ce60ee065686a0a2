// The gain control object's activity threshold, which the control commands do not reach: frames
// whose smoothed mean absolute value passes twice the threshold count as speech and move the gain.
#ifndef AGC_ACTIVITY_H
#define AGC_ACTIVITY_H

#include <cstdint>

// The threshold at creation (a level of 300 counts as speech).
constexpr int32_t kAgcDefaultActivity = 150;

// Sets an instance's threshold (> 0): AGC_OK, AGC_ERR_NULL, AGC_ERR_MAGIC, or
// AGC_ERR_LEVELS for a threshold that is not positive.
uint32_t AgcSetActivityThreshold(void *handle, int32_t threshold);

#endif // AGC_ACTIVITY_H
