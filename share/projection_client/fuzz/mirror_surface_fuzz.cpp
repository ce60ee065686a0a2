// The application's surface notices of the mirrored screen as the C API hands them on: any
// kind, mode, declared text length and text. What must hold: nothing is read outside the notice
// (a declared length past its end is refused), and a refused notice or a kind-0 text without
// a surface id leaves the kept surface as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_internal.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return MirrorCastBlockInit() == 0u;
    }();
    if (!ready) {
        std::abort();
    }
    // An exact copy, so that a read past the notice is a read past its allocation.
    uint8_t *notice = static_cast<uint8_t *>(std::malloc(size != 0u ? size : 1u));
    if (notice == nullptr) {
        return 0;
    }
    if (size != 0u) {
        std::memcpy(notice, data, size);
    }
    (void)MirrorDealSurfaceInfo(notice, static_cast<uint32_t>(size));
    std::free(notice);
    return 0;
}
