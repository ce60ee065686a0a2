// Runs a scenario in a forked child process and brings back what it observed.
//
// The allocator's mode is fixed per process by its first call, so every monitored scenario
// needs a process of its own whose first action switches monitoring on. The parent process
// of these tests never calls the library; the child records its observations with Put() and
// the parent asserts on them.
#ifndef OS_MEM_TESTS_CHILD_RUN_H
#define OS_MEM_TESTS_CHILD_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "vyra_os_mem.h"

namespace memtest {

class ChildOut {
public:
    void Put(const std::string &key, const std::string &value) { data_ += key + '\0' + std::to_string(value.size()) + '\n' + value; }
    void Put(const std::string &key, long long value) { Put(key, std::to_string(value)); }
    void Put(const std::string &key, const char *value) { Put(key, std::string(value == nullptr ? "(null)" : value)); }
    const std::string &data() const { return data_; }

private:
    std::string data_;
};

struct ChildResult {
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
    std::map<std::string, std::string> values;

    std::string operator[](const std::string &key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string("<missing ") + key + ">" : it->second;
    }
    long long Num(const std::string &key) const { return std::strtoll((*this)[key].c_str(), nullptr, 0); }
};

inline ChildResult RunChild(const std::function<void(ChildOut &)> &body)
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    // Default dump directories of the child land in a directory of its own, removed afterwards.
    const char *tmp = std::getenv("TMPDIR");
    std::string stateDir = std::string(tmp != nullptr ? tmp : "/tmp") + "/os_mem_state_" + std::to_string(getpid());
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
        ChildOut out;
        body(out);
        const std::string &d = out.data();
        size_t off = 0;
        while (off < d.size()) {
            ssize_t w = write(fds[1], d.data() + off, d.size() - off);
            if (w <= 0) {
                break;
            }
            off += static_cast<size_t>(w);
        }
        _exit(0);  // no exit handlers: the parent owns the test framework's state
    }
    close(fds[1]);
    std::string all;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        all.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::system(("rm -rf '" + stateDir + "'").c_str());
    if (WIFEXITED(status)) {
        result.exitedNormally = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nul = all.find('\0', pos);
        size_t nl = all.find('\n', nul);
        if (nul == std::string::npos || nl == std::string::npos) {
            break;
        }
        std::string key = all.substr(pos, nul - pos);
        size_t len = std::strtoull(all.substr(nul + 1, nl - nul - 1).c_str(), nullptr, 10);
        result.values[key] = all.substr(nl + 1, len);
        pos = nl + 1 + len;
    }
    return result;
}

// Report texts gathered in the child, one entry per call of the report function.
struct Collected {
    std::string text;
    int parts = 0;
    std::string partsJoined;  // parts separated by '|'
};
inline Collected &Collector()
{
    static Collected c;
    return c;
}
inline void CollectReport(const char *text, uint32_t len)
{
    Collected &c = Collector();
    std::string part(text, len);
    c.text += part;
    if (c.parts++ != 0) {
        c.partsJoined += '|';
    }
    c.partsJoined += part;
}
inline void ResetCollector() { Collector() = Collected(); }

inline int CountOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) {
        ++n;
    }
    return n;
}

inline std::string StatusText()
{
    ResetCollector();
    int rc = OsMemGetMemStatus(CollectReport);
    return rc == 0 ? Collector().text : "rc=" + std::to_string(rc);
}

inline std::string ScanText()
{
    ResetCollector();
    int rc = OsMemGetMemScan(CollectReport);
    return rc == 0 ? Collector().text : "rc=" + std::to_string(rc);
}

}  // namespace memtest

#endif
