// The decoder's processor report, over the decoder context.
#include "kernels/h264d_arch.h"
#include "syntax/h264d_context.h"

extern "C" int32_t QV264D_GetAsmInfo(void *decoder)
{
    if (decoder == nullptr) {
        return static_cast<int32_t>(IQV264D_ERR_HANDLE_NULL);
    }
    return h264d::GetAsmInfo(static_cast<const h264d::DecObj *>(decoder));
}
