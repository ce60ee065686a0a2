// The DH parameter check on any file content: PEM parameters, their size and the parameter check.
#include <unistd.h>

#include <string>

#include "cert_dhp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char path[] = "/tmp/cert_dhp_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        (void)cert::CheckDhpFile(path);
    }
    close(fd);
    unlink(path);
    return 0;
}
