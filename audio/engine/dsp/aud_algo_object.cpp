// The generic create and delete of the engine's algorithm objects.
#include "aud_algo_object.h"

#include <cstdlib>
#include <cstring>

namespace {

// Walks down from the last record and skips blocks without libOwned, so memory supplied through
// the request is left to its owner.
void FreeOwned(AudAlgoMemRec *recs, uint32_t count)
{
    // Block 0 is the instance the list was read from: freed last.
    for (uint32_t i = count; i-- > 0;) {
        if (recs[i].libOwned != 0 && recs[i].base != nullptr) {
            std::free(recs[i].base);
            recs[i].base = nullptr;
        }
    }
}

}  // namespace

extern "C" AudAlgoObject *AudAlgoCreate(const AudAlgoClass *cls, const void *params, int32_t heapErr, int32_t *err)
{
    AudAlgoMemRec recs[AUD_ALGO_MAX_BLOCKS];
    std::memset(recs, 0, sizeof(recs));
    uint32_t count = AUD_ALGO_MAX_BLOCKS;
    int32_t ret = cls->pfnMemRequest(params, recs, &count);
    if (ret != 0) {
        *err = ret;
        return nullptr;
    }
    // A count of zero is refused because block 0 must exist to hold the object.
    if (count == 0 || count > AUD_ALGO_MAX_BLOCKS || count > cls->pfnMaxBlocks()) {
        *err = heapErr;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (recs[i].base == nullptr && recs[i].size != 0) {
            recs[i].base = std::calloc(1, recs[i].size);
            if (recs[i].base == nullptr) {
                // With i as the count, a failure at block 2 releases block 1, then block 0.
                FreeOwned(recs, i);
                *err = heapErr;
                return nullptr;
            }
            recs[i].libOwned = 1;
        } else if (recs[i].base != nullptr) {
            // Supplied memory is cleared too, so pfnInit finds zeroed blocks whichever way they
            // were obtained.
            std::memset(recs[i].base, 0, recs[i].size);
        }
    }
    auto *obj = static_cast<AudAlgoObject *>(recs[0].base);
    // Set before pfnInit runs; AudAlgoDelete later reaches the class through this pointer.
    obj->cls = cls;
    ret = cls->pfnInit(obj, recs, params);
    if (ret != 0) {
        FreeOwned(recs, count);
        *err = ret;
        return nullptr;
    }
    *err = 0;
    return obj;
}

extern "C" void AudAlgoDelete(AudAlgoObject *obj)
{
    // The list is a local copy, so it stays readable after the instance itself is freed.
    AudAlgoMemRec recs[AUD_ALGO_MAX_BLOCKS];
    std::memset(recs, 0, sizeof(recs));
    uint32_t count = AUD_ALGO_MAX_BLOCKS;
    if (obj->cls->pfnMemList(obj, recs, &count) != 0 || count > AUD_ALGO_MAX_BLOCKS) {
        return;
    }
    FreeOwned(recs, count);
}
