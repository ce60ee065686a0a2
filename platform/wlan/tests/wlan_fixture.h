// A fixture tree in the layout of /sys for the WLAN layer: the wireless class, network
// interfaces with their index, and the rfkill soft switch of each interface's wireless device.
#ifndef VYRA_WLAN_FIXTURE_H
#define VYRA_WLAN_FIXTURE_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "wlan_internal.h"
#include "vyra_test_temp_dir.h"

namespace wlan_test {

class SysTree {
public:
    SysTree()
    {
        root_ = vyra::test::MakeTempDir("vyra_wlan");
        if (root_.empty()) {
            root_ = "/tmp/vyra_wlan_missing";
        }
        chmod(root_.c_str(), 0755); // readable by the ordinary user the tests become
        Mkdirs("/class/net");
        vyra::wlan::SetSysRootForTest(root_);
    }
    ~SysTree()
    {
        vyra::wlan::SetSysRootForTest(std::string());
        const std::string cmd = "rm -rf '" + root_ + "'";
        (void)std::system(cmd.c_str());
    }

    // The kernel's wireless support.
    void Wireless() { Mkdirs("/class/ieee80211/phy0"); }

    // A network interface; wireless ones get a device, and soft ("0", "1", or "" for none) its switch.
    void Interface(const std::string &name, int index, bool wireless, const std::string &soft)
    {
        const std::string itf = "/class/net/" + name;
        Mkdirs(itf);
        Write(itf + "/ifindex", std::to_string(index) + "\n");
        if (wireless) {
            Mkdirs(itf + "/phy80211");
            if (!soft.empty()) {
                Mkdirs(itf + "/phy80211/rfkill" + std::to_string(index));
                Write(itf + "/phy80211/rfkill" + std::to_string(index) + "/soft", soft + "\n");
            }
        }
    }

    // The wireless device (wiphy) index of an interface.
    void WiphyIndex(const std::string &name, int wiphy)
    {
        Write("/class/net/" + name + "/phy80211/index", std::to_string(wiphy) + "\n");
    }

    std::string Soft(const std::string &name, int index) const
    {
        std::ifstream in(root_ + "/class/net/" + name + "/phy80211/rfkill" + std::to_string(index) + "/soft");
        std::string v;
        std::getline(in, v);
        return v;
    }

    std::string SoftPath(const std::string &name, int index) const
    {
        return root_ + "/class/net/" + name + "/phy80211/rfkill" + std::to_string(index) + "/soft";
    }

    // Any other file of the tree (an interface's flags, a switch's hard state).
    void File(const std::string &rel, const std::string &text) { Write(rel, text); }

    const std::string &Root() const { return root_; }

private:
    void Mkdirs(const std::string &rel)
    {
        std::string path = root_;
        size_t pos = 1;
        while (pos <= rel.size()) {
            const size_t next = rel.find('/', pos);
            path = root_ + rel.substr(0, next == std::string::npos ? rel.size() : next);
            mkdir(path.c_str(), 0755);
            if (next == std::string::npos) {
                break;
            }
            pos = next + 1;
        }
    }
    void Write(const std::string &rel, const std::string &text)
    {
        std::ofstream out(root_ + rel);
        out << text;
    }

    std::string root_;
};

}  // namespace wlan_test

#endif
