// Looking at the threads of the test process itself.
#ifndef VYRA_TEST_THREADS_H
#define VYRA_TEST_THREADS_H

#include <dirent.h>

#include <fstream>
#include <string>

namespace vyra::test {

// True while a thread of this process carries the given name (as set with pthread_setname_np).
inline bool ThreadNamed(const std::string &name)
{
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_THREADS_H
