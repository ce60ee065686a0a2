/*
 * The wake-up task's context record (see aud_engine_msg.h).
 */
#include "aud_engine_msg.h"

namespace {
AudWakeupCtx g_wakeupCtx = {0, 0};
}  // namespace

extern "C" AudWakeupCtx *AudGetWakeupCtx(void)
{
    return &g_wakeupCtx;
}
