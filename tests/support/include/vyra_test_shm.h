// Named shared memory as the kernel sees it from inside a test process.
#ifndef VYRA_TEST_SHM_H
#define VYRA_TEST_SHM_H

#include <cstddef>
#include <fstream>
#include <string>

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

}  // namespace vyratest

#endif
