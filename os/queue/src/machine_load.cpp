// Whether the machine runs more threads than it has cores, for the queues' spinning waits.
#include "machine_load.h"

#include "queue_internal.h"

namespace vyra_queue {
namespace {

vyra_machine_load::BusyLook g_look;

}  // namespace

bool MachineBusy()
{
    return g_look.Busy();
}

}  // namespace vyra_queue
