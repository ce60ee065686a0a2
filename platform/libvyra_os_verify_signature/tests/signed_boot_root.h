// A fresh folder for one boot of the system's services in a test: the folders a boot and its
// services write into, the process pointed at them (state, log and tombstone paths, the folder
// the boot loads its libraries from) and a new signing key whose public half the boot checks its
// list against. Header-only, for programs that link the OS log, the tombstone writer and the
// boot (their headers are included here).
#ifndef VYRA_TEST_SIGNED_BOOT_ROOT_H
#define VYRA_TEST_SIGNED_BOOT_ROOT_H

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "signing_util.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"

namespace signing {

struct BootRoot {
    std::string root;  // the folder itself
    std::string cfg;   // root/config: the boot list under os/, service files under om/
    std::string store; // root/store
    std::string app;   // root/app: where forced module logs land
    Key key;
    bool ok = false;

    // Writes the boot list to cfg/os/bootfile with its signature beside it.
    void WriteBootList(const std::string &lines) const
    {
        WriteSigned(key.get(), Scheme::kEd25519, cfg + "/os/bootfile", lines);
    }
};

// Makes "<temp>/<prefix>XXXXXX" with config/os, config/om, store, keys, log, dumps, state and app
// below it, and points the process at it; libDir is the folder the boot loads libraries from.
// ok is false when the folder could not be made.
inline BootRoot MakeBootRoot(const std::string &prefix, const char *libDir)
{
    BootRoot boot;
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        return boot;
    }
    boot.root = buf.data();
    boot.cfg = boot.root + "/config";
    boot.store = boot.root + "/store";
    boot.app = boot.root + "/app";
    std::error_code ec;
    for (const char *d : {"/config/os", "/config/om", "/store", "/keys", "/log", "/dumps", "/state", "/app"}) {
        std::filesystem::create_directories(boot.root + d, ec);
    }
    setenv("XDG_STATE_HOME", (boot.root + "/state").c_str(), 1);
    setenv(OS_SYSCTRL_LIB_DIR_ENV, libDir, 1);
    const std::string logDir = boot.root + "/log";
    (void)OsSetLogPath(logDir.c_str(), static_cast<uint32_t>(logDir.size()));
    const std::string dumps = boot.root + "/dumps";
    (void)OsSetTombstonePath(dumps.c_str(), static_cast<unsigned>(dumps.size()));
    boot.key = MakeKey(Scheme::kEd25519);
    const std::string keyPath = boot.root + "/keys/boot_pub.pem";
    WritePublicKey(boot.key.get(), keyPath);
    setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);
    boot.ok = true;
    return boot;
}

// The configuration service's two files in their smallest form: one item ("audio.mute") and the
// database switched on.
inline void WriteSmallConfigService(const std::string &cfg)
{
    std::ofstream(cfg + "/om/config_default.xml") << "<?xml version=\"1.0\"?><ConfigTable version=\"b1\">"
                                                     "<cfg name=\"audio.mute\" range=\"[0,1]\"><val>0</val></cfg></ConfigTable>";
    std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
}

} // namespace signing

#endif // VYRA_TEST_SIGNED_BOOT_ROOT_H
