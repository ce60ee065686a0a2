/*
 * The timer manager of the service. The expiry timers and their settings are built with the
 * expiry checks; until then the service only starts the manager they will run on.
 */
#include "cert_frame.h"
#include "vyra_os_timer.h"

namespace cert {

namespace {
/* The manager's tick: 10 ms, so periods in seconds become seconds x 100 ticks. */
constexpr int32_t kTickUs = 10000;
}  // namespace

uint32_t CertTimerInit()
{
    return OsTmrManagerInit(0, kTickUs, 0) == 0 ? 0u : 1u;
}

}  // namespace cert
