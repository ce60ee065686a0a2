/*
 * What the kernel's interface tree says about an interface: its type (from the link framing,
 * refined by the device type and the wireless entries), whether a device backs it, and the
 * kernel's flags of a running interface.
 */
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "iphlp_internal.h"

namespace {

std::mutex g_rootLock;
std::string g_sysRoot = "/sys";

/* One attribute of the tree: a kernel attribute file fills at most one page. Trailing line
 * ends are dropped. */
bool ReadAttr(const std::string &path, std::string &out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buf[4096];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof(buf));
    } while (n < 0 && errno == EINTR);
    (void)close(fd);
    if (n < 0) {
        return false;
    }
    out.assign(buf, static_cast<size_t>(n));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return true;
}

bool ReadNumber(const std::string &path, unsigned long &value)
{
    std::string text;
    if (!ReadAttr(path, text) || text.empty()) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str();
}

/* The value of KEY=value in a uevent file, or empty. */
std::string UeventValue(const std::string &path, const char *key)
{
    std::string text;
    if (!ReadAttr(path, text)) {
        return "";
    }
    std::istringstream in(text);
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return "";
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

namespace iphlp {

std::string SysPath(const std::string &relative)
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_sysRoot + "/" + relative;
}

bool IsInterfaceName(const char *ifName)
{
    if (ifName == nullptr) {
        return false;
    }
    size_t len = strnlen(ifName, IF_NAME_LEN);
    if (len == 0u || len >= IF_NAME_LEN || std::strcmp(ifName, ".") == 0 || std::strcmp(ifName, "..") == 0) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(ifName[i]);
        if (c == '/' || c == ':' || c <= ' ') {
            return false;
        }
    }
    return true;
}

bool TypeFromTree(const std::string &ifName, uint32_t &ifType)
{
    const std::string base = SysPath("class/net/" + ifName);
    unsigned long framing = 0;
    if (!ReadNumber(base + "/type", framing)) {
        return false;
    }
    const std::string devType = UeventValue(base + "/uevent", "DEVTYPE");
    switch (framing) {
        case 1: /* Ethernet framing: also Wi-Fi and Bluetooth network links */
            if (Exists(base + "/wireless") || Exists(base + "/phy80211") || devType == "wlan") {
                ifType = IF_TYPE_IEEE80211;
            } else if (devType == "bluetooth") {
                ifType = IF_TYPE_BLUETOOTH;
            } else {
                ifType = IF_TYPE_ETHERNET_CSMACD;
            }
            break;
        case 512: /* PPP */
            ifType = IF_TYPE_PPP;
            break;
        case 772: /* loopback */
            ifType = IF_TYPE_SOFTWARE_LOOPBACK;
            break;
        case 801: /* 802.11 and its monitor framings */
        case 802:
        case 803:
            ifType = IF_TYPE_IEEE80211;
            break;
        case 768: /* IP-in-IP, IPv6-in-IPv6, SIT, GRE, tun without framing */
        case 769:
        case 776:
        case 778:
        case 823:
        case 65534:
            ifType = IF_TYPE_TUNNEL;
            break;
        default:
            ifType = IF_TYPE_PROP_VIRTUAL;
            break;
    }
    return true;
}

bool HardwareFromTree(const std::string &ifName)
{
    // An interface backed by hardware has a device link; bridges, veth pairs, tun devices and
    // the like have none.
    return Exists(SysPath("class/net/" + ifName + "/device"));
}

uint32_t OperStatusFromFlags(unsigned int flags)
{
    return ((flags & IFF_UP) != 0u && (flags & IFF_RUNNING) != 0u) ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN;
}

bool KernelFlags(const char *ifName, unsigned int &flags)
{
    // Any datagram socket can ask; a kernel without IPv4 still offers IPv6 and the reverse.
    for (int family : {AF_INET, AF_INET6}) {
        int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        struct ifreq req;
        std::memset(&req, 0, sizeof(req));
        std::memcpy(req.ifr_name, ifName, strnlen(ifName, IF_NAMESIZE - 1));
        int r = ioctl(fd, SIOCGIFFLAGS, &req);
        (void)close(fd);
        if (r == 0) {
            flags = static_cast<unsigned short>(req.ifr_flags);
            return true;
        }
        if (errno == ENODEV || errno == ENXIO) {
            return false;
        }
    }
    return false;
}

uint32_t ResultFromErrno(int err)
{
    switch (err) {
        case ENOMEM:
        case ENOBUFS:
        case EMFILE:
        case ENFILE:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

void SetSysRootSeam(const char *root)
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    g_sysRoot = root != nullptr ? root : "/sys";
}

} // namespace iphlp
