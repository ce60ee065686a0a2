// Clock seam of the lock-out table: tests set "now" instead of waiting out lock times.
#ifndef VYRA_ANTI_ATTACK_INTERNAL_H
#define VYRA_ANTI_ATTACK_INTERNAL_H

#include <stdint.h>

using AntiAttackClockFn = uint32_t (*)();
void AntiAttackSetClockSeam(AntiAttackClockFn fn); // null restores the system run time

#endif
