// Shared pieces of the boot's tests.
//
// A process boots once, so every boot runs in a fresh child process (a death test in the
// "threadsafe" style re-executes the test binary): the child prepares a temporary configuration
// directory with a boot list signed by a key made there and then, points the log, the crash
// dumps and the service-library directory at it, boots, and checks what happened. Its checks
// are written to standard error, which the parent shows when the child fails.
#ifndef VYRA_BOOT_TEST_FIXTURE_H
#define VYRA_BOOT_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "signing_util.h"
#include "temp_state_env.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace boottest {

inline std::string MakeTempDir()
{
    std::string dir = vyra::test::MakeTempDir("boot_test");
    if (dir.empty()) {
        throw std::runtime_error("mkdtemp failed");
    }
    return dir;
}

using vyra::test::ReadFile;

// Full path of a test service library.
inline std::string ServiceLib(const std::string &name)
{
    return std::string(BOOT_TEST_SERVICE_DIR) + "/" + name + ".so";
}

inline bool IsLoaded(const std::string &name)
{
    void *handle = dlopen(ServiceLib(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
    return false;
}

// Counts failed checks of a child.
struct Checks {
    int failures = 0;
    void Check(bool ok, const char *what, int line)
    {
        if (!ok) {
            std::fprintf(stderr, "line %d: check failed: %s\n", line, what);
            ++failures;
        }
    }
};
#define CHILD_CHECK(checks, cond) (checks).Check((cond), #cond, __LINE__)

class BootEnv {
public:
    BootEnv() : root_(MakeTempDir())
    {
        cfg_ = root_ + "/config";
        Mkdir(cfg_);
        Mkdir(cfg_ + "/os");
        Mkdir(root_ + "/keys");
        Mkdir(root_ + "/log");
        Mkdir(root_ + "/dumps");
        Mkdir(root_ + "/state");
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        setenv("BOOT_TEST_TRACE", TracePath().c_str(), 1);
        setenv(OS_SYSCTRL_LIB_DIR_ENV, BOOT_TEST_SERVICE_DIR, 1);
        unsetenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
        std::string logDir = root_ + "/log";
        (void)OsSetLogPath(logDir.c_str(), static_cast<uint32_t>(logDir.size()));
        std::string dumps = root_ + "/dumps";
        (void)OsSetTombstonePath(dumps.c_str(), static_cast<unsigned>(dumps.size()));
        key_ = signing::MakeKey(signing::Scheme::kEd25519);
        std::string keyPath = root_ + "/keys/boot_pub.pem";
        signing::WritePublicKey(key_.get(), keyPath);
        setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);
    }

    ~BootEnv() { tempstate::StopLogAndRemove(root_); }
    BootEnv(const BootEnv &) = delete;
    BootEnv &operator=(const BootEnv &) = delete;

    const std::string &Cfg() const { return cfg_; }
    const std::string &Root() const { return root_; }
    std::string ListPath() const { return cfg_ + "/os/bootfile"; }
    std::string TracePath() const { return root_ + "/trace.txt"; }
    EVP_PKEY *Key() const { return key_.get(); }

    void WriteSignedList(const std::string &text) const
    {
        signing::WriteSigned(key_.get(), signing::Scheme::kEd25519, ListPath(), text);
    }

    uint32_t Boot() const { return OsSysctrlSystemBoot(cfg_.c_str(), static_cast<uint32_t>(cfg_.size())); }

    // The lines the test services wrote, in order.
    std::vector<std::string> Trace() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(TracePath()));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The local log is written by its own thread: wait a little for a line to appear.
    bool LogHas(const std::string &text, int waitMs = 3000) const
    {
        for (int waited = 0;; waited += 10) {
            if (ReadFile(root_ + "/log/os_log.txt").find(text) != std::string::npos) {
                return true;
            }
            if (waited >= waitMs) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    static void Mkdir(const std::string &path)
    {
        if (mkdir(path.c_str(), 0700) != 0) {
            throw std::runtime_error("mkdir " + path);
        }
    }

    std::string root_;
    std::string cfg_;
    signing::Key key_;
};

// Set by a test before its boot: true once the service being waited for has done all it will
// do. Until then the start wait's clock is the monotonic clock (a service that reports late on a
// loaded machine is never taken for a silent one); from then on it runs a second ahead per
// reading, so the 10 s wait ends after ten of its 10 ms slices instead of being sat out.
inline std::function<bool()> &WaitedEnough()
{
    static std::function<bool()> waited;
    return waited;
}

inline uint64_t WaitEndsClock()
{
    static uint64_t ahead = 0;
    if (WaitedEnough() && WaitedEnough()()) {
        ahead += 1000u;
    }
    return OSGetTimestampMs() + ahead;
}

// Runs body (returning its number of failed checks) in a fresh process; the test passes when
// the child ends with 0.
template <class Body>
void RunInFreshProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 1;
            try {
                failures = body();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "exception: %s\n", e.what());
            }
            std::fflush(stderr);
            tempstate::RemoveStateDir();
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace boottest

#endif // VYRA_BOOT_TEST_FIXTURE_H
