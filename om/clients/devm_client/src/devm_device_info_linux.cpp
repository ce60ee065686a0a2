/*
 * Device information read straight from the kernel: network adapters with their addresses
 * (through the platform's IP helper), the processor, the graphics adapters, an NPU, the system
 * version and bitness, the Wi-Fi station state and the chassis class. Every kernel tree is
 * read under a root that the tests can point at a fixture.
 */
#include <arpa/inet.h>
#include <cpuid.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boundsafe.h"
#include "devm_client_internal.h"

namespace {

// Answers device queries by reading small kernel files and a few system calls, and by turning
// their text into fixed-size result structures. The queries build their paths with SysPath and
// ProcPath, read them through ListDir, ReadTextFile and ReadNumber, and copy the results out with
// bounded copies. The roots and the PCI list path are shared under one lock, and the CPUID
// function sits in an atomic pointer. Adapter results live in a table owned by the calling thread,
// while the other queries fill memory that the caller provides.
std::mutex g_rootLock;
// Stored without a trailing slash, since SysPath and ProcPath add the separator themselves.
std::string g_sysRoot = "/sys";
std::string g_procRoot = "/proc";
std::string g_pciIds; /* empty: the system's list */

// Reads one CPUID leaf after checking that the processor offers it, because an unsupported leaf
// may return data that belongs to another one.
bool RealCpuid(uint32_t leaf, uint32_t regs[4])
{
    // The top bit selects the range: leaf 0x80000002 asks for the highest extended leaf, leaf 1
    // for the highest basic one. A result of 0 means that the range is not supported.
    uint32_t maxLeaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (maxLeaf == 0u || leaf > maxLeaf) {
        return false;
    }
    __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
    return true;
}

// Starts with the real instruction and goes back to it when the seam is given null, so callers can
// use the pointer without a null test.
std::atomic<DevmCpuidFunc> g_cpuid{RealCpuid};

/* The library's adapter table handed to callers, one per calling thread: the next call of the
 * same thread overwrites it, and no other thread's call can change it while it is read. */
thread_local VyraOmDevmNetworkAdapterInfo t_adapterTable[DEVM_ADAPTER_TABLE_LEN];

// Matched as substrings and with case, so "TAP" is found in a description but "tap" is not.
const char *const kVirtualWords[] = {"Virtual", "Hyper-V", "VMware",   "TAP",       "vEthernet",
                                     "Loopback", "Bluetooth", "VPN", "VirtualBox"};

// Returns the entries without "." and "..", sorted because readdir promises no order; repeated
// calls then give devices in the same sequence. An unreadable and an empty directory both give an
// empty list, and ok tells them apart.
std::vector<std::string> ListDir(const std::string &path, bool *ok = nullptr)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (ok != nullptr) {
        *ok = dir != nullptr;
    }
    if (dir == nullptr) {
        return names;
    }
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a leading number and ignores text after it. In base 16 a "0x" prefix is accepted, so
// "0x030000" gives 0x30000. The value may already be overwritten when the result is false, so
// callers must not rely on an earlier content.
bool ReadNumber(const std::string &path, unsigned long &value, int base = 10)
{
    std::string text;
    if (!devm::ReadTextFile(path, text) || text.empty()) {
        return false;
    }
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it, so an old error would otherwise make a
    // good number look bad. An unmoved end pointer means that there were no digits.
    errno = 0;
    value = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && end != text.c_str();
}

/* Finds "name" for a PCI vendor and device in a pci.ids list. */
bool LookupPciName(unsigned long vendor, unsigned long device, std::string &name)
{
    std::string path;
    {
        // The path is copied under the lock, so the file can be searched without holding it.
        std::lock_guard<std::mutex> guard(g_rootLock);
        path = g_pciIds;
    }
    const char *candidates[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
    std::ifstream in;
    if (!path.empty()) {
        in.open(path);
    } else {
        // The first list that opens is used; the second is not consulted when the first lacks the
        // device.
        for (const char *c : candidates) {
            in.open(c);
            if (in.is_open()) {
                break;
            }
            // A failed open leaves the stream in its fail state, which is reset before the next
            // path is tried.
            in.clear();
        }
    }
    if (!in.is_open()) {
        return false;
    }
    // Ids are compared as text, padded to four lower-case digits: device 0x1f becomes "001f".
    char vtext[8];
    char dtext[8];
    (void)snprintf(vtext, sizeof(vtext), "%04lx", vendor);
    (void)snprintf(dtext, sizeof(dtext), "%04lx", device);
    std::string line;
    std::string vendorName;
    bool inVendor = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] != '\t') {
            // The devices of a vendor follow its line directly, so the next line without a tab
            // ends the search.
            if (inVendor) {
                break;
            }
            // A vendor line is four digits, two spaces and the name, so the name starts at
            // position 6. The size test ensures that there is a name.
            if (line.compare(0, 4, vtext) == 0 && line.size() > 6) {
                inVendor = true;
                vendorName = line.substr(6);
            }
            continue;
        }
        // A device line has one leading tab, which moves its name to position 7. Lines with two
        // tabs describe subsystems and are passed over.
        if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, dtext) == 0) {
            name = vendorName + " " + line.substr(7);
            return true;
        }
    }
    // The vendor was found but not the device, so the name is made of both, such as "Acme device
    // 001f". This also covers a vendor that is the last one in the list.
    if (inVendor) {
        name = vendorName + " device " + dtext;
        return true;
    }
    return false;
}

/* "%s.xxx.xxx%s": the text before the first dot (at most 15 characters) and the text from the
 * last dot on; empty without a dot. */
std::string MaskForAdapterLog(const char *addr)
{
    const char *first = std::strchr(addr, '.');
    if (first == nullptr) {
        return "";
    }
    const char *last = std::strrchr(addr, '.');
    size_t headLen = std::min<size_t>(static_cast<size_t>(first - addr), 15u);
    return std::string(addr, headLen) + ".xxx.xxx" + last;
}

bool DescriptionIsVirtual(const char *desc)
{
    for (const char *w : kVirtualWords) {
        if (std::strstr(desc, w) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Roots and files ------------------------------------------------------------------------------

namespace devm {

std::string SysPath(const std::string &relative)
{
    // The path is built under the lock and returned by value, so a later change of the root does
    // not affect a path already handed out.
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_sysRoot + "/" + relative;
}

std::string ProcPath(const std::string &relative)
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_procRoot + "/" + relative;
}

// An empty file returns true with empty text, so callers that need content have to test for it.
// Only line ends are removed; trailing spaces stay.
bool ReadTextFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return true;
}

int32_t FindSmbiosChassisType(const uint8_t *data, size_t len)
{
    size_t p = 0;
    // A structure starts with a four-byte header, with the type in byte 0 and the total formatted
    // length in byte 1; fewer than four bytes left cannot hold another one.
    while (p + 4u <= len) {
        uint8_t type = data[p];
        uint8_t length = data[p + 1u];
        // A length below 4 would not even cover the header, and one that reaches past the buffer
        // means the table is cut short. Both end the walk before any further byte is read.
        if (length < 4u || p + length > len) {
            return -1;
        }
        // With a length of at least 9, byte 5 lies inside the structure and the buffer. The top
        // bit is a separate flag: 0x8A gives 0x0A, which is type 10.
        if (type == 3u && length >= 9u) {
            return data[p + 5u] & 0x7F;
        }
        // Type 127 marks the end of the table, so bytes after it are not read as structures.
        if (type == 127u) {
            return -1;
        }
        // The strings follow the formatted part and end with two NUL bytes.
        size_t s = p + length;
        // Looks for two NUL bytes in a row. A structure without strings has them right after the
        // formatted part, so the search stops at once and the next structure begins two bytes on.
        while (s + 1u < len && !(data[s] == 0u && data[s + 1u] == 0u)) {
            ++s;
        }
        // The data ended before the closing pair, so the start of a next structure is not known.
        if (s + 1u >= len) {
            return -1;
        }
        p = s + 2u;
    }
    return -1;
}

int32_t ChassisClass(uint32_t chassisType)
{
    // The cases are SMBIOS chassis type numbers without the flag bit, which callers mask off
    // first. Numbers not listed fall into the class for other devices.
    switch (chassisType) {
        case 3: case 4: case 5: case 6: case 7: case 14:
            return DEVM_CHASSIS_CLASS_DESKTOP;
        case 8: case 9: case 10: case 13: case 30: case 31: case 32:
            return DEVM_CHASSIS_CLASS_LAPTOP;
        case 12: case 35:
            return DEVM_CHASSIS_CLASS_SERVER;
        default:
            return DEVM_CHASSIS_CLASS_OTHER;
    }
}

} // namespace devm

// ---- Network adapters -------------------------------------------------------------------------------

extern "C" int VyraDevmGetNetworkAdapterInfo(DevmAdapterList *list)
{
    DEVM_LOG(DEVM_LOG_INFO, "in VyraDevmGetNetworkAdapterInfo");
    // The entries pointer is only tested, not written through; on success it is replaced by this
    // thread's table. Callers must not free the result and have to copy what they want to keep
    // beyond their next call.
    if (list == nullptr || list->entries == nullptr) {
        DEVM_LOG(DEVM_LOG_ERROR, "VyraDevmGetNetworkAdapterInfo input is null");
        return 1;
    }
    devm::AdapterList adapters;
    devm::AdapterReadStep step;
    // The step is looked at only after a failure. The result is 1 for null input and -1 when the
    // adapters cannot be read, and the caller's list is unchanged in both cases.
    uint32_t err = devm::ReadAdapterList(GAA_FLAG_INCLUDE_PREFIX, adapters, step);
    if (err != NO_ERROR) {
        if (step == devm::AdapterReadStep::SIZE) {
            DEVM_LOG(DEVM_LOG_ERROR, "GetAdaptersAddresses failed, error: %d", static_cast<int>(err));
        } else if (step == devm::AdapterReadStep::ALLOC) {
            DEVM_LOG(DEVM_LOG_ERROR, "malloc failed, error");
        }
        DEVM_LOG(DEVM_LOG_ERROR, "GetAdapterAddresses failed");
        return -1;
    }
    VyraOmDevmNetworkAdapterInfo *table = t_adapterTable;
    uint32_t count = 0;
    // Adapters beyond the length of the table are left out without an error.
    for (const IP_ADAPTER_ADDRESSES *a = adapters.get(); a != nullptr && count < DEVM_ADAPTER_TABLE_LEN;
         a = a->next, ++count) {
        VyraOmDevmNetworkAdapterInfo &e = table[count];
        (void)memset_s(&e, sizeof(e), 0, sizeof(e));
        uint32_t ifType = a->ifType;
        // The loop's step still runs on this path, so a loopback adapter keeps an all-zero entry
        // that is included in the count.
        if (ifType == DEVM_IF_TYPE_LOOPBACK) {
            continue;
        }
        // Descriptions here rarely say "Virtual": an adapter without a device behind it (a
        // bridge, a veth pair, a tun device) counts as virtual too.
        MIB_IF_ROW2 entry;
        (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
        entry.ifIndex = a->ifIndex;
        // An adapter whose entry cannot be read counts as having no hardware and is therefore
        // treated as virtual.
        bool hardware = GetIfEntry2(&entry) == NO_ERROR && entry.hardwareInterface != 0u;
        bool isVirtual = ifType == DEVM_IF_TYPE_TUNNEL || ifType == DEVM_IF_TYPE_PROP_VIRTUAL ||
                         DescriptionIsVirtual(a->description) || !hardware;
        (void)strncpy_s(e.name, sizeof(e.name), a->description, sizeof(e.name) - 1u);
        if (ifType == DEVM_IF_TYPE_ETHERNET) {
            e.type = VYRA_OM_DEVM_NET_TYPE_ETHERNET;
        } else if (ifType == DEVM_IF_TYPE_IEEE80211) {
            e.type = VYRA_OM_DEVM_NET_TYPE_WLAN;
        } else if (std::strstr(e.name, "Bluetooth") != nullptr) {
            e.type = VYRA_OM_DEVM_NET_TYPE_BLUETOOTH;
        } else {
            e.type = VYRA_OM_DEVM_NET_TYPE_OTHER;
        }
        // Up means exactly the platform's up status; any other status is reported as 0.
        e.isUp = a->operStatus == IF_OPER_STATUS_UP ? 1u : 0u;
        // Virtual adapters keep their name, type and state but get no addresses, so both address
        // fields stay empty.
        if (!isVirtual) {
            bool haveV6 = false;
            for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->firstUnicastAddress; u != nullptr; u = u->next) {
                char text[INET6_ADDRSTRLEN] = {0};
                if (u->family != AF_INET && u->family != AF_INET6) {
                    continue;
                }
                if (inet_ntop(u->family, u->addr, text, sizeof(text)) == nullptr) {
                    continue;
                }
                // Addresses starting with 169.254. are link-local and are skipped. Each further
                // IPv4 address overwrites the one before, so the last usable one is reported.
                if (u->family == AF_INET && std::strncmp(text, "169.254.", 8) != 0) {
                    (void)strcpy_s(e.ipv4, sizeof(e.ipv4), text);
                } else if (u->family == AF_INET6 && !haveV6 && std::strncmp(text, "fe80:", 5) != 0) {
                    // For IPv6 the first address that does not start with fe80: is kept. The flag
                    // is set only when the copy succeeded, so a failed copy lets a later address
                    // try.
                    haveV6 = strcpy_s(e.ipv6, sizeof(e.ipv6), text) == EOK;
                }
            }
            // A hardware adapter without such an address gets the fixed text fe80::, which lets
            // callers tell it from a virtual adapter, whose field is empty.
            if (!haveV6) {
                (void)strcpy_s(e.ipv6, sizeof(e.ipv6), "fe80::");
            }
        }
        // The address is masked before it is logged. Adapters skipped as loopback do not reach
        // this line.
        DEVM_LOG(DEVM_LOG_INFO, "ipv4Addr %s ,adapterName %s", MaskForAdapterLog(e.ipv4).c_str(), e.name);
    }
    list->entries = table;
    list->count = count;
    return 0;
}

// ---- Processor ----------------------------------------------------------------------------------------

extern "C" int GetCpumodel(char *name)
{
    if (name == nullptr) {
        return -1;
    }
    DevmCpuidFunc cpuid = g_cpuid.load();
    uint32_t regs[4] = {0, 0, 0, 0};
    // Leaf 0x80000000 returns the highest extended leaf in eax. The brand text needs leaves up to
    // 0x80000004, so a lower value gives "Unknown CPU", which still counts as success.
    if (!cpuid(0x80000000u, regs) || regs[0] < 0x80000004u) {
        return strcpy_s(name, DEVM_CPU_NAME_LEN, "Unknown CPU") == EOK ? 0 : -1;
    }
    // Three leaves with 16 bytes each make 48 characters, and one more byte holds a terminator in
    // case the processor's text fills them all.
    char brand[49];
    for (uint32_t i = 0; i < 3u; ++i) {
        uint32_t leafRegs[4] = {0, 0, 0, 0};
        (void)cpuid(0x80000002u + i, leafRegs);
        std::memcpy(brand + i * 16u, leafRegs, 16);
    }
    brand[48] = '\0';
    return strcpy_s(name, DEVM_CPU_NAME_LEN, brand) == EOK ? 0 : -1;
}

extern "C" int VyraDevmGetCPUInfo(DevmCpuInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    // A missing name does not fail the query; the counts and the frequency are still gathered and
    // the result is 0.
    if (GetCpumodel(info->name) != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "GetCpumodel failed.");
    }
    // Logical processors: the entries cpuN with a topology; physical cores: distinct
    // (package, core) pairs among them.
    std::set<std::pair<unsigned long, unsigned long>> cores;
    // With one package of 4 cores and two threads per core, 8 entries are counted here, while the
    // set keeps 4 distinct pairs.
    uint32_t logical = 0;
    for (const std::string &n : ListDir(devm::SysPath("devices/system/cpu"))) {
        // Accepts "cpu" followed by digits only, which leaves out entries such as cpufreq and
        // cpuidle.
        if (n.size() < 4u || n.compare(0, 3, "cpu") != 0 || n.find_first_not_of("0123456789", 3) != std::string::npos) {
            continue;
        }
        const std::string topo = devm::SysPath("devices/system/cpu/" + n + "/topology");
        unsigned long pkg = 0;
        unsigned long core = 0;
        // An entry without a readable core id is not counted, for instance a processor that is
        // offline. A missing package id is tolerated and leaves package 0.
        if (!ReadNumber(topo + "/core_id", core)) {
            continue;
        }
        (void)ReadNumber(topo + "/physical_package_id", pkg);
        ++logical;
        cores.emplace(pkg, core);
    }
    info->logicalProcessors = logical;
    DEVM_LOG(DEVM_LOG_INFO, "Device cpu info, name: %s, core count: %d", info->name, static_cast<int>(logical));
    info->physicalCores = static_cast<uint32_t>(cores.size());
    unsigned long khz = 0;
    // This file gives the highest frequency in kHz. Where it is absent, as in many virtual
    // machines, the first "cpu MHz" line of cpuinfo is used instead.
    if (!ReadNumber(devm::SysPath("devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), khz)) {
        // Reset because ReadNumber may have stored a value before it failed.
        khz = 0;
        std::string text;
        if (devm::ReadTextFile(devm::ProcPath("cpuinfo"), text)) {
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line)) {
                if (line.compare(0, 7, "cpu MHz") == 0) {
                    size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        // The number is read up to the decimal point and turned into kHz: 2399.998
                        // gives 2399 and then 2399000.
                        khz = std::strtoul(line.c_str() + colon + 1, nullptr, 10) * 1000ul;
                    }
                    break;
                }
            }
        }
    }
    // Stays 0 when neither source gave a number.
    info->frequency = static_cast<uint32_t>(khz);
    info->reserved = 0;
    return 0;
}

// ---- Graphics adapters and NPU ------------------------------------------------------------------------------

extern "C" bool IsMicrosoftBasicGpu(const char *name)
{
    return name != nullptr && std::strstr(name, "Microsoft Basic") != nullptr;
}

// Compares whole names, so two identical cards are listed once. Null arguments count as no
// duplicate.
extern "C" bool IsDuplicateGpu(const DevmGpuList *list, const char *name)
{
    if (list == nullptr || list->names == nullptr || name == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < list->count && i < DEVM_GPU_MAX_NUM; ++i) {
        if (std::strcmp(list->names[i], name) == 0) {
            return true;
        }
    }
    return false;
}

extern "C" bool AddGpuInfo(DevmGpuList *list, const char *name)
{
    if (list == nullptr || list->names == nullptr || name == nullptr || list->count >= DEVM_GPU_MAX_NUM) {
        return false;
    }
    // The copy fails, without cutting the name, when it does not fit its row. The count is raised
    // only afterwards, so a failed entry does not become part of the list.
    int ret = strcpy_s(list->names[list->count], DEVM_GPU_NAME_LEN, name);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "strcpy_s error, ret: %d", ret);
        return false;
    }
    ++list->count;
    return true;
}

// Describes the PCI device behind a directory from its vendor and device files. It fails when
// either file is missing, which also happens for a device that is not on the PCI bus.
extern "C" int GetAdapterDesc(const char *pciDeviceDir, char *desc, uint32_t size)
{
    if (pciDeviceDir == nullptr || desc == nullptr || size == 0u) {
        return -1;
    }
    const std::string dir(pciDeviceDir);
    unsigned long vendor = 0;
    unsigned long device = 0;
    if (!ReadNumber(dir + "/vendor", vendor, 16) || !ReadNumber(dir + "/device", device, 16)) {
        return -1;
    }
    std::string name;
    // Without an entry in the name list the ids themselves serve as the name, such as "PCI
    // 1234:001f", so a missing list is not an error.
    if (!LookupPciName(vendor, device, name)) {
        char text[32];
        (void)snprintf(text, sizeof(text), "PCI %04lx:%04lx", vendor, device);
        name = text;
    }
    // Names longer than the caller's room are cut, as the platform's conversion would.
    return strncpy_s(desc, size, name.c_str(), std::min<size_t>(name.size(), size - 1u)) == EOK ? 0 : -1;
}

extern "C" int VyraDevmGetGpuInfo(DevmGpuList *list)
{
    if (list == nullptr) {
        return -1;
    }
    bool ok = false;
    std::vector<std::string> devices = ListDir(devm::SysPath("bus/pci/devices"), &ok);
    // Tested before the count is reset, so a caller's list stays as it was when the bus cannot be
    // read or there is no room for names.
    if (!ok || list->names == nullptr) {
        return 1;
    }
    list->count = 0;
    for (const std::string &d : devices) {
        const std::string dir = devm::SysPath("bus/pci/devices/" + d);
        unsigned long cls = 0;
        // The base class is the top byte of a 24-bit number: 0x030000 and 0x030200 both give 3
        // after the shift, a network card with 0x020000 gives 2.
        if (!ReadNumber(dir + "/class", cls, 16) || (cls >> 16) != 0x03u) {
            continue; /* not a display controller */
        }
        char name[DEVM_GPU_NAME_LEN];
        // The buffer is as long as a row of the list, so the name is already cut to a size that
        // AddGpuInfo can copy.
        if (GetAdapterDesc(dir.c_str(), name, sizeof(name)) != 0) {
            return 1;
        }
        if (IsMicrosoftBasicGpu(name) || IsDuplicateGpu(list, name)) {
            continue;
        }
        // A further distinct adapter in a full list makes the result 1. The names collected so far
        // stay in the list, here and at the other failures inside the loop.
        if (list->count >= DEVM_GPU_MAX_NUM) {
            return 1;
        }
        if (!AddGpuInfo(list, name)) {
            return 1;
        }
    }
    DEVM_LOG(DEVM_LOG_INFO, "Device gpu info %s", list->count > 0u ? list->names[0] : "");
    return 0;
}

// Writes a name of at most DEVM_NPU_NAME_LEN bytes, terminator included. When no device is found
// the buffer is left alone and the result is still 0, so callers have to clear it first.
extern "C" int VyraDevmGetNPUInfo(char *npu)
{
    if (npu == nullptr) {
        return -1;
    }
    bool found = false;
    for (const std::string &a : ListDir(devm::SysPath("class/accel"))) {
        char name[128];
        // A device without PCI ids is named after its entry, so accel0 becomes "accel0 NPU".
        if (GetAdapterDesc(devm::SysPath("class/accel/" + a + "/device").c_str(), name, sizeof(name)) != 0) {
            (void)snprintf(name, sizeof(name), "%s NPU", a.c_str());
        }
        npu[0] = '\0';
        // Each device overwrites the one before, so with several the last in sorted order is
        // reported, although each has its own log line.
        int ret = strcpy_s(npu, DEVM_NPU_NAME_LEN, name);
        DEVM_LOG(DEVM_LOG_INFO, "The device's NPU is %s, err %d", npu, ret);
        found = true;
    }
    if (!found) {
        DEVM_LOG(DEVM_LOG_INFO, "The device do not have NPU");
    }
    return 0;
}

// ---- System ---------------------------------------------------------------------------------------------------

extern "C" void GetSystemBitType(uint8_t *bits)
{
    if (bits == nullptr) {
        return;
    }
    // The machine's width, whatever this process was built for.
    struct utsname u;
    if (uname(&u) == 0) {
        const char *m = u.machine;
        // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x is a 64-bit machine whose
        // name does not, so it is compared by itself. A name such as i686 gives 32.
        bool is64 = std::strstr(m, "64") != nullptr || std::strcmp(m, "s390x") == 0;
        *bits = is64 ? 64u : 32u;
        return;
    }
    *bits = sizeof(void *) == 8u ? 64u : 32u;
}

extern "C" int VyraDevmGetSystemProduct(DevmSystemProduct *out)
{
    if (out == nullptr) {
        return -1;
    }
    // Cleared first so that a file that cannot be read leaves an empty field. The result is 0 even
    // when none of the three could be read.
    std::memset(out, 0, sizeof(*out));
    // Pairs each file with the field it fills; the pointers lead straight into the caller's
    // structure, and one loop can treat them alike.
    struct Field {
        const char *file;
        char *dst;
    } fields[] = {{"class/dmi/id/sys_vendor", out->manufacturer},
                  {"class/dmi/id/product_name", out->productName},
                  {"class/dmi/id/product_version", out->version}};
    for (const Field &f : fields) {
        std::string text;
        if (devm::ReadTextFile(devm::SysPath(f.file), text)) {
            // Firmware texts are often padded with spaces, and ReadTextFile removes only line
            // ends. The copy below cuts a longer text to the field.
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
            (void)strncpy_s(f.dst, DEVM_PRODUCT_TEXT_LEN, text.c_str(),
                            std::min<size_t>(text.size(), DEVM_PRODUCT_TEXT_LEN - 1u));
        }
    }
    return 0;
}

extern "C" int VyraDevmGetSystemInfo(DevmSystemInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    if (strcpy_s(info->osName, sizeof(info->osName), "Linux") != EOK) {
        return 1;
    }
    struct utsname u;
    long major = 0;
    long minor = 0;
    long patch = 0;
    int fields = 0;
    if (uname(&u) == 0) {
        // Reads the leading numbers and stops at the first mismatch: "6.8.0-45-generic" gives
        // three fields, and "5.10-rc1" gives two.
        fields = std::sscanf(u.release, "%ld.%ld.%ld", &major, &minor, &patch);
    }
    // Two numbers are enough, and the third is then taken as 0, so "5.10-rc1" is reported as
    // 5.10.0. With fewer the version is "Unknown", which is not an error.
    if (fields >= 2) {
        if (fields == 2) {
            patch = 0;
        }
        // The bounded print gives a negative result when the text does not fit, so a cut version
        // is reported as a failure.
        if (snprintf_s(info->version, sizeof(info->version), sizeof(info->version) - 1u, "%ld.%ld.%ld", major,
                       minor, patch) < 0) {
            return 1;
        }
    } else if (strcpy_s(info->version, sizeof(info->version), "Unknown") != EOK) {
        return 1;
    }
    GetSystemBitType(&info->bits);
    return 0;
}

// ---- Wireless station ------------------------------------------------------------------------------------------

namespace {

/* Wireless interfaces; false when the interface list cannot be read. */
bool WirelessInterfaces(std::vector<std::string> &out)
{
    bool ok = false;
    for (const std::string &n : ListDir(devm::SysPath("class/net"), &ok)) {
        // Goes by the interface type and not by the name, so a wireless interface is found
        // whatever it is called.
        if (devm::InterfaceTypeByName(n.c_str()) == DEVM_IF_TYPE_IEEE80211) {
            out.push_back(n);
        }
    }
    return ok;
}

} // namespace

extern "C" int VyraDevmIsSupportWlanSta(uint8_t *supported)
{
    if (supported == nullptr) {
        return -1;
    }
    std::vector<std::string> wlan;
    // An unreadable interface list is an error, while a readable one without wireless interfaces
    // is a valid answer of 0. The output is written only in the second case.
    if (!WirelessInterfaces(wlan)) {
        return -1;
    }
    *supported = wlan.empty() ? 0u : 1u;
    return 0;
}

extern "C" int VyraDevmIsWlanStaOpened(uint8_t *opened)
{
    if (opened == nullptr) {
        return -1;
    }
    std::vector<std::string> wlan;
    if (!WirelessInterfaces(wlan)) {
        return -1;
    }
    *opened = 0;
    // Without a wireless interface the answer stays 0, whatever switches exist.
    if (!wlan.empty()) {
        // The radio is on when a Wi-Fi kill switch is neither soft- nor hard-blocked; without
        // any kill switch the radio cannot be switched off.
        bool anySwitch = false;
        for (const std::string &r : ListDir(devm::SysPath("class/rfkill"))) {
            const std::string base = devm::SysPath("class/rfkill/" + r);
            std::string type;
            // Switches of other radios, such as Bluetooth, are passed over and do not count as a
            // Wi-Fi switch.
            if (!devm::ReadTextFile(base + "/type", type) || type != "wlan") {
                continue;
            }
            anySwitch = true;
            // Both values start as blocked and both files have to be read, so a switch with an
            // unreadable state does not count as open.
            unsigned long soft = 1;
            unsigned long hard = 1;
            // One open switch is enough, and the search ends there. With soft 1 and hard 0 the
            // switch is blocked and the next one is tried.
            if (ReadNumber(base + "/soft", soft) && ReadNumber(base + "/hard", hard) && soft == 0u && hard == 0u) {
                *opened = 1;
                break;
            }
        }
        if (!anySwitch) {
            *opened = 1;
        }
    }
    DEVM_LOG(DEVM_LOG_DEBUG, "Final Wi-Fi state: %d", static_cast<int>(*opened));
    return 0;
}

// ---- Chassis --------------------------------------------------------------------------------------------------------

extern "C" int32_t GetChassisTypeFromSmbios(void)
{
    std::string raw;
    if (!devm::ReadTextFile(devm::SysPath("firmware/dmi/tables/DMI"), raw) || raw.empty()) {
        // Without the raw tables (readable by root only), the kernel's decoded value.
        unsigned long type = 0;
        // The kernel gives the type as a decimal number, so "10" leads to the laptop class. The
        // mask is the same one that the table walk applies.
        if (ReadNumber(devm::SysPath("class/dmi/id/chassis_type"), type)) {
            DEVM_LOG(DEVM_LOG_INFO, "chassisType is %u", static_cast<unsigned>(type & 0x7Fu));
            return devm::ChassisClass(static_cast<uint32_t>(type & 0x7Fu));
        }
        DEVM_LOG(DEVM_LOG_ERROR, "size is 0");
        return DEVM_CHASSIS_CLASS_OTHER;
    }
    // Once the raw table has been read its answer is final: a table without a usable chassis
    // structure gives the class for other devices, and the kernel's value is not consulted.
    int32_t type = devm::FindSmbiosChassisType(reinterpret_cast<const uint8_t *>(raw.data()), raw.size());
    if (type < 0) {
        return DEVM_CHASSIS_CLASS_OTHER;
    }
    DEVM_LOG(DEVM_LOG_INFO, "chassisType is %u", static_cast<unsigned>(type));
    return devm::ChassisClass(static_cast<uint32_t>(type));
}

// An undetermined chassis is not an error here: the result is 0 and the class is the one for other
// devices.
extern "C" int VyraDevmIsDesktopDevice(int32_t *deviceClass)
{
    if (deviceClass == nullptr) {
        return -1;
    }
    *deviceClass = GetChassisTypeFromSmbios();
    return 0;
}

// ---- Test seams ------------------------------------------------------------------------------------------------------

extern "C" void DevmSeamSetRoots(const char *sysRoot, const char *procRoot)
{
    {
        // Both roots change under one lock. A query that is already running builds its paths one
        // by one and may therefore mix old and new roots, so they are best set while no query
        // runs.
        std::lock_guard<std::mutex> guard(g_rootLock);
        g_sysRoot = sysRoot != nullptr ? sysRoot : "/sys";
        g_procRoot = procRoot != nullptr ? procRoot : "/proc";
    }
}

extern "C" void DevmSeamSetPciIdsPath(const char *path)
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    g_pciIds = path != nullptr ? path : "";
}

extern "C" void DevmSeamSetCpuid(DevmCpuidFunc fn)
{
    // Null is replaced by the real function before it is stored, which keeps GetCpumodel free of a
    // null test.
    g_cpuid.store(fn != nullptr ? fn : RealCpuid);
}
