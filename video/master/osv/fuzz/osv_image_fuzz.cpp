// The three image head readers and the requirement check on any file content. The input is
// held in an in-memory file that the readers open by its path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "osv_image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("osv_image_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    uint32_t w = 0u;
    uint32_t h = 0u;
    uint32_t d = 0u;
    (void)OsvReadJpegHead(path.c_str(), &w, &h, &d);
    (void)OsvReadPngHead(path.c_str(), &w, &h, &d);
    (void)OsvReadBmpHead(path.c_str(), &w, &h, &d);
    const OsvImageRequirement req{16u, 4096u, 16u, 4096u, 1u, 64u, 7u};
    (void)checkImageRequirement(path.c_str(), &req);
    return 0;
}
