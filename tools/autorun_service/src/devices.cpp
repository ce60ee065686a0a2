/*
 * The service's device work: the virtual camera's loopback nodes, and the virtual display on the
 * caller's own X display, reached by a child that runs with the caller's credentials.
 */
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autorun_service.h"
#include "vcam_internal.h"
#include "vyra_vdisplay.h"

namespace vyra::autorun {

namespace {

// A display child that has not ended by then is killed.
constexpr int kDisplayChildMs = 2000;

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Line(const char *format, int value)
{
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

// The display child's exit statuses.
constexpr int kChildDone = 0;
constexpr int kChildNoDisplay = 2;
constexpr int kChildRefused = 3;

class SystemDevices : public Devices {
public:
    explicit SystemDevices(std::string helper) : helper_(std::move(helper)) {}

    int32_t SetVisibility(int32_t visible) override
    {
        if (visible == 0) {
            // The Windows build ended a vendor's camera tool by name before the disable. No such
            // program exists here, and a root kill by image name would end anyone's process of
            // that name: a consumer holding the node makes the removal fail as busy instead.
            std::printf("no camera tool to end before the hide\n");
            std::fflush(stdout);
        }
        std::vector<int> results;
        if (!vyra::vcam::SwitchLabelledNodes(visible, &results)) {
            std::printf("virtual camera module not loaded: nothing to switch\n");
            std::fflush(stdout);
            return 0;
        }
        int32_t last = 0;
        for (int err : results) {
            last = vyra::vcam::SwitchResult(err);
        }
        return last;
    }

    int32_t CreateVirtualDisplay(const std::string &name, const Peer &peer) override
    {
        (void)name;  // it chose among display adapters; here there is one virtual display
        return DisplayRequest("create", peer);
    }

    int32_t DestroyVirtualDisplay(const Peer &peer) override { return DisplayRequest("destroy", peer); }

private:
    int32_t DisplayRequest(const char *what, const Peer &peer)
    {
        const int status = RunChild(what, peer);
        if (status == kChildDone) {
            Line("DeviceIoControl success: %d", 0);
            return 0;
        }
        if (status == kChildRefused) {
            Line("DeviceIoControl error: %d", VYRA_VDISPLAY_ERR_SERVER);
            return 1;
        }
        Line("SetupDiEnumDeviceInterfaces index: %d", status == kChildNoDisplay ? VYRA_VDISPLAY_ERR_DISPLAY : status);
        return 1;
    }

    // The child's exit status, or -1 when it could not run or was killed at its deadline.
    int RunChild(const char *what, const Peer &peer)
    {
        const bool drop = geteuid() != peer.uid;
        if (drop && geteuid() != 0) {
            std::printf("display request of uid %u refused: the service cannot act as that user\n",
                        static_cast<unsigned>(peer.uid));
            std::fflush(stdout);
            return -1;
        }
        // Everything the child needs is made before the fork: it only switches credentials and execs.
        const std::string pid = std::to_string(peer.pid);
        std::vector<std::string> args = {helper_, kDisplayRequestWord, what, pid, kDisplayName};
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        char *envp[] = {nullptr};
        int done[2];
        if (pipe2(done, O_CLOEXEC) != 0) {
            return -1;
        }
        const pid_t child = fork();
        if (child < 0) {
            close(done[0]);
            close(done[1]);
            return -1;
        }
        if (child == 0) {
            // The write end stays open across exec; its end tells the parent the child is gone.
            if (done[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(done[1], 3) < 0) {
                _exit(126);
            }
            if (drop && (setgroups(1, &peer.gid) != 0 || setgid(peer.gid) != 0 || setuid(peer.uid) != 0)) {
                _exit(126);
            }
            execve(argv[0], argv.data(), envp);
            _exit(127);
        }
        close(done[1]);
        const int64_t deadline = NowMs() + kDisplayChildMs;
        bool ended = false;
        for (;;) {
            const int64_t left = deadline - NowMs();
            if (left <= 0) {
                break;
            }
            pollfd p = {done[0], POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(left));
            if (r > 0) {
                char b;
                if (read(done[0], &b, 1) <= 0) {
                    ended = true;
                    break;
                }
            } else if (r < 0 && errno != EINTR) {
                break;
            }
        }
        close(done[0]);
        if (!ended) {
            kill(child, SIGKILL);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!ended || !WIFEXITED(status)) {
            std::printf("display request did not end in time\n");
            std::fflush(stdout);
            return -1;
        }
        return WEXITSTATUS(status);
    }

    std::string helper_;
};

// The value of NAME in a NUL-separated environment block; false when absent.
bool EnvValue(const std::string &block, const char *name, std::string *value)
{
    const std::string key = std::string(name) + "=";
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find('\0', pos);
        if (end == std::string::npos) {
            end = block.size();
        }
        if (block.compare(pos, key.size(), key) == 0) {
            *value = block.substr(pos + key.size(), end - pos - key.size());
            return true;
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace

std::unique_ptr<Devices> MakeSystemDevices(const std::string &helper)
{
    return std::unique_ptr<Devices>(new SystemDevices(helper));
}

int RunDisplayRequest(const std::string &what, const std::string &pid, const std::string &name)
{
    // Only a process id: a path of the caller's choosing is never read.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 10) {
        return kChildNoDisplay;
    }
    std::string block;
    if (FILE *f = std::fopen(("/proc/" + pid + "/environ").c_str(), "re")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && block.size() < (1u << 20)) {
            block.append(buf, n);
        }
        std::fclose(f);
    }
    std::string display;
    if (!EnvValue(block, "DISPLAY", &display) || display.empty()) {
        return kChildNoDisplay;
    }
    setenv("DISPLAY", display.c_str(), 1);
    std::string value;
    if (EnvValue(block, "XAUTHORITY", &value)) {
        setenv("XAUTHORITY", value.c_str(), 1);
    }
    if (EnvValue(block, "HOME", &value)) {
        setenv("HOME", value.c_str(), 1);
    }
    int rc;
    if (what == "create") {
        if (VyraVdisplaySupported() == 0) {
            return kChildNoDisplay;
        }
        rc = VyraVdisplayCreate(name.c_str());
        if (rc == VYRA_VDISPLAY_OK) {
            // The X server keeps the monitor after this child ends; the next destroy removes it.
            _exit(kChildDone);
        }
    } else if (what == "destroy") {
        rc = VyraVdisplayRemove(name.c_str());
    } else {
        return kChildRefused;
    }
    if (rc == VYRA_VDISPLAY_ERR_DISPLAY) {
        return kChildNoDisplay;
    }
    return rc == VYRA_VDISPLAY_OK ? kChildDone : kChildRefused;
}

}  // namespace vyra::autorun
