// The walk of a CA zip archive on any file content: entries read, bounded and handed to the CA
// import (without a storage root nothing is stored).
#include <unistd.h>

#include <string>

#include "cert_manager_ca.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char path[] = "/tmp/cert_ca_zip_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        (void)cert::CertManagerCa::GetInstance()->ImportZipCaCerts(path);
    }
    close(fd);
    unlink(path);
    return 0;
}
