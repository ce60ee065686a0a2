// Arguments or an environment laid out as exec takes them: pointers to the strings, ended by a
// null pointer. Made before a fork: a test program has threads (timers, bus readers, workers),
// and a child that allocates can stop for good on a lock one of them held at the fork, so the
// child may only use what is ready (close, dup2, open, exec, _exit). And a program run with its
// output read back.
#ifndef VYRA_TEST_EXEC_H
#define VYRA_TEST_EXEC_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vyra::test {

class ExecList {
public:
    explicit ExecList(std::vector<std::string> strings) : strings_(std::move(strings))
    {
        pointers_.reserve(strings_.size() + 1);
        for (std::string &s : strings_) {
            pointers_.push_back(s.data());
        }
        pointers_.push_back(nullptr);
    }
    // The pointers name the strings held here: neither copied nor moved.
    ExecList(const ExecList &) = delete;
    ExecList &operator=(const ExecList &) = delete;

    char *const *data() const { return pointers_.data(); }
    const char *front() const { return pointers_.front(); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

// This process's environment with the given "NAME=value" entries in place of its own.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string> &settings)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string &s : settings) {
            const size_t name = s.find('=') + 1;
            replaced = replaced || std::strncmp(*e, s.c_str(), name) == 0;
        }
        if (!replaced) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// Ends a child the test started (SIGTERM unless told otherwise) and reaps it; *pid becomes -1. A
// pid of 0 or below is no child: nothing is done.
// In a forked child before its exec: closes every descriptor above standard error but keep. A
// server started by a test otherwise holds whatever the test had open, among them a death test's
// status pipe: the test's parent then waits for the pipe's end as long as the server lives, and a
// server left behind by a child that crashed holds it for ever.
inline void CloseInheritedFds(int keep = -1)
{
    if (keep > 3) {
        (void)close_range(3u, static_cast<unsigned>(keep) - 1u, 0);
    }
    (void)close_range(keep >= 3 ? static_cast<unsigned>(keep) + 1u : 3u, ~0u, 0);
}

inline void EndChild(pid_t *pid, int signal = SIGTERM)
{
    if (*pid > 0) {
        kill(*pid, signal);
        int status = 0;
        waitpid(*pid, &status, 0);
        *pid = -1;
    }
}

// Runs args[0] (a path) with exactly env, in workDir when one is given: its standard output,
// with its exit status in *status (128 + the signal for a killed one, -1 when it did not run).
// The child is reaped before this returns.
inline std::string RunCapturingOutput(const std::vector<std::string> &args, const std::vector<std::string> &env,
                                      int *status, const std::string &workDir = std::string())
{
    ExecList argv(args);
    ExecList envp(env);
    *status = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    if (pid == 0) {
        dup2(out[1], 1);
        CloseInheritedFds();
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            _exit(126);
        }
        execve(argv.front(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    int raw = 0;
    pid_t r;
    while ((r = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
    }
    if (r == pid) {
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return text;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_EXEC_H
