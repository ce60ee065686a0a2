// Device information read from fixture kernel trees (and, for the adapter list, the
// machine's real interfaces).
#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devm_test_util.h"
#include "vyra_test_bytes.h"

using namespace devmtest;

namespace {

// Builds small kernel trees in temporary directories, points the client at them with SetTreeRoots
// and compares what its device queries return. Helpers write SMBIOS structures, network
// interfaces, kill switches, PCI devices and processor topology; seams replace the PCI name list
// and the cpuid instruction. The roots have to be set before a query, and each tree has to live
// until the query is done. The real processor, system and adapter tests run on the machine itself
// and mostly check relations instead of fixed values.
class DeviceInfo : public DevmTest {};

// ---- Chassis ------------------------------------------------------------------------------------

// One structure: type, length, handle, formatted bytes, then its strings and the double NUL.
std::vector<uint8_t> Struct(uint8_t type, std::vector<uint8_t> formatted, const std::vector<std::string> &strings)
{
    // The length byte counts the 4 header bytes and the formatted part, not the strings: 0x11
    // formatted bytes give 0x15. The part may have at most 251 bytes to fit.
    std::vector<uint8_t> s = {type, static_cast<uint8_t>(4 + formatted.size()), 0x00, 0x01};
    vyra::test::Append(s, formatted);
    for (const auto &t : strings) {
        s.insert(s.end(), t.begin(), t.end());
        s.push_back(0);
    }
    // The string area ends with two NULs. With strings, the last one's own NUL is the first of
    // them; without strings it has to be added here.
    if (strings.empty()) {
        s.push_back(0);
    }
    s.push_back(0);
    return s;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> all;
    for (const auto &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A chassis structure whose byte 5 is the given chassis byte (length 0x15).
std::vector<uint8_t> Chassis(uint8_t chassisByte, size_t formattedLen = 0x11)
{
    // The formatted part begins at byte 4 of the structure, so f[1] is byte 5. A formattedLen of 4
    // gives a structure of length 8.
    std::vector<uint8_t> f(formattedLen, 0);
    f[0] = 1; // manufacturer string
    if (formattedLen > 1) {
        f[1] = chassisByte;
    }
    return Struct(3, f, {"Maker"});
}

TEST_F(DeviceInfo, SmbiosWalkFindsTheFirstLongEnoughChassisStructure)
{
    auto bios = Struct(0, std::vector<uint8_t>(0x14, 0), {"Vendor", "1.0", "01/01/2024"});
    auto system = Struct(1, std::vector<uint8_t>(0x17, 0), {"Board"});
    // The top bit of the chassis byte is dropped: 0x83 gives 3. A chassis structure of length 8 is
    // passed over while one of length 9 is accepted, even if its strings are cut off. Any other
    // structure needs its terminated strings, since the next one starts behind them. Type 127 ends
    // the walk, even if a chassis follows.
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        int32_t expect;
    } cases[] = {
        {"desktop with lock", Join({bios, system, Chassis(0x83)}), 3},
        {"notebook", Join({bios, Chassis(0x0A)}), 10},
        {"no chassis structure", Join({bios, system}), -1},
        {"chassis of length 8 skipped", Join({Chassis(0x03, 4), Chassis(0x1F)}), 0x1F},
        {"end-of-table before chassis", Join({bios, Struct(127, {}, {}), Chassis(0x03)}), -1},
        {"cut inside the header", {3, 0x15, 0}, -1},
        {"chassis before its unterminated strings", {3, 0x09, 0, 1, 0, 3, 0, 0, 0, 'M'}, 3},
        {"unterminated strings hide what follows", {0, 4, 0, 1, 'A', 'B', 3, 9, 0, 1, 0, 3, 0, 0, 0}, -1},
        {"length beyond data", {3, 0x40, 0, 1, 0, 3}, -1},
        {"empty", {}, -1},
    };
    for (const Case &c : cases) {
        // The data pointer of an empty vector may be null, so the length has to be checked before
        // anything is read.
        EXPECT_EQ(c.expect, devm::FindSmbiosChassisType(c.data.data(), c.data.size())) << c.what;
    }
}

TEST_F(DeviceInfo, ChassisClassTable)
{
    // Class 3 also takes the values outside the known range, such as 0, 36 and 127.
    struct {
        uint32_t type;
        int32_t cls;
    } table[] = {{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {14, 1}, {8, 0}, {9, 0}, {10, 0}, {13, 0},
                 {30, 0}, {31, 0}, {32, 0}, {12, 2}, {35, 2}, {11, 3}, {15, 3}, {29, 3}, {33, 3}, {34, 3},
                 {0, 3}, {1, 3}, {2, 3}, {36, 3}, {127, 3}};
    for (const auto &t : table) {
        EXPECT_EQ(t.cls, devm::ChassisClass(t.type)) << t.type;
    }
}

TEST_F(DeviceInfo, DesktopClassFromRawTablesOrTheDecodedValue)
{
    TempTree raw;
    // The two sources disagree on purpose: 3 here gives class 1, the decoded 10 would give class
    // 0.
    raw.WriteBytes("firmware/dmi/tables/DMI", Join({Struct(0, std::vector<uint8_t>(0x14, 0), {"V"}), Chassis(0x83)}));
    raw.Write("class/dmi/id/chassis_type", "10\n"); // the raw tables win
    TempTree decoded;
    decoded.Write("class/dmi/id/chassis_type", "35\n");
    TempTree none;
    TempTree noChassis;
    // Raw tables without a chassis structure, and no decoded value either. Like the empty tree
    // this gives class 3 with a result of 0, not an error.
    noChassis.WriteBytes("firmware/dmi/tables/DMI", Struct(0, std::vector<uint8_t>(0x14, 0), {"V"}));
    struct Case {
        const TempTree *tree;
        int32_t cls;
        const char *log;
    } cases[] = {
        {&raw, 1, "chassisType is 3"},
        {&decoded, 2, "chassisType is 35"},
        {&none, 3, "size is 0"},
        {&noChassis, 3, nullptr},
    };
    for (const Case &c : cases) {
        StartLogCapture();
        SetTreeRoots(c.tree->Root().c_str(), nullptr);
        // Outside the classes 0 to 3, so a result that was not written would show.
        int32_t cls = -7;
        EXPECT_EQ(0, VyraDevmIsDesktopDevice(&cls));
        EXPECT_EQ(c.cls, cls) << c.tree->Root();
        if (c.log != nullptr) {
            EXPECT_EQ(1, LogCount(c.log)) << c.log;
        }
    }
    EXPECT_EQ(-1, VyraDevmIsDesktopDevice(nullptr));
}

// ---- Wi-Fi ------------------------------------------------------------------------------------------

void WifiInterface(const TempTree &t, const std::string &name)
{
    // The same number as a wired interface has. What sets Wi-Fi apart is the DEVTYPE line and the
    // wireless directory.
    t.Write("class/net/" + name + "/type", "1\n");
    t.Write("class/net/" + name + "/uevent", "DEVTYPE=wlan\nINTERFACE=" + name + "\n");
    t.MakeDir("class/net/" + name + "/wireless");
}

void Rfkill(const TempTree &t, const std::string &name, const char *type, int soft, int hard)
{
    // A switch lets the radio work when both soft and hard are 0.
    t.Write("class/rfkill/" + name + "/type", std::string(type) + "\n");
    t.Write("class/rfkill/" + name + "/soft", std::to_string(soft) + "\n");
    t.Write("class/rfkill/" + name + "/hard", std::to_string(hard) + "\n");
}

TEST_F(DeviceInfo, WifiSupportAndRadioStateFromInterfacesAndKillSwitches)
{
    // The radio counts as open when there is a Wi-Fi interface and at least one switch of type
    // wlan is free of both blocks. In "wired only" the switch is free, but without a Wi-Fi
    // interface both answers are 0.
    struct Case {
        const char *what;
        std::function<void(const TempTree &)> build;
        int result;
        uint8_t supported;
        uint8_t opened;
    } cases[] = {
        {"radio on", [](const TempTree &t) { WifiInterface(t, "wlan0"); Rfkill(t, "rfkill0", "wlan", 0, 0); }, 0, 1, 1},
        {"soft blocked", [](const TempTree &t) { WifiInterface(t, "wlan0"); Rfkill(t, "rfkill0", "wlan", 1, 0); }, 0, 1, 0},
        {"hard blocked", [](const TempTree &t) { WifiInterface(t, "wlan0"); Rfkill(t, "rfkill0", "wlan", 0, 1); }, 0, 1, 0},
        {"second switch on",
         [](const TempTree &t) {
             WifiInterface(t, "wlan0");
             Rfkill(t, "rfkill0", "bluetooth", 0, 0);
             // The blocked first wlan switch must not end the search, as the second one is free.
             Rfkill(t, "rfkill1", "wlan", 1, 0);
             Rfkill(t, "rfkill2", "wlan", 0, 0);
         },
         0, 1, 1},
        {"only a bluetooth switch on",
         [](const TempTree &t) { WifiInterface(t, "wlan0"); Rfkill(t, "rfkill0", "bluetooth", 0, 0);
                                 // The free bluetooth switch must not count for Wi-Fi.
                                 Rfkill(t, "rfkill1", "wlan", 1, 1); }, 0, 1, 0},
        {"wired only",
         [](const TempTree &t) { t.Write("class/net/eth0/type", "1\n"); Rfkill(t, "rfkill0", "wlan", 0, 0); }, 0, 0, 0},
        {"no interface list", [](const TempTree &) {}, -1, 0xEE, 0xEE},
    };
    for (const Case &c : cases) {
        TempTree t;
        c.build(t);
        SetTreeRoots(t.Root().c_str(), nullptr);
        // Without an interface list the calls fail and must leave this value as it is, which the
        // last row expects.
        uint8_t supported = 0xEE;
        uint8_t opened = 0xEE;
        EXPECT_EQ(c.result, VyraDevmIsSupportWlanSta(&supported)) << c.what;
        EXPECT_EQ(c.result, VyraDevmIsWlanStaOpened(&opened)) << c.what;
        EXPECT_EQ(c.supported, supported) << c.what;
        EXPECT_EQ(c.opened, opened) << c.what;
    }
    EXPECT_EQ(-1, VyraDevmIsSupportWlanSta(nullptr));
    EXPECT_EQ(-1, VyraDevmIsWlanStaOpened(nullptr));
}

TEST_F(DeviceInfo, InterfaceTypesFromSysfs)
{
    TempTree t;
    t.Write("class/net/eth0/type", "1\n");
    WifiInterface(t, "wlp2s0");
    t.Write("class/net/bnep0/type", "1\n");
    t.Write("class/net/bnep0/uevent", "DEVTYPE=bluetooth\n");
    t.Write("class/net/ppp0/type", "512\n");
    t.Write("class/net/lo/type", "772\n");
    t.Write("class/net/tun0/type", "65534\n");
    t.Write("class/net/odd0/type", "9999\n");
    SetTreeRoots(t.Root().c_str(), nullptr);
    // Each name goes through two steps: wlp2s0 has kernel type 1 but is a wlan device, so it
    // becomes 71 and then code 1. An unknown kernel type gives 53 and a missing interface 133;
    // both end as code 6.
    struct {
        const char *name;
        uint32_t ifType;
        int32_t code;
    } table[] = {{"eth0", 6, 3},   {"wlp2s0", 71, 1}, {"bnep0", 132, 2}, {"ppp0", 23, 5},
                 {"lo", 24, 6},    {"tun0", 131, 6},  {"odd0", 53, 6},   {"missing0", 133, 6}};
    for (const auto &e : table) {
        EXPECT_EQ(e.ifType, devm::InterfaceTypeByName(e.name)) << e.name;
        EXPECT_EQ(e.code, ConvertWinNetType(devm::InterfaceTypeByName(e.name))) << e.name;
    }
}

// ---- Graphics and NPU ----------------------------------------------------------------------------------

void PciDevice(const TempTree &t, const std::string &slot, const char *cls, const char *vendor, const char *device)
{
    t.Write("bus/pci/devices/" + slot + "/class", std::string(cls) + "\n");
    t.Write("bus/pci/devices/" + slot + "/vendor", std::string(vendor) + "\n");
    t.Write("bus/pci/devices/" + slot + "/device", std::string(device) + "\n");
}

TEST_F(DeviceInfo, GraphicsAdaptersAreNamedDedupedAndTheBasicAdapterSkipped)
{
    TempTree t;
    // Vendors start at the line's beginning, devices after one tab and subsystems after two. The
    // subsystem line must not be taken for a device.
    t.Write("pci.ids", "# list\n8086  Intel Corporation\n\t46a6  Alder Lake-P GT2\n\t\t1234 5678  sub\n"
                       "10de  NVIDIA Corporation\n\t2520  GA106M\n1414  Microsoft Corporation\n"
                       "\t008e  Microsoft Basic Render Driver\n");
    // Display controllers have a class starting with 0x03; both 0x030000 and 0x030200 are
    // accepted.
    PciDevice(t, "0000:00:02.0", "0x030000", "0x8086", "0x46a6");
    PciDevice(t, "0000:01:00.0", "0x030200", "0x10de", "0x2520");
    PciDevice(t, "0000:02:00.0", "0x030200", "0x10de", "0x2520"); // a second identical card
    PciDevice(t, "0000:03:00.0", "0x030000", "0x1414", "0x008e");
    PciDevice(t, "0000:00:1f.6", "0x020000", "0x8086", "0x15fa"); // a network controller
    PciDevice(t, "0000:04:00.0", "0x030000", "0x1af4", "0x1050"); // unnamed in the list
    SetTreeRoots(t.Root().c_str(), nullptr);
    DevmSeamSetPciIdsPath((t.Root() + "/pci.ids").c_str());
    char names[DEVM_GPU_MAX_NUM][DEVM_GPU_NAME_LEN];
    std::memset(names, 0, sizeof(names));
    // The count starts at 99 to show that it is set anew and not added to.
    DevmGpuList list{names, 99};
    ASSERT_EQ(0, VyraDevmGetGpuInfo(&list));
    // Six devices, less the identical card, the basic adapter and the network controller. The
    // order is that of the slots.
    ASSERT_EQ(3u, list.count);
    EXPECT_STREQ("Intel Corporation Alder Lake-P GT2", names[0]);
    EXPECT_STREQ("NVIDIA Corporation GA106M", names[1]);
    EXPECT_STREQ("PCI 1af4:1050", names[2]);
    EXPECT_EQ(1, LogCount("Device gpu info Intel Corporation Alder Lake-P GT2"));
}

TEST_F(DeviceInfo, EleventhDistinctAdapterBreaksOffWithTenNames)
{
    TempTree t;
    for (int i = 0; i < 11; ++i) {
        char slot[32];
        char dev[16];
        std::snprintf(slot, sizeof(slot), "0000:%02x:00.0", i);
        // The device ids differ, 0x0100 to 0x010a, because equal adapters would be merged and the
        // limit of ten not reached.
        std::snprintf(dev, sizeof(dev), "0x%04x", 0x100 + i);
        PciDevice(t, slot, "0x030000", "0x1234", dev);
    }
    SetTreeRoots(t.Root().c_str(), nullptr);
    // Without the name list an adapter is named by its ids, so the tenth, with i = 9, is "PCI
    // 1234:0109".
    DevmSeamSetPciIdsPath((t.Root() + "/absent.ids").c_str());
    char names[DEVM_GPU_MAX_NUM][DEVM_GPU_NAME_LEN];
    DevmGpuList list{names, 0};
    // The result is 1, yet the ten names already stored stay valid.
    EXPECT_EQ(1, VyraDevmGetGpuInfo(&list));
    EXPECT_EQ(10u, list.count);
    EXPECT_STREQ("PCI 1234:0109", names[9]);
    EXPECT_EQ(-1, VyraDevmGetGpuInfo(nullptr));
    TempTree empty;
    SetTreeRoots(empty.Root().c_str(), nullptr);
    EXPECT_EQ(1, VyraDevmGetGpuInfo(&list)); // no PCI bus to enumerate
}

TEST_F(DeviceInfo, NpuFromTheAcceleratorClass)
{
    TempTree t;
    t.Write("pci.ids", "8086  Intel Corporation\n\t7d1d  Meteor Lake NPU\n");
    t.Write("class/accel/accel0/device/vendor", "0x8086\n");
    t.Write("class/accel/accel0/device/device", "0x7d1d\n");
    SetTreeRoots(t.Root().c_str(), nullptr);
    DevmSeamSetPciIdsPath((t.Root() + "/pci.ids").c_str());
    char npu[DEVM_NPU_NAME_LEN] = "old";
    EXPECT_EQ(0, VyraDevmGetNPUInfo(npu));
    EXPECT_STREQ("Intel Corporation Meteor Lake NPU", npu);
    TempTree none;
    SetTreeRoots(none.Root().c_str(), nullptr);
    // Without an NPU the call succeeds and does not touch the buffer, so a caller has to give it a
    // defined content first.
    char untouched[DEVM_NPU_NAME_LEN] = "old";
    EXPECT_EQ(0, VyraDevmGetNPUInfo(untouched));
    EXPECT_STREQ("old", untouched);
    EXPECT_EQ(1, LogCount("The device do not have NPU"));
    EXPECT_EQ(-1, VyraDevmGetNPUInfo(nullptr));
}

// ---- Processor ---------------------------------------------------------------------------------------------

bool NoBrandLeaves(uint32_t leaf, uint32_t regs[4])
{
    // The highest extended leaf reported lies below 0x80000002, where the brand text starts, so
    // the name falls back to "Unknown CPU".
    regs[0] = leaf == 0x80000000u ? 0x80000001u : 0;
    regs[1] = regs[2] = regs[3] = 0;
    return true;
}

bool FakeBrand(uint32_t leaf, uint32_t regs[4])
{
    static const char brand[49] = "Test Processor 9000 @ 3.00GHz                   ";
    if (leaf == 0x80000000u) {
        regs[0] = 0x80000008u;
        return true;
    }
    if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
        // The brand's 48 characters come from three leaves with 16 bytes each, four registers at a
        // time. Leaf 0x80000003 copies from offset 16.
        std::memcpy(regs, brand + (leaf - 0x80000002u) * 16u, 16);
        return true;
    }
    return false;
}

void CpuTopology(const TempTree &t, int cpu, int package, int core)
{
    std::string base = "devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    t.Write(base + "core_id", std::to_string(core) + "\n");
    t.Write(base + "physical_package_id", std::to_string(package) + "\n");
}

TEST_F(DeviceInfo, ProcessorCountsBrandAndFrequency)
{
    TempTree t;
    // Two packages of two cores with two threads each.
    int cpu = 0;
    // The core loop is the inner one, so the threads of a core are not neighbours: cpu0 and cpu2
    // share core 0 of package 0. Core ids repeat in the second package, so cores have to be told
    // apart by package and core id: 8 processors, 4 cores.
    for (int pkg = 0; pkg < 2; ++pkg) {
        for (int thread = 0; thread < 2; ++thread) {
            for (int core = 0; core < 2; ++core) {
                CpuTopology(t, cpu++, pkg, core);
            }
        }
    }
    // A directory whose name also starts with "cpu" but is no processor; the count must stay at 8.
    t.MakeDir("devices/system/cpu/cpufreq");
    // The value is in kHz and is passed on unchanged.
    t.Write("devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2400000\n");
    SetTreeRoots(t.Root().c_str(), t.Root().c_str());
    DevmSeamSetCpuid(FakeBrand);
    DevmCpuInfo info;
    // The pattern shows that the fields checked below are written, reserved included.
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(0, VyraDevmGetCPUInfo(&info));
    // The trailing blanks of the brand text are kept.
    EXPECT_STREQ("Test Processor 9000 @ 3.00GHz                   ", info.name);
    EXPECT_EQ(8u, info.logicalProcessors);
    EXPECT_EQ(4u, info.physicalCores);
    EXPECT_EQ(2400000u, info.frequency);
    EXPECT_EQ(0u, info.reserved);

    // Without a frequency driver the processor list gives the clock.
    TempTree noFreq;
    CpuTopology(noFreq, 0, 0, 0);
    // The MHz value loses its fraction before it is turned into kHz: 2096.016 becomes 2096000, not
    // 2096016.
    noFreq.Write("cpuinfo", "processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 2096.016\n");
    SetTreeRoots(noFreq.Root().c_str(), noFreq.Root().c_str());
    DevmSeamSetCpuid(NoBrandLeaves);
    ASSERT_EQ(0, VyraDevmGetCPUInfo(&info));
    EXPECT_STREQ("Unknown CPU", info.name);
    EXPECT_EQ(1u, info.logicalProcessors);
    EXPECT_EQ(1u, info.physicalCores);
    EXPECT_EQ(2096000u, info.frequency);

    TempTree nothing;
    SetTreeRoots(nothing.Root().c_str(), nothing.Root().c_str());
    // With no source for the clock the call still succeeds and reports 0.
    ASSERT_EQ(0, VyraDevmGetCPUInfo(&info));
    EXPECT_EQ(0u, info.frequency);
    EXPECT_EQ(-1, VyraDevmGetCPUInfo(nullptr));
    EXPECT_EQ(-1, GetCpumodel(nullptr));
}

TEST_F(DeviceInfo, RealProcessorHasABrandAndCores)
{
    DevmCpuInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, VyraDevmGetCPUInfo(&info));
    EXPECT_NE('\0', info.name[0]);
    // The values depend on the machine, so only their relation can be checked: threads may share a
    // core, so there are at least as many processors as cores.
    EXPECT_GE(info.logicalProcessors, info.physicalCores);
    EXPECT_GE(info.physicalCores, 1u);
}

// ---- System --------------------------------------------------------------------------------------------------

TEST_F(DeviceInfo, SystemReportsLinuxWithTheKernelVersion)
{
    DevmSystemInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, VyraDevmGetSystemInfo(&info));
    EXPECT_STREQ("Linux", info.osName);
    struct utsname u;
    ASSERT_EQ(0, uname(&u));
    // c stays 0 if the release has just two numbers, so "6.5-generic" is expected as "6.5.0".
    long a = 0, b = 0, c = 0;
    ASSERT_GE(std::sscanf(u.release, "%ld.%ld.%ld", &a, &b, &c), 2);
    char expect[64];
    std::snprintf(expect, sizeof(expect), "%ld.%ld.%ld", a, b, c);
    EXPECT_STREQ(expect, info.systemOsVersion);
    // "x86_64" and "aarch64" contain 64; "armv7l" does not and counts as 32.
    EXPECT_EQ(std::strstr(u.machine, "64") != nullptr ? 64 : 32, info.bitType);
    uint8_t bits = 0;
    GetSystemBitType(&bits);
    EXPECT_EQ(info.bits, bits);
    EXPECT_EQ(-1, VyraDevmGetSystemInfo(nullptr));
}

// ---- Adapters (the machine's own) -----------------------------------------------------------------------------

TEST_F(DeviceInfo, LoopbackIsCountedWithAnEmptyEntry)
{
    DevmAdapterList list;
    VyraOmDevmNetworkAdapterInfo mine;
    // entries must not be null on the way in, although the call replaces it with the client's own
    // table, as the pointer check below shows.
    list.entries = &mine;
    list.count = 0;
    ASSERT_EQ(0, VyraDevmGetNetworkAdapterInfo(&list));
    ASSERT_NE(&mine, list.entries);
    ASSERT_GE(list.count, 1u);
    ASSERT_LE(list.count, DEVM_ADAPTER_TABLE_LEN);
    bool sawEmpty = false;
    for (uint32_t i = 0; i < list.count; ++i) {
        const auto &e = list.entries[i];
        EXPECT_STRNE("lo", e.name);
        if (e.name[0] == '\0') {
            sawEmpty = true;
            EXPECT_EQ(0, e.type);
            EXPECT_STREQ("", e.ipv4);
        }
    }
    // The loopback takes a place in the count but leaves its entry blank, so a reader of the list
    // has to skip entries without a name.
    EXPECT_TRUE(sawEmpty);
    list.entries = nullptr;
    EXPECT_EQ(1, VyraDevmGetNetworkAdapterInfo(&list));
    EXPECT_EQ(1, VyraDevmGetNetworkAdapterInfo(nullptr));
    EXPECT_EQ(2, LogCount("VyraDevmGetNetworkAdapterInfo input is null"));
}

TEST_F(DeviceInfo, AnotherThreadsCallsNeverChangeTheTableACallerReads)
{
    DevmAdapterList mine{nullptr, 0};
    VyraOmDevmNetworkAdapterInfo dummy;
    mine.entries = &dummy;
    ASSERT_EQ(0, VyraDevmGetNetworkAdapterInfo(&mine));
    ASSERT_GE(mine.count, 1u);
    // A copy of the table, to tell later whether the memory behind mine.entries has changed.
    std::vector<VyraOmDevmNetworkAdapterInfo> snapshot(mine.entries, mine.entries + mine.count);

    // Another thread asks again and again while this one reads what it was given.
    std::atomic<bool> stop{false};
    std::atomic<int> otherCalls{0};
    // Not atomic: the other thread writes it and this one reads it only after the join.
    VyraOmDevmNetworkAdapterInfo *otherTable = nullptr;
    std::thread other([&] {
        VyraOmDevmNetworkAdapterInfo otherDummy;
        // Goes on until this thread asks it to stop, and in any case for 20 calls.
        while (!stop.load() || otherCalls.load() < 20) {
            // Set up anew for each call, because the call replaces the entries pointer.
            DevmAdapterList l{&otherDummy, 0};
            if (VyraDevmGetNetworkAdapterInfo(&l) == 0) {
                otherTable = l.entries;
            }
            // Counted even if the call failed, so the loops that wait for 20 calls come to an end.
            otherCalls.fetch_add(1);
        }
    });
    int torn = 0;
    while (otherCalls.load() < 20) {
        torn += std::memcmp(snapshot.data(), mine.entries, snapshot.size() * sizeof(snapshot[0])) != 0 ? 1 : 0;
    }
    stop = true;
    other.join();
    // Each thread was given a table of its own.
    EXPECT_NE(otherTable, mine.entries);
    EXPECT_EQ(0, torn);
    // Compared once more after the join, as the loop above may not have run at all if the other
    // thread was quick.
    EXPECT_EQ(0, std::memcmp(snapshot.data(), mine.entries, snapshot.size() * sizeof(snapshot[0])));
}

} // namespace
