// Linked into every test program: before main, the process environment is made the same on
// every machine, so a test passes or fails for what the code does, never for what the machine
// happens to export.
//
// - Nothing of the user's session is reached: no display, bus, proxy or certificate store of the
//   machine (tests start their own X servers, dbus-daemons, proxies and TLS peers).
// - The toolkit's scaling, style and OpenGL settings of the machine are ignored; the X platform
//   never loads the GL integration, so the system's GL driver (which keeps blocks it never frees
//   in libraries it unloads) stays out of the process.
// - XDG_RUNTIME_DIR always names a private directory (mode 0700) of this process, removed at
//   exit: some machines set none, others share one between all programs of the user.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyra_test_environment.h"
#include "vyra_test_temp_dir.h"

namespace {

// Plain storage: this runs before the program's static constructors, so nothing here may have one.
char g_runtimeDir[PATH_MAX];
pid_t g_owner = 0;

void RemoveRuntimeDir()
{
    // Children started by a test inherit the variable; only the process that made the
    // directory removes it.
    if (g_runtimeDir[0] != '\0' && g_owner == getpid()) {
        vyra::test::RemoveTree(g_runtimeDir);
    }
}

__attribute__((constructor)) void NormalizeTestEnvironment()
{
    for (const char *name : vyra::test::kMachineEnvironment) {
        unsetenv(name);
    }
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);

    std::string dir = vyra::test::MakeTempDir("vyra_runtime");
    if (!dir.empty() && dir.size() < sizeof(g_runtimeDir) && chmod(dir.c_str(), 0700) == 0) {
        memcpy(g_runtimeDir, dir.c_str(), dir.size() + 1);
        g_owner = getpid();
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        std::atexit(RemoveRuntimeDir);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace

namespace vyra::test {

pid_t RuntimeDirOwner() { return g_owner; }

}  // namespace vyra::test
