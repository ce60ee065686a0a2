// A thread that keeps, until the process ends, a block of a dlopened library's thread-local
// variables starting 16 bytes past a page (the environment tests and their probe program).
#ifndef VYRA_TEST_TLS_BLOCK_THREAD_H
#define VYRA_TEST_TLS_BLOCK_THREAD_H

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

namespace vyra::test {

// Opens the library at path (tests/tls_block_module.cpp) and starts threads that reach its
// variables until one's block lies so (the first block of a new thread mostly does); that thread
// stays. False, with the reason on the standard error, when none could be had.
inline bool KeepAThreadWithALibraryBlockAtAPageStart(const char *path)
{
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto block = module != nullptr ? reinterpret_cast<long *(*)()>(dlsym(module, "VyraTestTlsBlock")) : nullptr;
    static int park[2] = {-1, -1};
    if (block == nullptr || (park[0] < 0 && pipe(park) != 0)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    for (int i = 0; i < 1000; ++i) {
        int told[2];
        if (pipe(told) != 0) {
            return false;
        }
        std::thread thread([&] {
            const bool atPageStart = reinterpret_cast<uintptr_t>(block()) % 4096 == 16;
            (void)!write(told[1], &atPageStart, 1);
            char c;
            if (atPageStart) {
                (void)!read(park[0], &c, 1);  // stays until the process ends
            }
        });
        bool placed = false;
        (void)!read(told[0], &placed, 1);
        close(told[0]);
        close(told[1]);
        if (placed) {
            thread.detach();
            return true;
        }
        thread.join();
    }
    std::fprintf(stderr, "no thread's block started 16 bytes past a page in 1000 threads\n");
    return false;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_TLS_BLOCK_THREAD_H
