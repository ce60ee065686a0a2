// Wfdprobe: asks the Wi-Fi display support library whether this PC's WLAN can carry Miracast
// and leaves the answer, "1" or "0", in "data.txt" of the current folder for the GUI's
// diagnosis. No arguments, no window; the exit status is always 0.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "WfdSupport.h"

int main()
{
    // The library beside the program, by its absolute path as the client loads it: never one
    // found in the current folder or on a search path.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    path = path.substr(0, path.rfind('/') + 1) + "WfdSupport.so";
    void *lib = path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (lib == nullptr) {
        std::printf("APP failed to load wfdsupport.dll\n");
        std::fflush(stdout);
        return 0;
    }
    auto supported = reinterpret_cast<IsMiracastSupportedByWlanFunc>(dlsym(lib, WFD_SUPPORT_FUNCTION));
    if (supported == nullptr) {
        std::printf("app faild to load ismiracastsupport by wlan\n");
        std::fflush(stdout);
        dlclose(lib);
        return 0;
    }
    const bool answer = supported();
    // An answer file that cannot be written is not reported: the diagnosis then finds none.
    if (FILE *f = std::fopen("data.txt", "w")) {
        std::fputs(answer ? "1" : "0", f);
        std::fclose(f);
    }
    dlclose(lib);
    return 0;
}
