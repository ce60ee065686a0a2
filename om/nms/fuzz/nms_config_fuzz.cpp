// The three configuration readers over any file: the first byte picks the reader.
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "nms_internal.h"

// Copies the input after its first byte into an anonymous memory file and runs one reader on it by
// path, each time with a fresh result object. The readers' return codes are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0u) {
        return 0;
    }
    const int fd = memfd_create("nms_fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data + 1, size - 1u) == static_cast<ssize_t>(size - 1u)) {
        // Opening this path gives a new file offset of zero, so the reader starts at the first
        // byte without a seek.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        switch (data[0] % 3u) {
            case 0: {
                NmsConfigMngr cfg;
                (void)NmsLoadNmsConfigFile(path.c_str(), &cfg);
                break;
            }
            case 1: {
                NmsConfigMngr cfg;
                (void)NmsLoadCwmpConfigFile(path.c_str(), &cfg);
                break;
            }
            default: {
                NmsPortMap map{};
                (void)NmsLoadPortMapFile(path.c_str(), &map);
                break;
            }
        }
    }
    close(fd);
    return 0;
}
