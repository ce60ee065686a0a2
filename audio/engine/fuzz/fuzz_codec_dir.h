// The folder of the engine's codec libraries for a fuzz target: lib/ beside the folder of the
// running program, as the build lays them out.
#ifndef FUZZ_CODEC_DIR_H
#define FUZZ_CODEC_DIR_H

#include <cstdlib>
#include <string>

#include <unistd.h>

inline std::string FuzzCodecDir()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        std::abort();
    }
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/')) + "/../lib/";
}

#endif
