// A private PulseAudio server for a test program: its own runtime folder, socket and modules,
// started with the script the test gives (null sinks, sine sources), found by clients through
// PULSE_SERVER, and ended by its pid. Independent checks run pactl, parec and pacat against it.
#ifndef VYRA_TEST_PULSE_H
#define VYRA_TEST_PULSE_H

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vyra_test_exec.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace vyra::test {

// A player or recorder a test starts stands for a user's application, whose audio thread a
// desktop's real-time helper runs at a real-time priority. Without it a loaded machine starves the
// tool rather than the program under test, and the sink renders the tool's gap as silence. Where
// the priority is refused the tool keeps normal scheduling.
inline void RealTimeSoundClient(pid_t pid)
{
    sched_param param{};
    param.sched_priority = 5;
    (void)sched_setscheduler(pid, SCHED_RR, &param);
}

class PulseServer {
public:
    // modules: lines of the start script after the native protocol, e.g.
    // "load-module module-null-sink sink_name=spk rate=48000".
    // The server runs its sinks' and sources' threads at real-time priority, as a desktop's sound
    // server does through its real-time helper (where the priority is refused it keeps normal
    // scheduling): at normal priority a loaded machine starved the null sink's clock, and the
    // gaps it left in what the program recorded were the machine's, not the program's. Its main
    // thread takes the tools' real-time priority too: it moves every client's sound between the
    // sockets and the sinks, so held off, it let the sink play a player's silence and gave the
    // program's capture nothing for as long, a hole the server made before the program saw it.
    explicit PulseServer(const std::vector<std::string> &modules) : dir_("pulse")
    {
        const std::string script = dir_.path() + "/default.pa";
        std::string text = "load-module module-native-protocol-unix socket=" + Socket() + " auth-anonymous=1\n";
        for (const std::string &m : modules) {
            text += m + "\n";
        }
        WriteBytes(script, text.data(), text.size());
        for (const char *sub : {"/home", "/runtime", "/config"}) {
            mkdir((dir_.path() + sub).c_str(), 0700);
        }
        setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1);
        Start();
    }
    ~PulseServer()
    {
        End(SIGTERM);
        unsetenv("PULSE_SERVER");
    }
    // Ends the server at once (SIGKILL, as a crash would), by its pid; its socket stays behind.
    void Kill() { End(SIGKILL); }
    // Starts the server with its start script again, on the same socket; ready() tells whether it
    // answers. A server still running is ended first.
    void Start()
    {
        End(SIGTERM);
        ended_.clear();
        troubled_ = false;
        const std::string script = dir_.path() + "/default.pa";
        ExecList env(EnvironmentWith({"HOME=" + dir_.path() + "/home", "XDG_RUNTIME_DIR=" + dir_.path() + "/runtime",
                                      "XDG_CONFIG_HOME=" + dir_.path() + "/config",
                                      "PULSE_RUNTIME_PATH=" + dir_.path() + "/runtime"}));
        std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                      "--realtime=yes", "--high-priority=yes", "--no-cpu-limit", "--log-target=stderr"};
        if (TraceFolder() != nullptr) {
            args.insert(args.end(), {"--log-level=debug", "--log-time=yes"});
        }
        args.insert(args.end(), {"-F", script});
        ExecList argv(args);
        const std::string log = Log();
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test process however that ends: a fresh child process
            // leaves through _Exit and a failed one without its destructors.
            (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            CloseInheritedFds();
            execve("/usr/bin/pulseaudio", argv.data(), env.data());
            _exit(127);
        }
        // A loaded machine can take many seconds to bring a server up: wait until it answers or its
        // process ends, with a wide bound only against a server that hangs.
        bool exited = false;
        ready_ = pid_ > 0 && WaitFor([this, &exited] {
                     int status = 0;
                     if (waitpid(pid_, &status, WNOHANG) == pid_) {
                         exited = true;
                         pid_ = -1;
                         return true;
                     }
                     return Pactl("info") == 0;
                 }, 90000) && !exited;
        if (ready_) {
            RealTimeSoundClient(pid_);  // the server's main thread; its other threads keep theirs
        }
        if (!ready_) {
            std::fprintf(stderr, "pulseaudio did not answer (%s); its log:\n%s\n",
                         exited ? "it ended" : "still running", Output("cat '" + log + "'").c_str());
        }
    }
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    bool ready() const { return ready_; }
    // The server's process (its main thread's id), -1 while none runs.
    pid_t pid() const { return pid_; }
    std::string Socket() const { return dir_.path() + "/native"; }
    const std::string &dir() const { return dir_.path(); }

    // Runs pactl with the arguments (a shell word list); its exit status. Arguments taken from
    // pactl's own output (a module's index from Output) end in a newline, which would end the
    // shell's command before the redirection: the status would be an empty command's, always 0,
    // and pactl's complaints would land in the test's output. Trailing white space is left out.
    int Pactl(std::string args) const
    {
        while (!args.empty() && (args.back() == '\n' || args.back() == ' ' || args.back() == '\t')) {
            args.pop_back();
        }
        return Run("pactl " + args + " >/dev/null 2>&1");
    }
    // Runs a command with PULSE_SERVER set for this server; its exit status. The command (a player
    // or recorder, mostly) runs as a sound client of a desktop would: the calling thread takes the
    // priority for the fork, which the child inherits, and puts its own back.
    static int Run(const std::string &command)
    {
        int policy = SCHED_OTHER;
        sched_param before{};
        const bool known = pthread_getschedparam(pthread_self(), &policy, &before) == 0;
        RealTimeSoundClient(0);
        int rc = system(command.c_str());
        if (known) {
            (void)pthread_setschedparam(pthread_self(), policy, &before);
        }
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The output of a command.
    static std::string Output(const std::string &command)
    {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (p == nullptr) {
            return out;
        }
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) {
            out.append(buffer, n);
        }
        pclose(p);
        return out;
    }

    // Whether the server still runs. One that ended by itself is reaped here and how it ended is
    // kept: a case that finds it gone fails with that (ended()) rather than with the refusals of
    // every pactl after it.
    bool running()
    {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) {
            return true;
        }
        char how[160];
        std::snprintf(how, sizeof(how), "the private pulseaudio (pid %d) had ended by itself (%s %d)",
                      static_cast<int>(pid_), WIFSIGNALED(status) ? "signal" : "exit status",
                      WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        ended_ = std::string(how) + "; its log's end:\n" + Output("tail -n 40 '" + Log() + "'");
        KeepTrace();
        pid_ = -1;
        ready_ = false;
        return false;
    }
    // How the server ended by itself, with its log's end; empty while it runs or when the test
    // ended it.
    const std::string &ended() const { return ended_; }
    // Why a client of this process could not reach the server now, empty when it can: the server
    // ended (how, as ended() says), its socket is gone while it runs, or PULSE_SERVER no longer
    // names it. Each leaves every client after it with "Connection refused".
    std::string unreachable()
    {
        if (!running()) {
            return ended_.empty() ? std::string("the private pulseaudio does not run") : ended_;
        }
        std::string why;
        struct stat st {};
        const char *named = getenv("PULSE_SERVER");
        if (lstat(Socket().c_str(), &st) != 0) {
            why = "the private pulseaudio (pid " + std::to_string(pid_) + ") runs but its socket " + Socket() + " is gone";
        } else if (named == nullptr || "unix:" + Socket() != named) {
            why = std::string("PULSE_SERVER is ") + (named != nullptr ? "\"" + std::string(named) + "\"" : "unset") +
                  ", not the private pulseaudio's socket " + Socket();
        }
        troubled_ = troubled_ || !why.empty();
        return why;
    }

private:
    // VYRA_TEST_PULSE_TRACE=<folder> traces a server that fails its clients: it logs at debug
    // level with times, and the whole log of one that ended by itself or was found unreachable is
    // copied there (named by its pid) before its folder goes.
    static const char *TraceFolder()
    {
        const char *folder = getenv("VYRA_TEST_PULSE_TRACE");
        return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
    }
    std::string Log() const { return dir_.path() + "/pulse.log"; }
    void KeepTrace() const
    {
        if (TraceFolder() != nullptr) {
            (void)Run("cp '" + Log() + "' '" + TraceFolder() + "/pulse." + std::to_string(pid_) + ".log'");
        }
    }
    void End(int signal)
    {
        if (pid_ > 0 && !running()) {
            // A server that ended before the test asked makes every later case fail with
            // "Connection refused": say how it ended and what it logged last, so the cause is seen.
            std::fprintf(stderr, "%s\n", ended_.c_str());
        }
        if (pid_ > 0) {
            kill(pid_, signal);
            int status = 0;
            waitpid(pid_, &status, 0);
            if (troubled_) {
                KeepTrace();
            }
            pid_ = -1;
        }
        ready_ = false;
    }

    TempDir dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string ended_;
    bool troubled_ = false;  // found unreachable while it ran
};

}  // namespace vyra::test

#endif  // VYRA_TEST_PULSE_H
