// Kitwarden: installs, removes, enables and disables the virtual devices (see kitwarden.h).
// The exit status is the procedure's code as the system keeps it, 8 bits: -1 arrives as 255 and
// minus n failed steps as 256 - n (docs/virtual-device-exit-status.md).
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kitwarden.h"

int main(int argc, char **argv)
{
    // The program's own folder is the current one, as the procedures have always run.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        dir = dir.substr(0, dir.rfind('/') + 1);
        (void)!chdir(dir.c_str());
    }
    vyra::kitwarden::Context context;
    context.sleep = [](int ms) {
        timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    };
    context.stateFile = vyra::kitwarden::DefaultStateFile();
    context.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    return vyra::kitwarden::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), context);
}
