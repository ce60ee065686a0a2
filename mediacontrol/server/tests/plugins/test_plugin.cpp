// A media-control plug-in of the server tests: it announces a type of its own and tells the
// log when the server loads it; one variant refuses to load.
#include <vector>

#include "media_logger.h"
#include "media_module.h"

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->push_back(0x7F00000u + (SERVER_TEST_VARIANT << 16));
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "load", "server_test_plugin", __LINE__, "test plugin %s loaded",
                          info->modulePath.c_str());
    return SERVER_TEST_VARIANT == 2 ? -1 : 0;
}
