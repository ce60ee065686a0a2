// The client program's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "ClientEntry.h"
#include "LogHandler.h"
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
    // Before the first thread: the process's threads share two allocator arenas, and freed memory
    // above 128 KiB at an arena's top goes back to the system. A share starts dozens of short-lived
    // threads; with an arena each (the allocator allows eight per processor) and the allocator's
    // self-raising trim threshold, what they left stayed resident after the share (19 MiB on a
    // machine of 15 processors, 7 MiB so). No hot path allocates, so the sharing costs nothing.
    (void)mallopt(M_ARENA_MAX, 2);
    (void)mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Before the first library prints: the terminal that started the program stays quiet.
    vyra::client::LogStandardOutputAside(vyra::client::LogFolderPath());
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
