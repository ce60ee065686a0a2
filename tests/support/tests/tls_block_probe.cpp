// Stands for a program a test starts (a service of the product, a helper): built with the tree's
// sanitizers, but not a test program. It opens the library named by its argument and keeps a
// thread whose block of the library's thread-local variables starts 16 bytes past a page until it
// exits, so that the leak check at its exit reads that block. Exits 0, or 2 when it could not set
// that up.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    void *module = argc == 2 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto block = module != nullptr ? reinterpret_cast<long *(*)()>(dlsym(module, "VyraTestTlsBlock")) : nullptr;
    int park[2];
    if (block == nullptr || pipe(park) != 0) {
        std::fprintf(stderr, "cannot open the library\n");
        return 2;
    }
    for (int i = 0; i < 1000; ++i) {
        int told[2];
        if (pipe(told) != 0) {
            return 2;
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
            return 0;
        }
        thread.join();
    }
    std::fprintf(stderr, "no thread's block started 16 bytes past a page in 1000 threads\n");
    return 2;
}
