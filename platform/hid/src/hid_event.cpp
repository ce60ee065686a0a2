/*
 * The key's plug events: a thread watching udev's device events of the subsystems "hidraw" and
 * "usb", woken for its end through an eventfd.
 */
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "hid_internal.h"
#include "vyra_hid.h"

namespace {

// Watches for one HID key being plugged in or out and passes the change to a callback. Init opens
// an eventfd and a udev monitor and starts a thread; the thread polls both, turns a device event
// into a property map, matches it against the configured ids and calls Notify. UnInit writes the
// eventfd, joins the thread and only then closes what it was polling. The state is process-wide,
// not in the instance: settings are atomics that the thread reads, while the monitor's handles
// change under g_monitorLock.
constexpr int kLevelError = 1;
constexpr int kLevelInfo = 3;
// Receive buffer for the test source; the udev path does not use it.
constexpr size_t kUeventMax = 8192;
const char *const kSubsystems[] = {"hidraw", "usb"};

std::atomic<VyraHidLogSink> g_sink{nullptr};

void Log(int level, const char *tag, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Without a sink the line is dropped before it is formatted. Text beyond 511 characters is cut.
// The sink runs on the calling thread, which can be the monitor thread.
void Log(int level, const char *tag, const char *format, ...)
{
    VyraHidLogSink sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    sink(level, tag, text);
}

std::atomic<LinuxHIDEvent::EventCallback> g_callback{nullptr};
std::atomic<bool> g_enabled{false};
// Both ids share one word so that a reader gets a matching pair: 0x12D1 and 0x3B40 are kept as
// 0x12D13B40.
std::atomic<uint32_t> g_ids{0}; // vendor id << 16 | product id

// Held across Init and UnInit, which take g_monitorLock, so the order is this lock first, then
// that one.
std::mutex g_instanceLock;
LinuxHIDEvent *g_instance = nullptr;

// The monitor: one per process.
std::mutex g_monitorLock;
// Says that Init has been entered, not that a thread runs; UnInit leaves it set. g_running is the
// flag for a live thread.
std::atomic<bool> g_inited{false};
std::atomic<bool> g_running{false};
// Held on the heap: a monitor still running when the process ends is not joined by a destructor.
std::thread *g_thread = nullptr;
int g_wakeFd = -1;
// When 0 or above, this descriptor replaces udev as the event source. It stays the caller's:
// CloseMonitor does not close it.
int g_testFd = -1;
udev *g_udev = nullptr;
udev_monitor *g_monitor = nullptr;

// An empty range counts as hex, so callers check for missing digits themselves.
bool IsHex(const std::string &text, size_t from, size_t count)
{
    if (from + count > text.size()) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// Callers pass at most 8 checked digits, so the value fits 32 bits.
uint32_t Hex(const std::string &text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// "0003:0000VVVV:0000PPPP" (udev's HID_ID) into the two ids.
bool IdsFromHidId(const std::string &hidId, uint32_t *vendor, uint32_t *product)
{
    const size_t a = hidId.find(':');
    const size_t b = a == std::string::npos ? std::string::npos : hidId.find(':', a + 1);
    // The npos test must come first, because the lengths are computed from b. For
    // "0003:000012D1:00003B40" a is 4 and b is 13, leaving 8 digits on either side; empty or
    // longer fields are refused. The part before the first colon is not examined.
    if (b == std::string::npos || !IsHex(hidId, a + 1, b - a - 1) || !IsHex(hidId, b + 1, hidId.size() - b - 1) ||
        b - a - 1 > 8 || hidId.size() - b - 1 > 8 || b == a + 1 || b + 1 == hidId.size()) {
        return false;
    }
    *vendor = Hex(hidId.substr(a + 1, b - a - 1));
    *product = Hex(hidId.substr(b + 1));
    return true;
}

// Empty elements are left out, so a leading or doubled slash adds nothing: "/devices//usb1" gives
// "devices" and "usb1".
std::vector<std::string> PathParts(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const size_t stop = end == std::string::npos ? path.size() : end;
        if (stop > start) {
            parts.push_back(path.substr(start, stop - start));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// A HID device's own path element: "BBBB:VVVV:PPPP.NNNN".
bool IdsFromPathPart(const std::string &part, uint32_t *vendor, uint32_t *product)
{
    // The minimum of 16 ensures that the fixed positions exist and that at least one digit follows
    // the dot. "0003:12D1:3B40.0001" gives 0x12D1 and 0x3B40.
    if (part.size() < 16 || !IsHex(part, 0, 4) || part[4] != ':' || !IsHex(part, 5, 4) || part[9] != ':' ||
        !IsHex(part, 10, 4) || part[14] != '.' || !IsHex(part, 15, part.size() - 15)) {
        return false;
    }
    *vendor = Hex(part.substr(5, 4));
    *product = Hex(part.substr(10, 4));
    return true;
}

// A USB interface's path element: "<bus>-<ports>:<configuration>.<interface>".
bool InterfaceOfPathPart(const std::string &part, int *interface)
{
    const size_t colon = part.find(':');
    const size_t dash = part.find('-');
    // Requiring a dash ahead of the colon keeps out other elements with colons, such as
    // "0000:00:14.0" or a HID device's own.
    if (colon == std::string::npos || dash == std::string::npos || dash == 0 || dash > colon) {
        return false;
    }
    const size_t dot = part.find('.', colon);
    if (dot == std::string::npos || dot == colon + 1 || dot + 1 >= part.size()) {
        return false;
    }
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (i == dash || i == colon) {
            continue;
        }
        // Dots before the colon separate hub ports; after it only the one before the interface
        // number is allowed. "1-1.2:1.0" has its colon at 5 and that dot at 7, and gives interface
        // 0.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0 && !(c == '.' && (i < colon || i == dot))) {
            return false;
        }
    }
    *interface = std::atoi(part.c_str() + dot + 1);
    return true;
}

std::string Get(const vyra::hid::Uevent &event, const char *key)
{
    auto it = event.find(key);
    return it == event.end() ? std::string() : it->second;
}

// Reads one event of the monitor's source into its properties; false when none could be read.
bool Receive(vyra::hid::Uevent *event)
{
    if (g_testFd >= 0) {
        std::vector<char> buf(kUeventMax);
        const ssize_t n = recv(g_testFd, buf.data(), buf.size(), 0);
        return n > 0 && vyra::hid::ParseUevent(buf.data(), static_cast<size_t>(n), event);
    }
    // Null also when the pending message yields no device for this monitor; the loop then simply
    // polls again.
    udev_device *device = udev_monitor_receive_device(g_monitor);
    if (device == nullptr) {
        return false;
    }
    for (udev_list_entry *e = udev_device_get_properties_list_entry(device); e != nullptr;
         e = udev_list_entry_get_next(e)) {
        const char *name = udev_list_entry_get_name(e);
        const char *value = udev_list_entry_get_value(e);
        if (name != nullptr) {
            (*event)[name] = value != nullptr ? value : "";
        }
    }
    // The ids stand on the HID device above the hidraw node.
    udev_device *hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    // The parent belongs to the child device and is not released by itself. When it cannot be
    // found, HID_ID stays unset and MatchUevent takes the ids from the path.
    const char *hidId = hid != nullptr ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    if (hidId != nullptr) {
        (*event)["HID_ID"] = hidId;
    }
    // Names, values and HID_ID point into the device, so they had to be copied into the map before
    // this.
    udev_device_unref(device);
    return event->count("ACTION") != 0;
}

void MonitorLoop()
{
    // With neither a test descriptor nor a monitor this is -1, and the thread just waits for its
    // wake-up, so UnInit works the same way.
    const int sourceFd = g_testFd >= 0 ? g_testFd : (g_monitor != nullptr ? udev_monitor_get_fd(g_monitor) : -1);
    for (;;) {
        pollfd fds[2] = {{g_wakeFd, POLLIN, 0}, {sourceFd, POLLIN, 0}};
        const int n = poll(fds, sourceFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Log(kLevelError, "MessagePump", "GetMessage failed");
            break;
        }
        // Tested ahead of the source, so a request to end wins over events still queued. The
        // eventfd is not read, as it is closed after the thread ends.
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        if (sourceFd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            vyra::hid::Uevent event;
            if (Receive(&event)) {
                // The event callback runs here, on the monitor thread. It must not call UnInit or
                // ReleaseInstance, which would make the thread join itself.
                vyra::hid::HandleUevent(event);
            } else if ((fds[1].revents & POLLHUP) != 0) {
                // A source that has ended: only the wake-up is left to wait for.
                pollfd wake = {g_wakeFd, POLLIN, 0};
                // A hung-up source makes every poll return at once, so staying in the main loop
                // would spin.
                while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
                }
                break;
            }
        }
    }
}

// Call only when no monitor thread runs, since the loop uses these handles. Null and -1 are
// skipped, which lets it clean up after a partial start.
void CloseMonitor()
{
    if (g_monitor != nullptr) {
        udev_monitor_unref(g_monitor);
        g_monitor = nullptr;
    }
    if (g_udev != nullptr) {
        udev_unref(g_udev);
        g_udev = nullptr;
    }
    if (g_wakeFd >= 0) {
        close(g_wakeFd);
        g_wakeFd = -1;
    }
}

// The udev monitor of both subsystems; a subsystem that cannot be added leaves the other.
void OpenMonitor()
{
    g_udev = udev_new();
    // The "udev" source delivers events after the udev daemon has processed them.
    g_monitor = g_udev != nullptr ? udev_monitor_new_from_netlink(g_udev, "udev") : nullptr;
    if (g_monitor == nullptr) {
        Log(kLevelError, "DoRegisterDeviceInterfaceToHwnd", "RegisterDeviceNotification failed %d", errno);
        return;
    }
    for (const char *subsystem : kSubsystems) {
        // The null device type accepts every type of the subsystem. Filters are added before
        // receiving is enabled so that they hold from the first event.
        const int ret = udev_monitor_filter_add_match_subsystem_devtype(g_monitor, subsystem, nullptr);
        if (ret < 0) {
            Log(kLevelError, "DoRegisterDeviceInterfaceToHwnd", "RegisterDeviceNotification failed %d", -ret);
        }
    }
    const int ret = udev_monitor_enable_receiving(g_monitor);
    if (ret < 0) {
        Log(kLevelError, "DoRegisterDeviceInterfaceToHwnd", "RegisterDeviceNotification failed %d", -ret);
        // A null g_monitor is how MonitorLoop learns that there is no source; g_udev is kept for
        // CloseMonitor to release.
        udev_monitor_unref(g_monitor);
        g_monitor = nullptr;
    }
}

}  // namespace

namespace vyra::hid {

// Splits the datagram at its zero bytes; a last field without one runs to the end of the data.
// Entries already in *event are kept unless a field of the same name replaces them. True once
// there is an ACTION.
bool ParseUevent(const char *data, size_t length, Uevent *event)
{
    if (data == nullptr || event == nullptr) {
        return false;
    }
    size_t pos = 0;
    while (pos < length) {
        const void *end = std::memchr(data + pos, '\0', length - pos);
        const size_t stop = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - data) : length;
        const std::string field(data + pos, stop - pos);
        pos = stop + 1;
        const size_t eq = field.find('=');
        if (eq != std::string::npos && eq > 0) {
            (*event)[field.substr(0, eq)] = field.substr(eq + 1);
            continue;
        }
        // The kernel's header line "ACTION@DEVPATH".
        const size_t at = field.find('@');
        // The header serves only while no ACTION is known; a later "ACTION=" field overwrites what
        // it gave.
        if (at != std::string::npos && at > 0 && event->count("ACTION") == 0) {
            (*event)["ACTION"] = field.substr(0, at);
            (*event)["DEVPATH"] = field.substr(at + 1);
        }
    }
    return event->count("ACTION") != 0;
}

// Only hidraw events can match; those of "usb" end as None, so the USB events of the same plug are
// not reported as well. For "add" with ids 0x12D1 and 0x3B40, a path through "1-2:1.0" and
// "0003:12D1:3B40.0001" gives Arrival.
KeyEvent MatchUevent(const Uevent &event, uint16_t vendorId, uint16_t productId)
{
    const std::string action = Get(event, "ACTION");
    if (Get(event, "SUBSYSTEM") != "hidraw" || (action != "add" && action != "remove")) {
        return KeyEvent::None;
    }
    uint32_t vendor = 0;
    uint32_t product = 0;
    // HID_ID takes precedence; path elements are searched for ids only when it is absent or
    // malformed.
    bool ids = IdsFromHidId(Get(event, "HID_ID"), &vendor, &product);
    int interface = -1;
    for (const std::string &part : PathParts(Get(event, "DEVPATH"))) {
        uint32_t v = 0;
        uint32_t p = 0;
        if (!ids && IdsFromPathPart(part, &v, &p)) {
            vendor = v;
            product = p;
            ids = true;
        }
        int n = -1;
        if (InterfaceOfPathPart(part, &n)) {
            // The deepest interface in the path wins. A device without a USB interface in its path
            // keeps -1 and does not match.
            interface = n;
        }
    }
    if (!ids || vendor != vendorId || product != productId || interface != 0) {
        return KeyEvent::None;
    }
    return action == "add" ? KeyEvent::Arrival : KeyEvent::Removal;
}

// Every event is logged by its action, but only one that matches the key reaches Notify. It needs
// no running monitor, so it can be called directly with a parsed event.
void HandleUevent(const Uevent &event)
{
    const std::string action = Get(event, "ACTION");
    if (action == "add") {
        Log(kLevelInfo, "WinProcCallback", "DBT_DEVICEARRIVAL");
    } else if (action == "remove") {
        Log(kLevelInfo, "WinProcCallback", "DBT_DEVICEREMOVECOMPLETE");
    } else {
        Log(kLevelInfo, "WinProcCallback", "DBT_DEVNODES_CHANGED");
        return;
    }
    // One load serves both halves, so a concurrent SetKeyIds cannot mix an old vendor with a new
    // product.
    const uint32_t ids = g_ids.load(std::memory_order_relaxed);
    const KeyEvent what = MatchUevent(event, static_cast<uint16_t>(ids >> 16), static_cast<uint16_t>(ids & 0xFFFFu));
    if (what == KeyEvent::None) {
        return;
    }
    size_t size = 0;
    for (const auto &entry : event) {
        // The 2 stands for the "=" and the closing zero byte of a field: "ACTION=add" counts 6 + 3
        // + 2 = 11.
        size += entry.first.size() + entry.second.size() + 2;
    }
    const std::string path = Get(event, "DEVPATH");
    if (what == KeyEvent::Arrival) {
        Log(kLevelInfo, "DeviceArrivalHandler", "Hid device arrival [%s] [%u]", path.c_str(),
            static_cast<unsigned>(size));
        LinuxHIDEvent::Notify(1);
    } else {
        Log(kLevelInfo, "DeviceRemoveCompleteHandler", "Hid device remove [%s] [%u]", path.c_str(),
            static_cast<unsigned>(size));
        LinuxHIDEvent::Notify(0);
    }
}

// Set it before Init, which decides by it whether to open udev; the thread picks its source once,
// at its start.
void SetEventSourceForTest(int fd)
{
    std::lock_guard<std::mutex> hold(g_monitorLock);
    g_testFd = fd;
}

// Lets Init run again in the same process; call it after UnInit, when no monitor is left.
void ResetInitOnceForTest()
{
    g_inited.store(false);
}

bool MonitorRunningForTest()
{
    return g_running.load();
}

}  // namespace vyra::hid

extern "C" void VyraHidSetLogSink(VyraHidLogSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

HIDEvent::~HIDEvent() = default;

LinuxHIDEvent::~LinuxHIDEvent() = default;

int LinuxHIDEvent::Init()
{
    std::lock_guard<std::mutex> hold(g_monitorLock);
    bool expected = false;
    // The exchange lets exactly one caller through. UnInit does not clear the flag, so a later
    // Init returns 1, even on a new instance.
    if (!g_inited.compare_exchange_strong(expected, true)) {
        Log(kLevelError, "Init", "WindowsHIDEvent can only be inited once");
        return 1;
    }
    // Created before the thread, which polls it from its first step.
    g_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (g_wakeFd < 0) {
        Log(kLevelError, "Init", "create window thread failed");
        return 1;
    }
    // A failed OpenMonitor is logged but does not stop Init: the thread then runs without a
    // source.
    if (g_testFd < 0) {
        OpenMonitor();
    }
    Log(kLevelInfo, "DoRegisterDeviceInterfaceToHwnd", "Registered for USB device notification...");
    try {
        g_thread = new std::thread(MonitorLoop);
    } catch (const std::system_error &) {
        Log(kLevelError, "Init", "create window thread failed");
        // No thread exists at this point, so the eventfd and the udev handles can be given back.
        CloseMonitor();
        return 1;
    }
    g_running.store(true);
    return 0;
}

int LinuxHIDEvent::UnInit()
{
    std::lock_guard<std::mutex> hold(g_monitorLock);
    if (!g_running.load()) {
        Log(kLevelError, "UnInit", "m_hwnd is null.");
        return 1;
    }
    const uint64_t one = 1;
    ssize_t n;
    do {
        // An eventfd takes writes of 8 bytes; the counter becomes non-zero and wakes the poll. A
        // write interrupted by a signal is repeated, as join would otherwise wait without end.
        n = write(g_wakeFd, &one, sizeof(one));
    } while (n < 0 && errno == EINTR);
    // Join comes before CloseMonitor, because the loop still uses the descriptors until it
    // returns.
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
    g_running.store(false);
    CloseMonitor();
    return 0;
}

// Creates the instance where the constructor is reachable.
struct LinuxHIDEventFactory {
    static LinuxHIDEvent *Make()
    {
        return new (std::nothrow) LinuxHIDEvent();
    }
};

// The lock is held through Init, so concurrent first callers get the same, already initialised
// instance. The result of Init is not passed on; null means only that there was no memory.
LinuxHIDEvent *LinuxHIDEvent::GetInstance()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (g_instance != nullptr) {
        return g_instance;
    }
    Log(kLevelInfo, "GetInstance", "event IN");
    g_instance = LinuxHIDEventFactory::Make();
    if (g_instance == nullptr) {
        Log(kLevelError, "GetInstance", "instance is null.");
        return nullptr;
    }
    Log(kLevelInfo, "GetInstance", "Init wineventIN");
    Log(kLevelInfo, "Init", "Init IN");
    (void)g_instance->Init();
    Log(kLevelInfo, "Init", "Init OUT");
    return g_instance;
}

// The thread is ended before the object is deleted. Pointers handed out by GetInstance are
// dangling afterwards.
void LinuxHIDEvent::ReleaseInstance()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (g_instance == nullptr) {
        return;
    }
    Log(kLevelInfo, "UnInit", "UnInit IN");
    (void)g_instance->UnInit();
    Log(kLevelInfo, "UnInit", "UnInit OUT");
    delete g_instance;
    g_instance = nullptr;
}

// Events that arrive while disabled are dropped, not kept for later.
void LinuxHIDEvent::Notify(int plugState)
{
    if (!g_enabled.load(std::memory_order_acquire)) {
        return;
    }
    Log(kLevelInfo, "Notify", "Hid Event : %s", plugState != 0 ? "plugin" : "plugout");
    // Loaded once, so the null test and the call see the same pointer.
    EventCallback callback = g_callback.load(std::memory_order_acquire);
    if (callback == nullptr) {
        Log(kLevelError, "Notify", "call back is null.");
        return;
    }
    callback(plugState);
}

// Does not wait for a call under way: the monitor thread may still be in the old callback when
// this returns.
void LinuxHIDEvent::SetEventCallback(EventCallback callback)
{
    g_callback.store(callback, std::memory_order_release);
}

void LinuxHIDEvent::SetEnable(bool enable)
{
    g_enabled.store(enable, std::memory_order_release);
}

bool LinuxHIDEvent::IsEnabled()
{
    return g_enabled.load(std::memory_order_acquire);
}

void LinuxHIDEvent::SetKeyIds(uint16_t vendorId, uint16_t productId)
{
    // Widened before the shift, because a 16-bit value is promoted to signed int and an id of
    // 0x8000 or more would overflow it.
    g_ids.store(static_cast<uint32_t>(vendorId) << 16 | productId, std::memory_order_relaxed);
}
