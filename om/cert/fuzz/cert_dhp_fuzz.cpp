// The DH parameter check on any file content: PEM parameters, their size and the parameter check.
#include <unistd.h>

#include <string>

#include "cert_dhp.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = vyra::test::MakeProgramTempDir("cert_dhp_fuzz");
    std::string name = dir + "/inputXXXXXX";
    char *path = name.data();
    const int fd = dir.empty() ? -1 : mkstemp(path);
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
