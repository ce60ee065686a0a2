// vyra_boot_run: starts the installed system's services the way the client program will, shows
// what runs, and stops on Ctrl-C (or after --seconds).
//
// It plays the host's part before the boot: it sets the configuration directory (default: the
// "etc" directory beside the program's "bin"), the storage directory (default:
// $XDG_STATE_HOME/corvalink, else ~/.local/state/corvalink) and the forced log properties, then
// boots the signed boot list <config>/os/bootfile through the boot library. It lists each
// service of the list with whether it runs (its tasks are on the bus), and every task on the bus.
//
// The services have no stop of their own: they end with the process. A stop asks the log
// service to write its cache, switches the local log off (which writes what it holds) and ends
// the process without running the library destructors under the services' threads.
//
// Exit: 0 after a clean stop; 1 when the boot failed (its code is shown); 2 for bad options.

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media_sync_callback.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"

namespace {

struct Options {
    std::string config;
    std::string storage;
    long seconds = 0; // 0: until Ctrl-C
};

void Usage(FILE *to)
{
    std::fprintf(to,
                 "usage: vyra_boot_run [--config DIR] [--storage DIR] [--seconds N]\n"
                 "  --config DIR   configuration directory with os/bootfile (default: ../etc)\n"
                 "  --storage DIR  where the services write (default: $XDG_STATE_HOME/corvalink)\n"
                 "  --seconds N    stop after N seconds instead of waiting for Ctrl-C\n");
}

std::string ProgramDir()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return ".";
    }
    self[n] = '\0';
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultStorage()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/corvalink";
    }
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/state/corvalink";
}

bool ParseOptions(int argc, char **argv, Options *opt)
{
    opt->config = ProgramDir() + "/../etc";
    opt->storage = DefaultStorage();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--config") {
            opt->config = value;
        } else if (arg == "--storage") {
            opt->storage = value;
        } else if (arg == "--seconds") {
            char *end = nullptr;
            errno = 0;
            opt->seconds = std::strtol(value.c_str(), &end, 10);
            if (errno != 0 || end == value.c_str() || *end != '\0' || opt->seconds < 0) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Makes dir and its parents (0700 for what it creates); false when dir is not a directory after.
bool MakeDirs(const std::string &dir)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Absolute(const std::string &path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// The host's settings before the boot. false (with a message) when one cannot be made.
bool PrepareHost(const Options &opt)
{
    for (const char *sub : {"", "/oslog", "/dumps"}) {
        if (!MakeDirs(opt.storage + sub)) {
            std::fprintf(stderr, "vyra_boot_run: cannot create %s%s\n", opt.storage.c_str(), sub);
            return false;
        }
    }
    std::string osLog = opt.storage + "/oslog";
    (void)OsSetLogPath(osLog.c_str(), static_cast<uint32_t>(osLog.size()));
    std::string dumps = opt.storage + "/dumps";
    (void)OsSetTombstonePath(dumps.c_str(), static_cast<unsigned>(dumps.size()));
    if (VyraOmCustUtilSetCfgPath(opt.config.c_str(), static_cast<uint32_t>(opt.config.size())) != 0u) {
        std::fprintf(stderr, "vyra_boot_run: configuration directory %s refused\n", opt.config.c_str());
        return false;
    }
    if (VyraOmCustUtilSetStoragePath(opt.storage.c_str(), static_cast<uint32_t>(opt.storage.size())) != 0u) {
        std::fprintf(stderr, "vyra_boot_run: storage directory %s refused\n", opt.storage.c_str());
        return false;
    }
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 3u;
    if (opt.storage.size() >= sizeof(props.appDataPath)) {
        std::fprintf(stderr, "vyra_boot_run: storage directory too long for the log service\n");
        return false;
    }
    std::memcpy(props.appDataPath, opt.storage.data(), opt.storage.size());
    (void)VyraOmLogForceSetProperties(&props);
    return true;
}

// Task names on the bus, from the bus's own dump ("TaskName: <name>  MsgNum: <n>" lines).
std::vector<std::string> BusTasks()
{
    std::vector<std::string> tasks;
    FILE *tmp = std::tmpfile();
    if (tmp == nullptr) {
        return tasks;
    }
    SimpleMsgDump(fileno(tmp));
    std::rewind(tmp);
    char line[256];
    while (std::fgets(line, sizeof(line), tmp) != nullptr) {
        char name[64];
        if (std::sscanf(line, "TaskName: %63s", name) == 1) {
            tasks.emplace_back(name);
        }
    }
    std::fclose(tmp);
    return tasks;
}

// The service names of the boot list (first field of each line that has one).
std::vector<std::string> ListedServices(const std::string &config)
{
    std::vector<std::string> names;
    std::ifstream in(config + "/os/bootfile");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name) {
            names.push_back(name);
        }
    }
    return names;
}

bool Contains(const std::vector<std::string> &all, const std::string &one)
{
    for (const std::string &s : all) {
        if (s == one) {
            return true;
        }
    }
    return false;
}

// The services whose entry registers its own tasks instead of a process task named like the
// service, with those tasks; every other service runs a bus task of its own name.
struct ServiceTasks {
    const char *service;
    std::vector<const char *> tasks;
};
const ServiceTasks kOwnTasks[] = {
    {MEDIAPROCESS_PROC_NAME, {MEDIAPROCESS_TASK_NAME}},
    {MEDIA_CTL_SRV_PROC_NAME, {MEDIA_CTL_SRV_TASK_NAME}},
};

// Running: the service's tasks are on the bus.
bool ServiceRunning(const std::string &service, const std::vector<std::string> &tasks)
{
    for (const ServiceTasks &own : kOwnTasks) {
        if (service == own.service) {
            for (const char *task : own.tasks) {
                if (!Contains(tasks, task)) {
                    return false;
                }
            }
            return true;
        }
    }
    return Contains(tasks, service);
}

void ShowRunning(const std::string &config)
{
    std::vector<std::string> tasks = BusTasks();
    std::printf("Services of %s/os/bootfile:\n", config.c_str());
    for (const std::string &service : ListedServices(config)) {
        std::printf("  %-15s %s\n", service.c_str(), ServiceRunning(service, tasks) ? "running" : "not running");
    }
    std::printf("Bus tasks (%zu):\n", tasks.size());
    for (const std::string &task : tasks) {
        std::printf("  %s\n", task.c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!ParseOptions(argc, argv, &opt)) {
        Usage(stderr);
        return 2;
    }
    opt.config = Absolute(opt.config);
    // Ctrl-C and termination are taken here, on the main thread: every thread the boot starts
    // inherits the blocked set.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!PrepareHost(opt)) {
        return 1;
    }
    opt.storage = Absolute(opt.storage);

    std::printf("Booting %s/os/bootfile (storage %s)\n", opt.config.c_str(), opt.storage.c_str());
    std::fflush(stdout);
    uint32_t ret = OsSysctrlSystemBoot(opt.config.c_str(), static_cast<uint32_t>(opt.config.size()));
    if (ret != 0u) {
        std::printf("Boot failed: 0x%x (local log: %s/oslog)\n", ret, opt.storage.c_str());
        std::fflush(stdout);
        OsSysctrlSystemUninit();
        _exit(1);
    }
    // This program logs through the log service like any other client.
    static const char kName[] = "vyra_boot_run";
    bool logClient = VyraOmLogClientInit(kName, sizeof(kName) - 1u) == 0u;
    ShowRunning(opt.config);
    if (opt.seconds > 0) {
        std::printf("Running for %ld s (Ctrl-C stops earlier)\n", opt.seconds);
    } else {
        std::printf("Running; Ctrl-C stops\n");
    }
    std::fflush(stdout);

    int sig = 0;
    if (opt.seconds > 0) {
        struct timespec wait = {static_cast<time_t>(opt.seconds), 0};
        sig = sigtimedwait(&stopSignals, nullptr, &wait);
    } else {
        (void)sigwait(&stopSignals, &sig);
    }
    std::printf("Stopping%s\n", sig > 0 ? (sig == SIGINT ? " on Ctrl-C" : " on SIGTERM") : "");
    if (logClient) {
        (void)VyraOmLogCacheToFile();
    }
    OsSysctrlSystemUninit();
    std::printf("Stopped\n");
    std::fflush(stdout);
    _exit(0);
}
