// Window display affinity is kept in the desktop layer's capture-exclusion table, the one the
// client's own capture reads, so the two names never disagree about a window.
#include "vyra_user32.h"

#include "vyra_desktop.h"

static_assert(WDA_NONE == VYRA_DESK_AFFINITY_NONE, "one table, one value for 'captured'");
static_assert(WDA_MONITOR == VYRA_DESK_AFFINITY_EXCLUDE, "one table, one value per kind of exclusion");
static_assert(WDA_EXCLUDEFROMCAPTURE == VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE, "one table, one value per kind");

extern "C" int SetWindowDisplayAffinity(uint64_t window, uint32_t affinity)
{
    if (window == 0 || (affinity != WDA_NONE && affinity != WDA_MONITOR && affinity != WDA_EXCLUDEFROMCAPTURE)) {
        return 0;
    }
    return VyraDeskSetCaptureAffinity(window, affinity) == VYRA_DESK_OK ? 1 : 0;
}

extern "C" int GetWindowDisplayAffinity(uint64_t window, uint32_t *affinity)
{
    if (window == 0 || affinity == nullptr) {
        return 0;
    }
    *affinity = VyraDeskGetCaptureAffinity(window);
    return 1;
}
