// The key's HID layer: the operations table with hidapi and with a replaced table; the plug-event
// matcher over recorded uevents; the monitor thread over a socket of the test; the real udev
// monitor woken for its end.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hid_internal.h"
#include "vyra_hid.h"
#include "vyra_test_wait.h"

namespace {

using vyra::hid::KeyEvent;
using vyra::hid::Uevent;

constexpr uint16_t kVendor = 0x12D1;
constexpr uint16_t kProduct = 0x3B40;

std::mutex g_logLock;
std::vector<std::string> g_log;
void Sink(int, const char *tag, const char *text)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log.push_back(std::string(tag) + ": " + text);
}
bool Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    for (const std::string &line : g_log) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}
size_t LogCount(const std::string &needle)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    size_t n = 0;
    for (const std::string &line : g_log) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::mutex g_plugLock;
std::vector<int> g_plugs;
void OnPlug(int state)
{
    std::lock_guard<std::mutex> hold(g_plugLock);
    g_plugs.push_back(state);
}
std::vector<int> Plugs()
{
    std::lock_guard<std::mutex> hold(g_plugLock);
    return g_plugs;
}

struct Layer {
    Layer()
    {
        VyraHidSetLogSink(Sink);
        LinuxHIDEvent::SetEventCallback(OnPlug);
        LinuxHIDEvent::SetKeyIds(kVendor, kProduct);
        LinuxHIDEvent::SetEnable(true);
        std::lock_guard<std::mutex> a(g_logLock);
        g_log.clear();
        std::lock_guard<std::mutex> b(g_plugLock);
        g_plugs.clear();
    }
    ~Layer()
    {
        LinuxHIDEvent::ReleaseInstance();
        vyra::hid::SetEventSourceForTest(-1);
        vyra::hid::ResetInitOnceForTest();
        LinuxHIDEvent::SetEnable(false);
        LinuxHIDEvent::SetEventCallback(nullptr);
        VyraHidSetBackend(nullptr);
        VyraHidSetLogSink(nullptr);
    }
};

const char kKeyPath[] = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:12D1:3B40.0007/hidraw/hidraw3";

Uevent Event(const std::string &action, const std::string &subsystem, const std::string &path,
             const std::string &hidId = "")
{
    Uevent e{{"ACTION", action}, {"SUBSYSTEM", subsystem}, {"DEVPATH", path}};
    if (!hidId.empty()) {
        e["HID_ID"] = hidId;
    }
    return e;
}

TEST(HidEventMatch, RecordedEventsOfTheKeyAndOthers)
{
    const struct {
        const char *what;
        Uevent event;
        KeyEvent expected;
    } rows[] = {
        {"key interface 0 arrives", Event("add", "hidraw", kKeyPath), KeyEvent::Arrival},
        {"key interface 0 leaves", Event("remove", "hidraw", kKeyPath), KeyEvent::Removal},
        {"ids from HID_ID", Event("add", "hidraw", kKeyPath, "0003:000012D1:00003B40"), KeyEvent::Arrival},
        {"HID_ID of another device wins over the path",
         Event("add", "hidraw", kKeyPath, "0003:0000046D:0000C077"), KeyEvent::None},
        {"the key's interface 1",
         Event("add", "hidraw", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:12D1:3B40.0008/hidraw/hidraw4"),
         KeyEvent::None},
        {"interface 10 is not 0 (hub port 1-10)",
         Event("add", "hidraw", "/devices/pci0000:00/usb1/1-10/1-10:1.10/0003:12D1:3B40.0009/hidraw/hidraw5"),
         KeyEvent::None},
        {"behind a hub, interface 0",
         Event("add", "hidraw", "/devices/pci0000:00/usb3/3-1/3-1.4/3-1.4:1.0/0003:12D1:3B40.000A/hidraw/hidraw6"),
         KeyEvent::Arrival},
        {"another device",
         Event("add", "hidraw", "/devices/pci0000:00/usb1/1-3/1-3:1.0/0003:046D:C077.0002/hidraw/hidraw1"),
         KeyEvent::None},
        {"same ids, other product",
         Event("add", "hidraw", "/devices/pci0000:00/usb1/1-3/1-3:1.0/0003:12D1:3B41.0002/hidraw/hidraw1"),
         KeyEvent::None},
        {"the key's usb interface event", Event("add", "usb", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0"),
         KeyEvent::None},
        {"a change of the key", Event("change", "hidraw", kKeyPath), KeyEvent::None},
        {"a virtual HID device without USB interface",
         Event("add", "hidraw", "/devices/virtual/misc/uhid/0003:12D1:3B40.000B/hidraw/hidraw7"), KeyEvent::None},
        {"no path", Event("add", "hidraw", ""), KeyEvent::None},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(vyra::hid::MatchUevent(row.event, kVendor, kProduct), row.expected) << row.what;
    }
}

TEST(HidEventMatch, KernelDatagramsParse)
{
    const char datagram[] = "add@/devices/x/1-2:1.0/0003:12D1:3B40.0001/hidraw/hidraw0\0ACTION=add\0SUBSYSTEM=hidraw\0"
                            "DEVNAME=hidraw0\0SEQNUM=77";
    Uevent e;
    ASSERT_TRUE(vyra::hid::ParseUevent(datagram, sizeof(datagram) - 1, &e));
    EXPECT_EQ(e["ACTION"], "add");
    EXPECT_EQ(e["SUBSYSTEM"], "hidraw");
    EXPECT_EQ(e["DEVPATH"], "/devices/x/1-2:1.0/0003:12D1:3B40.0001/hidraw/hidraw0");
    EXPECT_EQ(e["SEQNUM"], "77");
    EXPECT_EQ(vyra::hid::MatchUevent(e, kVendor, kProduct), KeyEvent::Arrival);
    Uevent none;
    EXPECT_FALSE(vyra::hid::ParseUevent("SUBSYSTEM=hidraw", 16, &none));
}

TEST(HidEventMatch, EventsReachTheCallbackOnlyWhileEnabled)
{
    Layer layer;
    vyra::hid::HandleUevent(Event("add", "hidraw", kKeyPath));
    vyra::hid::HandleUevent(Event("remove", "hidraw", kKeyPath));
    vyra::hid::HandleUevent(Event("add", "usb", "/devices/pci0000:00/usb1/1-2"));
    EXPECT_EQ(Plugs(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(Logged("DeviceArrivalHandler: Hid device arrival [" + std::string(kKeyPath) + "]"));
    EXPECT_TRUE(Logged("Hid device remove ["));
    EXPECT_TRUE(Logged("Notify: Hid Event : plugin"));
    EXPECT_TRUE(Logged("Notify: Hid Event : plugout"));
    EXPECT_EQ(LogCount("DBT_DEVICEARRIVAL"), 2u);

    LinuxHIDEvent::SetEnable(false);
    vyra::hid::HandleUevent(Event("add", "hidraw", kKeyPath));
    EXPECT_EQ(Plugs().size(), 2u);

    LinuxHIDEvent::SetEnable(true);
    LinuxHIDEvent::SetEventCallback(nullptr);
    LinuxHIDEvent::Notify(1);
    EXPECT_TRUE(Logged("call back is null."));
}

TEST(HidEventMonitor, ThreadOverATestSocketAndInitOnce)
{
    Layer layer;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    vyra::hid::SetEventSourceForTest(sv[0]);
    LinuxHIDEvent *event = LinuxHIDEvent::GetInstance();
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(vyra::hid::MonitorRunningForTest());
    EXPECT_TRUE(Logged("GetInstance: event IN"));
    EXPECT_TRUE(Logged("Init: Init OUT"));
    EXPECT_EQ(LinuxHIDEvent::GetInstance(), event);

    const std::string add = std::string("add@") + kKeyPath + '\0' + "SUBSYSTEM=hidraw" + '\0';
    const std::string other =
        std::string("add@/devices/usb1/1-2/1-2:1.1/0003:12D1:3B40.0008/hidraw/hidraw4") + '\0' + "SUBSYSTEM=hidraw";
    const std::string remove = std::string("remove@") + kKeyPath + '\0' + "SUBSYSTEM=hidraw" + '\0';
    ASSERT_EQ(send(sv[1], add.data(), add.size(), 0), static_cast<ssize_t>(add.size()));
    ASSERT_EQ(send(sv[1], other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    ASSERT_EQ(send(sv[1], remove.data(), remove.size(), 0), static_cast<ssize_t>(remove.size()));
    EXPECT_TRUE(vyra::test::WaitFor([] { return Plugs().size() == 2; }, 30000));
    EXPECT_EQ(Plugs(), (std::vector<int>{1, 0}));

    // A second Init makes no second monitor.
    EXPECT_EQ(event->Init(), 1);
    EXPECT_TRUE(Logged("WindowsHIDEvent can only be inited once"));

    LinuxHIDEvent::ReleaseInstance();
    EXPECT_FALSE(vyra::hid::MonitorRunningForTest());
    EXPECT_TRUE(Logged("UnInit: UnInit OUT"));
    close(sv[0]);
    close(sv[1]);
}

TEST(HidEventMonitor, RealUdevMonitorEndsThroughItsWakeUp)
{
    Layer layer;
    LinuxHIDEvent *event = LinuxHIDEvent::GetInstance();
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(Logged("Registered for USB device notification..."));
    EXPECT_FALSE(Logged("RegisterDeviceNotification failed"));
    EXPECT_TRUE(vyra::hid::MonitorRunningForTest());
    // No device event comes here: the thread sits in its wait until UnInit wakes it.
    EXPECT_EQ(event->UnInit(), 0);
    EXPECT_FALSE(vyra::hid::MonitorRunningForTest());
    EXPECT_EQ(event->UnInit(), 1);
    EXPECT_TRUE(Logged("m_hwnd is null."));
    EXPECT_EQ(event->Init(), 1);
    EXPECT_TRUE(Logged("WindowsHIDEvent can only be inited once"));
}

// A simulated key behind the table: what each operation was asked.
struct FakeKey {
    std::atomic<int> inits{0};
    std::atomic<int> opens{0};
    std::vector<size_t> writes;
    uint16_t vendor = 0;
    uint16_t product = 0;
} g_fake;
int FakeInit()
{
    return ++g_fake.inits > 0 ? 0 : -1;
}
int FakeExit()
{
    return 0;
}
VyraHidDevice *FakeOpen(uint16_t vendor, uint16_t product, const wchar_t *)
{
    g_fake.opens++;
    g_fake.vendor = vendor;
    g_fake.product = product;
    return reinterpret_cast<VyraHidDevice *>(&g_fake);
}
void FakeClose(VyraHidDevice *) {}
int FakeRead(VyraHidDevice *, unsigned char *data, size_t length, int)
{
    std::memset(data, 0x5A, length);
    return static_cast<int>(length);
}
int FakeWrite(VyraHidDevice *, const unsigned char *, size_t length)
{
    g_fake.writes.push_back(length);
    return static_cast<int>(length);
}

TEST(HidBackend, HidapiFindsNoKeyAndAReplacedTableIsUsed)
{
    Layer layer;
    // The real hidraw back end: no such device on this machine.
    ASSERT_EQ(HidInit(), 0);
    EXPECT_EQ(HidOpen(kVendor, kProduct, nullptr), nullptr);
    EXPECT_EQ(HidReadTimeout(nullptr, nullptr, 0, 1), -1);
    EXPECT_EQ(HidWrite(nullptr, nullptr, 0), -1);
    EXPECT_EQ(HidExit(), 0);

    const VyraHidBackend fake = {FakeInit, FakeExit, FakeOpen, FakeClose, FakeRead, FakeWrite};
    VyraHidSetBackend(&fake);
    EXPECT_EQ(HidInit(), 0);
    VyraHidDevice *device = HidOpen(kVendor, kProduct, nullptr);
    EXPECT_EQ(device, reinterpret_cast<VyraHidDevice *>(&g_fake));
    EXPECT_EQ(g_fake.vendor, kVendor);
    EXPECT_EQ(g_fake.product, kProduct);
    unsigned char report[1024] = {};
    EXPECT_EQ(HidReadTimeout(device, report, sizeof(report), 1), 1024);
    EXPECT_EQ(report[1023], 0x5A);
    EXPECT_EQ(HidWrite(device, report, sizeof(report)), 1024);
    EXPECT_EQ(g_fake.writes, (std::vector<size_t>{1024}));
    HidClose(device);

    // A table with a missing operation gives hidapi back.
    VyraHidBackend partial = fake;
    partial.write = nullptr;
    VyraHidSetBackend(&partial);
    EXPECT_EQ(HidWrite(nullptr, report, sizeof(report)), -1);
}

} // namespace
