// The client program's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "ClientEntry.h"
#include "MiniDump.h"
#include "client_folders.h"
#include "corvalink_sdk_interfaces.h"
#include "vyra_om_log_config.h"
#include "vyra_os_timer.h"

namespace {

// The host's part before the SDK boots the services: the log service keeps its files under the
// application-data folder the host names, which is the SDK's log folder of the client's folder
// rule. The SDK itself forces only the level, and only the first path stored counts.
void ForceServiceLogFolder()
{
    const std::string folder = vyra::client::ClientFoldersOfProcess().sdkLogDir;
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    if (folder.size() >= sizeof(props.appDataPath)) {
        return; // the services then log nothing; the program still runs
    }
    std::memcpy(props.appDataPath, folder.data(), folder.size());
    (void)VyraOmLogForceSetProperties(&props);
}

} // namespace

int main(int argc, char *argv[])
{
    // The process's timers tick every 10 ms.
    (void)OsTmrManagerInit(0, 10000, 0);
    // Before anything else can crash: a crash from here on leaves a dump in the program's log folder.
    MiniDump::setCrashFilter(true);
    ForceServiceLogFolder();

    vyra::client::ClientEntryParts parts;
    parts.controller = [] { return device::vyra::ShareServiceController::GetInstance(); };
    parts.releaseController = true;
    const int rc = vyra::client::RunClient(argc, argv, parts);
    // The booted services have no stop of their own and run until the process ends: it ends here,
    // without running the libraries' destructors under the services' threads.
    std::fflush(nullptr);
    ::_exit(rc);
}
