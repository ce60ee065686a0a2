// The walk of a CA zip archive on any file content: entries read, bounded and handed to the CA
// import (without a storage root nothing is stored).
#include <unistd.h>

#include <string>

#include "cert_manager_ca.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = vyra::test::MakeProgramTempDir("cert_ca_zip_fuzz");
    std::string name = dir + "/inputXXXXXX";
    char *path = name.data();
    const int fd = dir.empty() ? -1 : mkstemp(path);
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
