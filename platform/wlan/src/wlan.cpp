/*
 * Answers the WLAN questions from sysfs, where an entry of class/net that has a phy80211 directory
 * is a wireless interface. WirelessInterfaces builds the sorted list that the interface calls
 * start from, and FirstSoftSwitch leads from an interface to its rfkill files. Peer-to-peer
 * support comes from an nl80211 dump, joined to the interfaces by wiphy index. Switching the radio
 * tries the rfkill file first and then NetworkManager over D-Bus. The sysfs root and two
 * replaceable hooks are shared state under one lock; no answer is cached.
 */
#include "vyra_wlan.h"

#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "nl80211_parse.h"
#include "wlan_internal.h"

namespace {

// Guards the three globals below. It is held while a replacement hook runs and is not recursive,
// so a hook must not call the setters or any function here that takes it.
std::mutex g_seamLock;
std::string g_sysRoot = "/sys";
std::function<bool(bool)> g_nmSwitch;
std::function<bool(uint16_t *, std::vector<uint8_t> *)> g_wiphyDump;

// The kernel's answers are bounded: a dump larger than this is not a wireless device list.
constexpr size_t kMaxDumpBytes = 4u << 20;

// Owns one generic netlink descriptor for the object's lifetime. Ok() has to be checked before
// Send or Receive, because a failed socket() leaves fd_ negative.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC))
    {
        if (fd_ >= 0) {
            timeval tv{1, 0}; // every answer within a second
            // Without this, a missing answer would block recv for good. The limit holds for each
            // receive, so a dump of many datagrams may take longer in total.
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
    }
    ~NetlinkSocket()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Ok() const { return fd_ >= 0; }

    // One generic request: command cmd to family, with an optional string or flag attribute.
    bool Send(uint16_t family, uint8_t cmd, uint16_t flags, uint16_t attr, const void *payload, size_t payloadLen)
    {
        // Zero filling also clears the padding after the payload. An attr of 0 means no attribute.
        // For the family lookup the payload is 8 bytes, so attrLen is 4 + 8 = 12 and total is 16 +
        // 4 + 12 = 32; a flag without payload gives 24.
        uint8_t buf[256] = {};
        const size_t attrLen = attr != 0 ? NLA_HDRLEN + payloadLen : 0;
        const size_t total = NLMSG_HDRLEN + GENL_HDRLEN + NLA_ALIGN(attrLen);
        if (total > sizeof(buf)) {
            return false;
        }
        nlmsghdr h{};
        h.nlmsg_len = static_cast<uint32_t>(total);
        h.nlmsg_type = family;
        h.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
        h.nlmsg_seq = ++seq_;
        std::memcpy(buf, &h, sizeof(h));
        genlmsghdr g{};
        g.cmd = cmd;
        g.version = 1;
        std::memcpy(buf + NLMSG_HDRLEN, &g, sizeof(g));
        if (attr != 0) {
            nlattr a{};
            a.nla_len = static_cast<uint16_t>(attrLen);
            a.nla_type = attr;
            std::memcpy(buf + NLMSG_HDRLEN + GENL_HDRLEN, &a, sizeof(a));
            if (payloadLen > 0) {
                std::memcpy(buf + NLMSG_HDRLEN + GENL_HDRLEN + NLA_HDRLEN, payload, payloadLen);
            }
        }
        // The port id stays 0, which addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return sendto(fd_, buf, total, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) ==
               static_cast<ssize_t>(total);
    }

    // One datagram appended to out; false on time-out or error.
    bool Receive(std::vector<uint8_t> *out) { return vyra::wlan::ReceiveDatagram(fd_, out, kMaxDumpBytes); }

private:
    int fd_;
    uint32_t seq_ = 0;
};

// Asks the kernel for every wireless device (split dump) and keeps the raw answer.
bool KernelWiphyDump(uint16_t *family, std::vector<uint8_t> *bytes)
{
    NetlinkSocket nl;
    if (!nl.Ok()) {
        return false;
    }
    static const char kName[] = "nl80211";
    // The kernel assigns the nl80211 id at run time, so it must be looked up by name before the
    // dump can be requested. sizeof counts the terminating NUL, which is sent as part of the name.
    if (!nl.Send(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, 0, CTRL_ATTR_FAMILY_NAME, kName, sizeof(kName))) {
        return false;
    }
    std::vector<uint8_t> reply;
    if (!nl.Receive(&reply)) {
        return false;
    }
    *family = vyra::wlan::ParseFamilyId(reply.data(), reply.size());
    if (*family == 0) {
        return false;
    }
    // A split dump may spread one device over several messages; ParseWiphyDump merges them by
    // wiphy index.
    if (!nl.Send(*family, NL80211_CMD_GET_WIPHY, NLM_F_DUMP, NL80211_ATTR_SPLIT_WIPHY_DUMP, nullptr, 0)) {
        return false;
    }
    // Datagrams until the dump's end (or an error, a time-out or the size bound).
    for (;;) {
        // Only the datagram just received is parsed here, to find the end of the dump. The probe
        // map is thrown away, and the caller parses the collected bytes as a whole.
        const size_t before = bytes->size();
        if (!nl.Receive(bytes)) {
            return false;
        }
        vyra::wlan::IftypeMap probe;
        const auto r = vyra::wlan::ParseWiphyDump(bytes->data() + before, bytes->size() - before, *family, &probe);
        if (r == vyra::wlan::ParseResult::kDone) {
            return true;
        }
        if (r == vyra::wlan::ParseResult::kError) {
            return false;
        }
    }
}

// The inner block releases the lock before the kernel is asked, so a slow dump does not hold up
// other threads.
bool WiphyDump(uint16_t *family, std::vector<uint8_t> *bytes)
{
    {
        std::lock_guard<std::mutex> hold(g_seamLock);
        if (g_wiphyDump) {
            return g_wiphyDump(family, bytes);
        }
    }
    return KernelWiphyDump(family, bytes);
}

// Returns a copy, which stays valid after the lock is released. Each public call fetches it once,
// so a root changed midway cannot mix two trees in one answer.
std::string SysRoot()
{
    std::lock_guard<std::mutex> hold(g_seamLock);
    return g_sysRoot;
}

// opendir follows symbolic links, so a linked phy80211 counts as a directory. One that cannot be
// opened counts as absent.
bool IsDir(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d == nullptr) {
        return false;
    }
    closedir(d);
    return true;
}

// readdir has no fixed order, so the names are sorted to make the choice of a switch and the order
// of equal indexes repeatable. A directory that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            out.push_back(name);
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A small attribute file (sysfs values are short); false when it cannot be read.
bool ReadSmall(const std::string &path, std::string *value)
{
    // O_NOFOLLOW refuses a link only as the last path component; links further up, such as
    // phy80211, are still followed.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char buf[64];
    // A single read keeps at most 63 bytes. An empty file succeeds with an empty value.
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n < 0) {
        return false;
    }
    value->assign(buf, static_cast<size_t>(n));
    // Trimming lets callers compare with "0" or "1" although the file holds a newline after the
    // digit.
    while (!value->empty() && (value->back() == '\n' || value->back() == ' ')) {
        value->pop_back();
    }
    return true;
}

struct Interface {
    long index;
    std::string name;
};

// The wireless interfaces in interface-index order.
std::vector<Interface> WirelessInterfaces(const std::string &root)
{
    std::vector<Interface> out;
    const std::string net = root + "/class/net/";
    for (const std::string &name : Entries(net)) {
        if (!IsDir(net + name + "/phy80211")) {
            continue;
        }
        std::string text;
        long index = 0;
        if (ReadSmall(net + name + "/ifindex", &text)) {
            char *end = nullptr;
            index = std::strtol(text.c_str(), &end, 10);
            // No digits were found. The interface stays in the list with index 0 and so sorts
            // ahead of those with a positive index.
            if (end == text.c_str()) {
                index = 0;
            }
        }
        out.push_back({index, name});
    }
    // Compares numbers, so 10 comes after 9; equal indexes keep the name order from Entries.
    std::stable_sort(out.begin(), out.end(), [](const Interface &a, const Interface &b) { return a.index < b.index; });
    return out;
}

// The soft switch of the first interface's wireless device; empty when it has none.
std::string FirstSoftSwitch(const std::string &root, const Interface &itf)
{
    const std::string phy = root + "/class/net/" + itf.name + "/phy80211/";
    for (const std::string &e : Entries(phy)) {
        // rfind with position 0 tests for a prefix. With several switches the first in text order
        // wins, so rfkill10 comes before rfkill2. The soft file itself is not checked here.
        if (e.rfind("rfkill", 0) == 0) {
            return phy + e + "/soft";
        }
    }
    return std::string();
}

// Sets the WirelessEnabled property with the standard Properties.Set call, whose arguments are
// interface name, property name and a variant holding the value. It may block for up to five
// seconds waiting for the reply, and true means that a method return came back.
bool NetworkManagerSwitch(bool on)
{
    {
        std::lock_guard<std::mutex> hold(g_seamLock);
        if (g_nmSwitch) {
            return g_nmSwitch(on);
        }
    }
    DBusError err;
    dbus_error_init(&err);
    // A private connection can be closed below without disturbing another user of the process's
    // shared bus connection.
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
    if (bus == nullptr) {
        dbus_error_free(&err);
        return false;
    }
    // libdbus by default ends the process when a bus connection is lost, which a library must not
    // let happen to its host.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool ok = false;
    DBusMessage *msg = dbus_message_new_method_call("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                                                    "org.freedesktop.DBus.Properties", "Set");
    if (msg != nullptr) {
        const char *iface = "org.freedesktop.NetworkManager";
        const char *prop = "WirelessEnabled";
        // D-Bus reads a boolean through a pointer to the 32-bit dbus_bool_t; the address of a
        // one-byte bool would not do.
        dbus_bool_t value = on ? TRUE : FALSE;
        DBusMessageIter it;
        DBusMessageIter variant;
        dbus_message_iter_init_append(msg, &it);
        // The chain stops at the first append that fails, and then the message is released without
        // being sent.
        if (dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &prop) &&
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variant) &&
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value) &&
            dbus_message_iter_close_container(&it, &variant)) {
            // The policy agent may ask; a bounded wait either way.
            DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, msg, 5000, &err);
            if (reply != nullptr) {
                ok = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
                dbus_message_unref(reply);
            }
        }
        dbus_message_unref(msg);
    }
    dbus_error_free(&err);
    // libdbus wants a private connection closed before its last reference is dropped, so the order
    // of these two calls matters.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return ok;
}

// Writes the blocked state, which is the opposite of the radio state: '1' turns the radio off.
bool WriteSoft(const std::string &path, bool blocked)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const char c = blocked ? '1' : '0';
    const bool ok = write(fd, &c, 1) == 1;
    // close comes first in the expression so that the descriptor is released even when the write
    // failed.
    return close(fd) == 0 && ok;
}

}  // namespace

namespace vyra::wlan {

bool ReceiveDatagram(int fd, std::vector<uint8_t> *out, size_t maxTotal)
{
    uint8_t buf[32768];
    // MSG_TRUNC: the datagram's own length comes back even when it did not fit; a cut one is
    // no answer (what it lost cannot be told from what it kept).
    const ssize_t n = recv(fd, buf, sizeof(buf), MSG_TRUNC);
    // These tests must come before the insert: a datagram of 40000 bytes gives n = 40000 while buf
    // holds only 32768. On any failure out is left as it was.
    if (n <= 0 || static_cast<size_t>(n) > sizeof(buf) || out->size() + static_cast<size_t>(n) > maxTotal) {
        return false;
    }
    out->insert(out->end(), buf, buf + n);
    return true;
}

void SetSysRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> hold(g_seamLock);
    g_sysRoot = root.empty() ? std::string("/sys") : root;
}

void SetNetworkManagerSwitchForTest(std::function<bool(bool)> sw)
{
    std::lock_guard<std::mutex> hold(g_seamLock);
    g_nmSwitch = std::move(sw);
}

void SetWiphyDumpForTest(std::function<bool(uint16_t *, std::vector<uint8_t> *)> dump)
{
    std::lock_guard<std::mutex> hold(g_seamLock);
    g_wiphyDump = std::move(dump);
}

}  // namespace vyra::wlan

extern "C" {

// Joins two sources: the interfaces from sysfs and the type bits per device from the dump. *count
// is written only when the result is VYRA_WLAN_OK.
int VyraWlanP2pInterfaceCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    const std::vector<Interface> all = WirelessInterfaces(root);
    // With no interface the answer is 0 without asking the kernel, so a missing nl80211 is no
    // error in that case.
    if (all.empty()) {
        *count = 0;
        return VYRA_WLAN_OK;
    }
    uint16_t family = 0;
    std::vector<uint8_t> bytes;
    if (!WiphyDump(&family, &bytes)) {
        return VYRA_WLAN_ERR_IO;
    }
    vyra::wlan::IftypeMap types;
    // Only kError fails the call; bytes without an end message (kMore) are accepted.
    if (vyra::wlan::ParseWiphyDump(bytes.data(), bytes.size(), family, &types) == vyra::wlan::ParseResult::kError) {
        return VYRA_WLAN_ERR_IO;
    }
    // Bits 8 and 9 give 0x300. A device that reports just one of the roles, say 0x100, fails the
    // comparison below.
    const uint32_t both = (1u << vyra::wlan::kIftypeP2pClient) | (1u << vyra::wlan::kIftypeP2pGo);
    uint32_t n = 0;
    for (const Interface &itf : all) {
        std::string text;
        // An interface whose device index cannot be read is left out of the count and does not
        // fail the whole call.
        if (!ReadSmall(root + "/class/net/" + itf.name + "/phy80211/index", &text)) {
            continue;
        }
        char *end = nullptr;
        const unsigned long wiphy = std::strtoul(text.c_str(), &end, 10);
        if (end == text.c_str()) {
            continue;
        }
        // Two interfaces on the same device find the same entry and both count.
        const auto it = types.find(static_cast<uint32_t>(wiphy));
        if (it != types.end() && (it->second & both) == both) {
            ++n;
        }
    }
    *count = n;
    return VYRA_WLAN_OK;
}


uint32_t VyraWlanFeatureLevel(void)
{
    // The class directory alone decides, so the level is 10 even when no interface is present.
    return IsDir(SysRoot() + "/class/ieee80211") ? VYRA_WLAN_FEATURE_LEVEL_NEWEST : 0;
}

int VyraWlanInterfaceCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    // Tells an unreadable tree from one without wireless interfaces; WirelessInterfaces returns an
    // empty list for both.
    if (!IsDir(root + "/class/net")) {
        return VYRA_WLAN_ERR_IO;
    }
    *count = static_cast<uint32_t>(WirelessInterfaces(root).size());
    return VYRA_WLAN_OK;
}

// *count receives the number of entries written, not the number that exist: three interfaces with
// cap 2 give 2. A null out is accepted with cap 0 and gives 0.
int VyraWlanListInterfaces(VyraWlanInterfaceState *out, uint32_t cap, uint32_t *count)
{
    if (count == nullptr || (out == nullptr && cap != 0u)) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    if (!IsDir(root + "/class/net")) {
        return VYRA_WLAN_ERR_IO;
    }
    const std::vector<Interface> all = WirelessInterfaces(root);
    uint32_t n = 0;
    for (const Interface &itf : all) {
        if (n >= cap) {
            break;
        }
        VyraWlanInterfaceState &st = out[n++];
        // Clearing the entry makes ready 0 when the flags cannot be read, and hasSwitch 0 until a
        // switch is found.
        std::memset(&st, 0, sizeof(st));
        std::snprintf(st.name, sizeof(st.name), "%s", itf.name.c_str());
        std::string text;
        if (ReadSmall(root + "/class/net/" + itf.name + "/flags", &text)) {
            // The file holds hexadecimal text, and base 16 accepts its 0x prefix: 0x1003 has the
            // lowest bit set and gives ready 1, 0x1002 gives 0.
            const unsigned long flags = std::strtoul(text.c_str(), nullptr, 16);
            st.ready = (flags & 0x1u) != 0u ? 1u : 0u; /* IFF_UP */
        }
        const std::string soft = FirstSoftSwitch(root, itf);
        if (soft.empty()) {
            // Without a kill switch the radio cannot be switched off.
            st.softOn = 1u;
            st.hardOn = 1u;
            continue;
        }
        st.hasSwitch = 1u;
        // Cuts the last four characters and keeps the slash, so .../rfkill0/soft becomes
        // .../rfkill0/ and either file name can be appended.
        const std::string dir = soft.substr(0, soft.size() - std::strlen("soft"));
        std::string value;
        // Only an exact "0" counts as on. If the second read fails, && stops before the
        // comparison, so the value left from the first is not used.
        st.softOn = ReadSmall(dir + "soft", &value) && value == "0" ? 1u : 0u;
        st.hardOn = ReadSmall(dir + "hard", &value) && value == "0" ? 1u : 0u;
    }
    *count = n;
    return VYRA_WLAN_OK;
}

// Looks only at the interface with the lowest index. On an error return *state is left untouched.
int VyraWlanGetRadioState(uint32_t *state)
{
    if (state == nullptr) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    const std::vector<Interface> all = WirelessInterfaces(root);
    if (all.empty()) {
        return VYRA_WLAN_ERR_NO_INTERFACE;
    }
    const std::string soft = FirstSoftSwitch(root, all.front());
    if (soft.empty()) {
        *state = VYRA_WLAN_RADIO_UNKNOWN;
        return VYRA_WLAN_OK;
    }
    std::string value;
    if (!ReadSmall(soft, &value)) {
        return VYRA_WLAN_ERR_IO;
    }
    // The file says whether the radio is blocked, so "1" means off. Text other than "0" or "1"
    // gives the unknown state and still returns VYRA_WLAN_OK.
    if (value == "1") {
        *state = VYRA_WLAN_RADIO_OFF;
    } else if (value == "0") {
        *state = VYRA_WLAN_RADIO_ON;
    } else {
        *state = VYRA_WLAN_RADIO_UNKNOWN;
    }
    return VYRA_WLAN_OK;
}

int VyraWlanSetRadioState(uint32_t state)
{
    // VYRA_WLAN_RADIO_UNKNOWN can be reported but not set.
    if (state != VYRA_WLAN_RADIO_ON && state != VYRA_WLAN_RADIO_OFF) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    const std::vector<Interface> all = WirelessInterfaces(root);
    if (all.empty()) {
        return VYRA_WLAN_ERR_NO_INTERFACE;
    }
    const bool on = state == VYRA_WLAN_RADIO_ON;
    const std::string soft = FirstSoftSwitch(root, all.front());
    // A missing switch and a failed write both fall through to NetworkManager. Its property covers
    // Wi-Fi as a whole, not just the first interface.
    if (!soft.empty() && WriteSoft(soft, !on)) {
        return VYRA_WLAN_OK;
    }
    return NetworkManagerSwitch(on) ? VYRA_WLAN_OK : VYRA_WLAN_ERR_DENIED;
}

}  // extern "C"
