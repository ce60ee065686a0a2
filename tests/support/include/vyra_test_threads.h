// Looking at the threads of the test process itself.
#ifndef VYRA_TEST_THREADS_H
#define VYRA_TEST_THREADS_H

#include <dirent.h>

#include <fstream>
#include <string>

namespace vyra::test {

// The id of a thread of this process carrying the given name, -1 when none does.
inline long ThreadIdNamed(const std::string &name)
{
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    long tid = -1;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name) {
            tid = std::stol(e->d_name);
            break;
        }
    }
    closedir(dir);
    return tid;
}

// True while a thread of this process carries the given name (as set with pthread_setname_np).
inline bool ThreadNamed(const std::string &name)
{
    return ThreadIdNamed(name) >= 0;
}

// How often a thread of this process has given up the processor of its own accord (each sleep
// or wait that blocked counts one), -1 for a thread that is gone.
inline long VoluntarySwitches(long tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_THREADS_H
