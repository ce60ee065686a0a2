// The external-capture plug-in's entry points, bound by name by the module manager.
#include <new>
#include <vector>

#include "external_capture_manager.h"
#include "media_module.h"
#include "media_module_frame.h"

namespace {

Media *MakeExternalCapture()
{
    return new (std::nothrow) ExternalCaptureManager();
}

const media_frame::TypeRow kRows[] = {
    {kDeviceExternalCapture, MakeExternalCapture, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Fail,
     nullptr, nullptr},
};

const media_frame::Library kLibrary = {"ExternalCaptureModule", kRows, sizeof kRows / sizeof kRows[0],
                                       "DEVICE_EXTERANL_IN deregister success.", nullptr};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    media_frame::Query(kLibrary, types);
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    return media_frame::Load(kLibrary, info);
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    media_frame::Unload(kLibrary, type);
}
