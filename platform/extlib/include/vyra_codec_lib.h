// What every codec library behind the operation table does alike: its state taken from the
// caller's allocator (creation in caller memory) or the heap and given back the same way, the
// handle handed out in the first word of the manager's object, the parameter record's defaults,
// and the entry function. Header-only: each library is a deliverable of its own.
#ifndef VYRA_CODEC_LIB_H
#define VYRA_CODEC_LIB_H

#include <cstdlib>
#include <cstring>
#include <new>

#include "acm_codec_ops.h"

namespace codec_lib {

// A new state, value-initialised; State has a member "release" (the caller's free, or null for
// the heap). Null when there is no memory.
template <typename State>
State *NewState(AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    void *block = alloc != nullptr ? alloc(sizeof(State), __FILE__, __LINE__) : std::malloc(sizeof(State));
    if (block == nullptr) {
        return nullptr;
    }
    auto *state = new (block) State();
    state->release = alloc != nullptr ? release : nullptr;
    return state;
}

template <typename State>
void FreeState(State *state)
{
    AcmCodecFreeFunc release = state->release;
    state->~State();
    if (release != nullptr) {
        release(state, __FILE__, __LINE__);
    } else {
        std::free(state);
    }
}

// The delete slots: a null handle is refused, any other goes back to where it came from.
template <typename State>
int32_t DeleteState(void *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    FreeState(static_cast<State *>(handle));
    return 0;
}

// The library stores its handle in the first word of the manager's object.
inline int32_t Publish(void *object, void *state)
{
    *static_cast<void **>(object) = state;
    return 0;
}

inline int32_t FillDefaults(void *codecInfo, void (*defaults)(AcmCodecInfo *))
{
    if (codecInfo == nullptr) {
        return -1;
    }
    defaults(static_cast<AcmCodecInfo *>(codecInfo));
    return 0;
}

inline int32_t HandOut(const AcmCodecOps *table, AcmCodecOps **ops)
{
    if (ops == nullptr) {
        return -1;
    }
    *ops = const_cast<AcmCodecOps *>(table);
    return 0;
}

}  // namespace codec_lib

#endif  // VYRA_CODEC_LIB_H
