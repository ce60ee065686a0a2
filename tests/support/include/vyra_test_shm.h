// Named shared memory as the kernel sees it from inside a test process.
#ifndef VYRA_TEST_SHM_H
#define VYRA_TEST_SHM_H

#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/mman.h>

namespace vyratest {

// Mappings of the named block that this process holds, read from the kernel's own list.
inline size_t MappingsOf(const std::string &name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    size_t n = 0;
    while (std::getline(maps, line)) {
        const size_t at = line.find("/dev/shm/");
        if (at != std::string::npos && line.compare(at + 9u, std::string::npos, name) == 0) {
            ++n;
        }
    }
    return n;
}

// Removes every named shared-memory object whose name starts with prefix (what a test's maps
// and pools left behind).
inline void UnlinkShmWithPrefix(const std::string &prefix)
{
    if (DIR *dir = opendir("/dev/shm")) {
        while (dirent *e = readdir(dir)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                shm_unlink((std::string("/") + e->d_name).c_str());
            }
        }
        closedir(dir);
    }
}

}  // namespace vyratest

#endif
