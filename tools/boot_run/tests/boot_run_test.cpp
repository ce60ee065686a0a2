// The run program against the installed configuration of this build tree: it boots the signed
// boot list for real (log, configuration and key-management services), shows them running,
// and stops cleanly after its time or on Ctrl-C; a list that does not match its signature
// starts nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

extern char **environ;

namespace {

// The program running as a child with its standard output (and error) on a pipe.
class ProgramRun {
public:
    explicit ProgramRun(const std::vector<std::string> &args)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<char *> argv;
        std::vector<std::string> all = {BOOT_RUN_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string &a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~ProgramRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            (void)Wait();
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    bool Started() const { return pid_ > 0; }

    // Reads until text appears in the output (true) or the output ends or 120 s pass.
    bool ReadUntil(const std::string &text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (output_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            struct pollfd p = {out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buf[4096];
            ssize_t n = read(out_, buf, sizeof(buf));
            if (n <= 0) {
                return output_.find(text) != std::string::npos;
            }
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Exit status after reading the rest of the output; -1 when it did not exit normally.
    int Wait()
    {
        (void)ReadUntil("\x01never printed\x01");
        int status = 0;
        pid_t got = waitpid(pid_, &status, 0);
        pid_ = -1;
        return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

bool PathExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every service of the installed list, the media-process and media-control services among them,
// although neither runs a bus task named like itself.
const char *const kServices[] = {"omlog",          "omconfig",      "omkeymserver", "ominspect",
                                 "omdevm",         "om_diagnostics", "omcertificate", "MediaProcess",
                                 "VIDEO",          "RedarOdeDivOra", "omnms",        "AUDIO_MAIN"};

void ExpectServicesRunning(const std::string &out)
{
    for (const char *service : kServices) {
        std::string line = std::string("  ") + service;
        line += std::string(16 - std::string(service).size(), ' ') + "running\n";
        EXPECT_NE(out.find(line), std::string::npos) << service << "\n" << out;
    }
    // Their bus tasks: the log service's, the configuration service's request task and the
    // key-management service's two tasks, the inspection service's task, the device-management
    // service's task, the diagnostics service's two message tasks, the certificate service's
    // two tasks, the media-process service's task, the media-control service's request task and
    // the audio service's control and recovery tasks.
    for (const char *task : {"omLogTask", "MSG_TASK", "keymServerTask", "keymRandTask", "iom_srv_task", "devmmsgtask", "diagNetdTask",
                             "diagnosisTask", "task_main",
                             "task_use_cert", "sysctrl", "MediaProcTask", "MediaCtlSrvTask", "AUDIOCTRL",
                             "AUDIORECOVERY"}) {
        EXPECT_NE(out.find(std::string("  ") + task + "\n"), std::string::npos) << task << "\n" << out;
    }
}

TEST(BootRun, BootsTheInstalledListShowsTheServicesAndStopsAfterItsTime)
{
    vyra::test::TempDir storage;
    ASSERT_FALSE(storage.path().empty());
    ProgramRun run({"--storage", storage.path(), "--seconds", "1"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    ExpectServicesRunning(run.Output());
    EXPECT_NE(run.Output().find("Stopped\n"), std::string::npos) << run.Output();
    // The services really worked in the storage directory: the key-management service made its
    // key directory and the configuration service its database.
    EXPECT_TRUE(PathExists(storage / "keym"));
    EXPECT_TRUE(PathExists(storage / "data/db/config.db"));
}

TEST(BootRun, CtrlCStopsCleanly)
{
    vyra::test::TempDir storage;
    ASSERT_FALSE(storage.path().empty());
    ProgramRun run({"--config", BOOT_RUN_CONFIG, "--storage", storage.path()});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("Running; Ctrl-C stops\n")) << run.Output();
    ExpectServicesRunning(run.Output());
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    // Services may still print between the two lines (a late log registration): only their order counts.
    const size_t stopping = run.Output().find("Stopping on Ctrl-C\n");
    ASSERT_NE(stopping, std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("Stopped\n", stopping), std::string::npos) << run.Output();
}

TEST(BootRun, ChangedBootListStartsNothing)
{
    vyra::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A copy of the installed configuration whose list gained a line after it was signed.
    const std::string config = dir / "config";
    ASSERT_EQ(system(("cp -r '" + std::string(BOOT_RUN_CONFIG) + "' '" + config + "'").c_str()), 0);
    std::string list = vyra::test::ReadFile(config + "/os/bootfile");
    WriteFile(config + "/os/bootfile", list + "extra omkeymserver VyraKeymTaskMain 1 0\n");
    ProgramRun run({"--config", config, "--storage", dir / "storage", "--seconds", "1"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_NE(run.Output().find("Boot failed: 0x800a0006"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("running"), std::string::npos) << run.Output();
}

TEST(BootRun, BadOptionsAreRefused)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--seconds", "x"},
                                          std::vector<std::string>{"--seconds"},
                                          std::vector<std::string>{"--colour", "red"}}) {
        ProgramRun run(args);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 2) << run.Output();
        EXPECT_NE(run.Output().find("usage: vyra_boot_run"), std::string::npos) << run.Output();
    }
}

}  // namespace
