// The configuration pass run by the enable calls, under the configuration lock.
//
// For now the pass freezes the configuration and finds nothing to rebuild: it answers 0 and,
// as after any pass that changed nothing, leaves the lock set, so that readers of the new
// records keep seeing this attempt's snapshot until the next enable takes a fresh one.
#include "osv_log.h"
#include "osv_port_config.h"
#include "vyra_video_os_config.h"

int OsvEnableConfig(void)
{
    PortConfig::Instance().SetLockConfig(true);
    OSV_TRACE(OSV_TRACE_INFO, "same cfg");
    return 0;
}
