/*
 * Moves the test process into namespaces of its own, mounts a sysfs there and points the library
 * at it, and builds fixture trees on disk. The mount has to follow the unshare, because a sysfs
 * shows the network namespace it was mounted from. LeaveTree undoes the mount at exit.
 */
#include "iphlp_test_util.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "vyra_test_temp_dir.h"

namespace iphlptest {

namespace {

std::string g_sysDir;

void LeaveTree()
{
    if (!g_sysDir.empty()) {
        (void)umount2(g_sysDir.c_str(), MNT_DETACH);
        (void)rmdir(g_sysDir.c_str());
    }
}

bool Enter()
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return false;
    }
    // Mounts made from here on stay in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    // Removed by LeaveTree once unmounted (a walk of the tree would enter the mounted one).
    const std::string dir = vyra::test::MakeTempDir("iphlp_sys");
    if (dir.empty()) {
        return false;
    }
    if (mount("sysfs", dir.c_str(), "sysfs", 0, nullptr) != 0) {
        (void)rmdir(dir.c_str());
        return false;
    }
    g_sysDir = dir;
    (void)atexit(LeaveTree);
    iphlp::SetSysRootSeam(dir.c_str());
    return Sh("ip link set lo up");
}

} // namespace

bool EnterPrivateNetwork()
{
    // The static runs Enter once and remembers a failure too. Later calls only set the root again,
    // which a test's TearDown may have cleared.
    static const bool entered = Enter();
    if (entered) {
        iphlp::SetSysRootSeam(g_sysDir.c_str());
    }
    return entered;
}

bool Sh(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

void TempTree::MakeDir(const std::string &relative) const
{
    // The added slash lets the loop make the last folder as well: "a/b" becomes "a/b/", which
    // makes "a" and then "a/b". Folders that already exist are passed over.
    std::string rel = relative + "/";
    size_t pos = 0;
    while ((pos = rel.find('/', pos)) != std::string::npos) {
        (void)mkdir((Root() + "/" + rel.substr(0, pos)).c_str(), 0700);
        ++pos;
    }
}

void TempTree::Write(const std::string &relative, const std::string &text) const
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) {
        MakeDir(relative.substr(0, slash));
    }
    std::ofstream(Root() + "/" + relative, std::ios::binary | std::ios::trunc) << text;
}

} // namespace iphlptest
