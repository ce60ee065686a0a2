/*
 * Cameras going away: one thread per process watching udev's "video4linux" events while anyone
 * watches, woken for its end through an eventfd. Each "remove" is told to every watcher under
 * every name the camera was known by: its device node, its /dev/v4l links and its sysfs path.
 */
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "camera_internal.h"

namespace {

constexpr size_t kUeventMax = 8192;
constexpr size_t kNamesMax = 16; // more links than any camera has: the rest are not told

struct Watcher {
    VyraCameraRemovalFunc func;
    void *context;
};

// Watchers and the thread. A delivery runs with g_watchLock held, so an unwatch that returns
// has no delivery of its own left running.
std::mutex g_watchLock;
std::map<uint32_t, Watcher> g_watchers;
uint32_t g_nextWatch = 1;

std::mutex g_threadLock; // start and end of the thread; taken before g_watchLock
std::thread *g_thread = nullptr;
int g_wakeFd = -1;
int g_testFd = -1;
udev *g_udev = nullptr;
udev_monitor *g_monitor = nullptr;

std::string Field(const std::map<std::string, std::string> &event, const char *key)
{
    auto it = event.find(key);
    return it == event.end() ? std::string() : it->second;
}

// The properties of one kernel-form event ("ACTION@DEVPATH", then KEY=value fields, each ended by
// a NUL) into event.
void ParseFields(const char *data, size_t length, std::map<std::string, std::string> &event)
{
    size_t pos = 0;
    while (pos < length) {
        const void *end = std::memchr(data + pos, '\0', length - pos);
        const size_t stop = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - data) : length;
        const std::string field(data + pos, stop - pos);
        pos = stop + 1;
        const size_t eq = field.find('=');
        if (eq != std::string::npos && eq > 0) {
            event[field.substr(0, eq)] = field.substr(eq + 1);
        }
    }
}

// The names of a camera in a removal's properties.
bool RemovalNames(const std::map<std::string, std::string> &event, std::vector<std::string> &names)
{
    names.clear();
    if (Field(event, "ACTION") != "remove" || Field(event, "SUBSYSTEM") != "video4linux") {
        return false;
    }
    const std::string node = Field(event, "DEVNAME");
    if (!node.empty()) {
        names.push_back(node);
    }
    const std::string links = Field(event, "DEVLINKS");
    size_t start = 0;
    while (start < links.size() && names.size() < kNamesMax) {
        size_t end = links.find(' ', start);
        if (end == std::string::npos) {
            end = links.size();
        }
        if (end > start) {
            names.push_back(links.substr(start, end - start));
        }
        start = end + 1;
    }
    const std::string devPath = Field(event, "DEVPATH");
    const size_t slash = devPath.rfind('/');
    if (slash != std::string::npos && slash + 1 < devPath.size() && names.size() < kNamesMax) {
        names.push_back(vyra::camera::SysClassDir() + devPath.substr(slash));
    }
    return !names.empty();
}

bool Receive(std::vector<std::string> &names)
{
    if (g_testFd >= 0) {
        std::vector<char> buf(kUeventMax);
        const ssize_t n = recv(g_testFd, buf.data(), buf.size(), 0);
        return n > 0 && vyra::camera::ParseRemovalEvent(buf.data(), static_cast<size_t>(n), names);
    }
    udev_device *device = g_monitor != nullptr ? udev_monitor_receive_device(g_monitor) : nullptr;
    if (device == nullptr) {
        return false;
    }
    std::map<std::string, std::string> event;
    for (udev_list_entry *e = udev_device_get_properties_list_entry(device); e != nullptr;
         e = udev_list_entry_get_next(e)) {
        const char *name = udev_list_entry_get_name(e);
        const char *value = udev_list_entry_get_value(e);
        if (name != nullptr) {
            event[name] = value != nullptr ? value : "";
        }
    }
    udev_device_unref(device);
    return RemovalNames(event, names);
}

void Deliver(const std::vector<std::string> &names)
{
    std::lock_guard<std::mutex> g(g_watchLock);
    for (const auto &w : g_watchers) {
        for (const std::string &name : names) {
            w.second.func(w.second.context, name.c_str());
        }
    }
}

void WatchLoop(int wakeFd, int sourceFd)
{
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {sourceFd, POLLIN, 0}};
        const int n = poll(fds, sourceFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        if (sourceFd < 0 || (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) == 0) {
            continue;
        }
        std::vector<std::string> names;
        if (Receive(names)) {
            Deliver(names);
        } else if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) {
            sourceFd = -1; // an ended source: only the wake-up is left to wait for
        }
    }
}

void CloseSource()
{
    if (g_monitor != nullptr) {
        udev_monitor_unref(g_monitor);
        g_monitor = nullptr;
    }
    if (g_udev != nullptr) {
        udev_unref(g_udev);
        g_udev = nullptr;
    }
}

// udev's monitor of the video4linux subsystem; -1 when there is none (no events then, the
// stream's own loss still tells).
int OpenSource()
{
    if (g_testFd >= 0) {
        return g_testFd;
    }
    g_udev = udev_new();
    g_monitor = g_udev != nullptr ? udev_monitor_new_from_netlink(g_udev, "udev") : nullptr;
    if (g_monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(g_monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(g_monitor) < 0) {
        CloseSource();
        return -1;
    }
    return udev_monitor_get_fd(g_monitor);
}

// With g_threadLock held.
int StartThread()
{
    if (g_thread != nullptr) {
        return VYRA_CAMERA_OK;
    }
    g_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (g_wakeFd < 0) {
        return VYRA_CAMERA_ERR_IO;
    }
    const int sourceFd = OpenSource();
    try {
        g_thread = new std::thread(WatchLoop, g_wakeFd, sourceFd);
    } catch (const std::exception &) {
        CloseSource();
        close(g_wakeFd);
        g_wakeFd = -1;
        return VYRA_CAMERA_ERR_IO;
    }
    return VYRA_CAMERA_OK;
}

// With g_threadLock held.
void StopThread()
{
    if (g_thread == nullptr) {
        return;
    }
    const uint64_t one = 1;
    (void)!write(g_wakeFd, &one, sizeof one);
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
    CloseSource();
    close(g_wakeFd);
    g_wakeFd = -1;
}

} // namespace

bool vyra::camera::ParseRemovalEvent(const char *data, size_t length, std::vector<std::string> &names)
{
    names.clear();
    if (data == nullptr) {
        return false;
    }
    std::map<std::string, std::string> event;
    ParseFields(data, std::min(length, kUeventMax), event);
    return RemovalNames(event, names);
}

void vyra::camera::SetRemovalSourceForTest(int fd)
{
    std::lock_guard<std::mutex> g(g_threadLock);
    g_testFd = fd;
}

extern "C" {

int VyraCameraWatchRemovals(VyraCameraRemovalFunc func, void *context, uint32_t *watch)
{
    if (func == nullptr || watch == nullptr) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    std::lock_guard<std::mutex> t(g_threadLock);
    const int rc = StartThread();
    if (rc != VYRA_CAMERA_OK) {
        return rc;
    }
    std::lock_guard<std::mutex> g(g_watchLock);
    *watch = g_nextWatch++;
    if (g_nextWatch == 0) {
        g_nextWatch = 1;
    }
    g_watchers[*watch] = Watcher{func, context};
    return VYRA_CAMERA_OK;
}

void VyraCameraUnwatchRemovals(uint32_t watch)
{
    std::lock_guard<std::mutex> t(g_threadLock);
    bool last = false;
    {
        std::lock_guard<std::mutex> g(g_watchLock);
        if (g_watchers.erase(watch) == 0) {
            return;
        }
        last = g_watchers.empty();
    }
    if (last) {
        StopThread();
    }
}

} // extern "C"
