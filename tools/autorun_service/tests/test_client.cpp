// A client of the virtual-device service in a process of its own, so that a test decides the
// environment the service reads from the caller: "<operation> [argument]" -> "<code> <result>".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vyra_vdev.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        return 2;
    }
    int32_t result = -1000;
    int rc = VYRA_VDEV_ERR_PARAM;
    if (std::strcmp(argv[1], "SetVisibility") == 0 && argc == 3) {
        rc = VyraVdevSetVisibility(std::atoi(argv[2]), &result);
    } else if (std::strcmp(argv[1], "CreateVirtualDisplay") == 0 && argc == 3) {
        rc = VyraVdevCreateVirtualDisplay(argv[2], &result);
    } else if (std::strcmp(argv[1], "DestroyVirtualDisplay") == 0) {
        rc = VyraVdevDestroyVirtualDisplay(&result);
    }
    std::printf("%d %d\n", rc, static_cast<int>(result));
    return 0;
}
