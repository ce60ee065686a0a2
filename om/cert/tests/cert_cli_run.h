// Runs a command-line tool of the system (openssl, sha256sum) as an independent check of what
// the service wrote: nothing on its standard input (it can never wait for a typed pass phrase),
// its standard error dropped; returns its exit code and its standard output.
#ifndef CERT_CLI_RUN_H
#define CERT_CLI_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace certsrv {

inline int RunTool(const std::vector<std::string> &argvIn, std::string *out)
{
    std::vector<const char *> argv;
    for (const auto &a : argvIn) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFds[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char *const *>(argv.data()), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(pipeFds[1]);
    std::string text;
    char buf[512];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buf, sizeof(buf))) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out != nullptr) {
        *out = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int Openssl(std::vector<std::string> args, std::string *out)
{
    args.insert(args.begin(), "openssl");
    return RunTool(args, out);
}

}  // namespace certsrv

#endif
