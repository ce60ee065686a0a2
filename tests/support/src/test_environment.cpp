// Linked into every test program: before main, the process environment is made the same on
// every machine, so a test passes or fails for what the code does, never for what the machine
// happens to export.
//
// - Nothing of the user's session is reached: no display, bus, proxy or certificate store of the
//   machine (tests start their own X servers, dbus-daemons, proxies and TLS peers).
// - The toolkit's scaling, style and OpenGL settings of the machine are ignored; the X platform
//   never loads the GL integration, so the system's GL driver (which keeps blocks it never frees
//   in libraries it unloads) stays out of the process.
// - XDG_RUNTIME_DIR always names a private directory (mode 0700) of this program, removed at
//   exit: some machines set none, others share one between all programs of the user. Programs
//   the test program starts keep its directory, and name in it the temporary directories they
//   make, which the program removes at its exit (a death test's child ends without its exit
//   handlers).
// - OpenSSL, when the program holds it, never tears itself down at exit: its exit handler
//   deletes the key whose destructor frees a thread's error state, so a thread that ends while
//   the program exits (a detached worker finishing late on a loaded machine) would leave its
//   state behind and fail the leak check at random.
// - The address sanitizer does not guess the bounds of threads' blocks of dlopened libraries'
//   thread-local variables (below), in the test program and in the programs it starts.
#include <dirent.h>
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyra_test_environment.h"
#include "vyra_test_temp_dir.h"

// The leak checker's own call, present only in a program built with it.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

namespace {

// Plain storage: this runs before the program's static constructors, so nothing here may have one.
char g_runtimeDir[PATH_MAX];
pid_t g_owner = 0;

// The note in which the processes this program starts name the directories they make.
constexpr const char kChildDirsFile[] = "/child_dirs";

// The directories the program's children noted: a death test's child ends without its exit
// handlers, so what it made (a log folder of a test environment it set up again) is removed here.
// Only directories of this user, never followed through a link; one already gone is passed over.
void RemoveDirsOfChildren()
{
    FILE *note = std::fopen((std::string(g_runtimeDir) + kChildDirsFile).c_str(), "re");
    if (note == nullptr) {
        return;
    }
    char line[PATH_MAX + 2];
    while (std::fgets(line, sizeof line, note) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        struct stat st {};
        if (line[0] == '/' && lstat(line, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
            vyra::test::RemoveTree(line);
        }
    }
    std::fclose(note);
}

void RemoveRuntimeDir()
{
    // Children started by a test inherit the variable; only the process that made the
    // directory removes it.
    if (g_runtimeDir[0] != '\0' && g_owner == getpid()) {
        RemoveDirsOfChildren();
        vyra::test::RemoveTree(g_runtimeDir);
    }
}

constexpr const char kOwnMark[] = "VYRA_TEST_RUNTIME_DIR";

// True when path is a directory of this user that only the user can enter (never a link).
bool IsPrivateDir(const char *path)
{
    struct stat st {};
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0777) == 0700;
}

// Directories of programs that ended without their exit handlers (a crash, a kill at a time
// limit) are removed by the next program, so they never pile up: each is named after the
// process that made it.
void RemoveDirsOfEndedPrograms(const std::string &base)
{
    DIR *dir = opendir(base.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = "vyra_runtime_";
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        char *end = nullptr;
        long pid = strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '_' || pid <= 0) {
            continue;
        }
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::string path = base + "/" + name;
        if (IsPrivateDir(path.c_str())) {
            vyra::test::RemoveTree(path);
        }
    }
    closedir(dir);
}

// Looked up rather than linked: most test programs have no OpenSSL, and the ones that do have
// loaded it with their libraries before this runs. Without effect when OpenSSL already started.
void KeepOpenSslUntilTheEnd()
{
    using InitCrypto = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS *);
    auto init = reinterpret_cast<InitCrypto>(dlsym(RTLD_DEFAULT, "OPENSSL_init_crypto"));
    if (init != nullptr) {
        init(OPENSSL_INIT_NO_ATEXIT, nullptr);
    }
}

// The programs a test starts (the product's services, helpers) are built with the same
// sanitizers without being test programs: they are given the option of __asan_default_options
// below through the environment. Only where this program has the leak checker.
void PassSanitizerOptionsOn()
{
    if (__lsan_do_recoverable_leak_check == nullptr) {
        return;
    }
    const char *set = std::getenv("ASAN_OPTIONS");
    std::string options = set != nullptr ? set : "";
    if (options.find("intercept_tls_get_addr") != std::string::npos) {
        return;
    }
    options += options.empty() ? "intercept_tls_get_addr=0" : ":intercept_tls_get_addr=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

__attribute__((constructor)) void NormalizeTestEnvironment()
{
    KeepOpenSslUntilTheEnd();
    PassSanitizerOptionsOn();
    for (const char *name : vyra::test::kMachineEnvironment) {
        unsetenv(name);
    }
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);

    // A program started by a test program (a death test's child, a probe run again) keeps the
    // directory of the program that started it.
    const char *inherited = std::getenv(kOwnMark);
    const char *current = std::getenv("XDG_RUNTIME_DIR");
    if (inherited != nullptr && current != nullptr && strcmp(inherited, current) == 0 &&
        IsPrivateDir(current)) {
        return;
    }

    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    RemoveDirsOfEndedPrograms(base);
    std::string dir = vyra::test::MakeTempDir("vyra_runtime_" + std::to_string(getpid()));
    if (!dir.empty() && dir.size() < sizeof(g_runtimeDir) && chmod(dir.c_str(), 0700) == 0) {
        memcpy(g_runtimeDir, dir.c_str(), dir.size() + 1);
        g_owner = getpid();
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv(kOwnMark, dir.c_str(), 1);
        setenv(vyra::test::kChildDirsNote, (std::to_string(getpid()) + ":" + dir + kChildDirsFile).c_str(), 1);
        std::atexit(RemoveRuntimeDir);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv(kOwnMark);
        unsetenv(vyra::test::kChildDirsNote);
    }
}

}  // namespace

// The address sanitizer watches the C library hand out each thread's block of a dlopened
// library's thread-local variables and records the block's bounds for the leak check. A block
// starting 16 bytes past a page it takes for one of an old C library, which kept the bounds in the
// 16 bytes before it; today's allocates the block with malloc, so those bytes are the sanitizer's
// own chunk header, and the leak check at exit scans from the allocating thread's number and
// allocation stack as if they were an address, and crashes ("Tracer caught signal 11"), at random
// on a loaded machine where the main thread's block or a new thread's falls there. Every other
// block it records as empty, so the record adds nothing: the leak check counts what the dynamic
// linker allocates, these blocks among it, as reachable and reads them from there. Weak: a
// program that defines its own sanitizer options keeps them.
extern "C" __attribute__((weak)) const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace vyra::test {

pid_t RuntimeDirOwner() { return g_owner; }

}  // namespace vyra::test
