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

#include "wlan_internal.h"

namespace {

std::mutex g_seamLock;
std::string g_sysRoot = "/sys";
std::function<bool(bool)> g_nmSwitch;

std::string SysRoot()
{
    std::lock_guard<std::mutex> hold(g_seamLock);
    return g_sysRoot;
}

bool IsDir(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d == nullptr) {
        return false;
    }
    closedir(d);
    return true;
}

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
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n < 0) {
        return false;
    }
    value->assign(buf, static_cast<size_t>(n));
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
            if (end == text.c_str()) {
                index = 0;
            }
        }
        out.push_back({index, name});
    }
    std::stable_sort(out.begin(), out.end(), [](const Interface &a, const Interface &b) { return a.index < b.index; });
    return out;
}

// The soft switch of the first interface's wireless device; empty when it has none.
std::string FirstSoftSwitch(const std::string &root, const Interface &itf)
{
    const std::string phy = root + "/class/net/" + itf.name + "/phy80211/";
    for (const std::string &e : Entries(phy)) {
        if (e.rfind("rfkill", 0) == 0) {
            return phy + e + "/soft";
        }
    }
    return std::string();
}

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
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
    if (bus == nullptr) {
        dbus_error_free(&err);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool ok = false;
    DBusMessage *msg = dbus_message_new_method_call("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                                                    "org.freedesktop.DBus.Properties", "Set");
    if (msg != nullptr) {
        const char *iface = "org.freedesktop.NetworkManager";
        const char *prop = "WirelessEnabled";
        dbus_bool_t value = on ? TRUE : FALSE;
        DBusMessageIter it;
        DBusMessageIter variant;
        dbus_message_iter_init_append(msg, &it);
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
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return ok;
}

bool WriteSoft(const std::string &path, bool blocked)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const char c = blocked ? '1' : '0';
    const bool ok = write(fd, &c, 1) == 1;
    return close(fd) == 0 && ok;
}

}  // namespace

namespace vyra::wlan {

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

}  // namespace vyra::wlan

extern "C" {

uint32_t VyraWlanFeatureLevel(void)
{
    return IsDir(SysRoot() + "/class/ieee80211") ? VYRA_WLAN_FEATURE_LEVEL_NEWEST : 0;
}

int VyraWlanInterfaceCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_WLAN_ERR_PARAM;
    }
    const std::string root = SysRoot();
    if (!IsDir(root + "/class/net")) {
        return VYRA_WLAN_ERR_IO;
    }
    *count = static_cast<uint32_t>(WirelessInterfaces(root).size());
    return VYRA_WLAN_OK;
}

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
    if (!soft.empty() && WriteSoft(soft, !on)) {
        return VYRA_WLAN_OK;
    }
    return NetworkManagerSwitch(on) ? VYRA_WLAN_OK : VYRA_WLAN_ERR_DENIED;
}

}  // extern "C"
