/* The client program's start, run and end, apart from the process set-up that must come first
 * (timers, crash dumps): one copy per user and per machine, log handler, SDK creation, look and
 * languages, consent, the main window's event loop and the restart the loop may ask for. */
#ifndef CORVALINK_CLIENT_ENTRY_H
#define CORVALINK_CLIENT_ENTRY_H

#include <QString>

#include <functional>
#include <string>

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

namespace vyra {
namespace client {

/* The event loop's result that asks for a fresh copy of the program. */
constexpr int kRestartCode = 9527;

struct ClientEntryParts {
    /* The SDK's controller (null ends the start quietly). */
    std::function<device::vyra::ShareServiceController *()> controller;
    /* The per-user name of a running copy and the machine-wide name. */
    const char *instanceName = "com.tarvek.corvalink";
    const char *machineGuardName = "Global\\Corvalink.exe";
    /* How long the end waits for the resource monitor's thread. */
    unsigned long monitorWaitMs = 2000;
    /* The program owns the controller: once the window has ended the SDK session (one Destory),
     * the controller is deleted and the SDK's own pointer to it cleared. */
    bool releaseController = false;
};

/* Runs the program; the process's exit code. */
int RunClient(int argc, char *argv[], const ClientEntryParts &parts);

/* The AppInfo id this machine sends the device: its host name, or "Corvalink Windows" when the
 * name is empty. */
std::string ClientAppId(const QString &hostName);

} // namespace client
} // namespace vyra

#endif
