// The client program's entry.
#include "ClientEntry.h"
#include "MiniDump.h"
#include "corvalink_sdk_interfaces.h"
#include "vyra_os_timer.h"

int main(int argc, char *argv[])
{
    // The process's timers tick every 10 ms.
    (void)OsTmrManagerInit(0, 10000, 0);
    // Before anything else can crash: a crash from here on leaves a dump in the program's log folder.
    MiniDump::setCrashFilter(true);

    vyra::client::ClientEntryParts parts;
    parts.controller = [] { return device::vyra::ShareServiceController::GetInstance(); };
    return vyra::client::RunClient(argc, argv, parts);
}
