// CorvalinkAutorunService: the virtual-device service (see autorun_service.h).
#include "autorun_service.h"

int main(int argc, char **argv)
{
    return vyra::autorun::Main(argc, argv, nullptr);
}
