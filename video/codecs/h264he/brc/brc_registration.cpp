// The plug-in hands the adapter library's default encode blocks their bit-rate controller: one
// new controller per block, so channels never share rate-control state. Withdrawn when the
// plug-in is unloaded.
#include <new>

#include "jbx_ext_brc.h"
#include "vid_params_provider.h"

namespace {

void *CreateController(mfxExtBRC *buffer)
{
    JbxExtBRC *brc = new (std::nothrow) JbxExtBRC(kJbxBrcFrameSizeCeiling);
    if (brc != nullptr) {
        JbxExtBrcFillBuffer(*buffer, brc);
    }
    return brc;
}

void DestroyController(void *controller)
{
    delete static_cast<JbxExtBRC *>(controller);
}

struct Registration {
    Registration() { g_paramsProviderFactory.SetBrcControllerFactory(CreateController, DestroyController); }
    ~Registration() { g_paramsProviderFactory.SetBrcControllerFactory(nullptr, nullptr); }
};

const Registration g_registration;

} // namespace
