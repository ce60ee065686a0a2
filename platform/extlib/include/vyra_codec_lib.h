// What every codec library behind the operation table does alike: its state taken from the
// caller's allocator (creation in caller memory) or the heap and given back the same way, the
// handle handed out in the first word of the manager's object, the creation, delete and control
// slots around the library's own opening, closing and parameter checks, the opening of a decode
// call, the parameter record's defaults, and the entry function. Header-only: each library is a
// deliverable of its own.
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

// The creation slots: a null object is refused (-1); the state comes from the caller's allocator
// or the heap (-2 when there is none) with the library's defaults; <open> starts the coder, and
// when it cannot (false) <drop> gives back whatever the state holds and the call answers -2; the
// handle goes into the object's first word.
template <typename State, typename Open, typename Drop = void (*)(State *)>
int32_t CreateState(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release,
                    void (*defaults)(AcmCodecInfo *), Open open, Drop drop = FreeState<State>)
{
    if (object == nullptr) {
        return -1;
    }
    State *state = NewState<State>(alloc, release);
    if (state == nullptr) {
        return -2;
    }
    defaults(&state->info);
    if (!open(state)) {
        drop(state);
        return -2;
    }
    return Publish(object, state);
}

// The four creation entries of the table, plain and in the caller's memory, for encoder and
// decoder, over the one creation of a library that makes both.
template <int32_t (*Create)(void *, bool, AcmCodecAllocFunc, AcmCodecFreeFunc)>
struct CreateEntries {
    static int32_t Dec(void *object) { return Create(object, false, nullptr, nullptr); }
    static int32_t Enc(void *object) { return Create(object, true, nullptr, nullptr); }
    static int32_t DecEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
    {
        return Create(object, false, alloc, release);
    }
    static int32_t EncEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
    {
        return Create(object, true, alloc, release);
    }
};

// Gives back a state that holds an encoder or a decoder (the other one null), then its block.
template <typename State, typename CloseEnc, typename CloseDec>
void ReleaseCoders(State *state, CloseEnc closeEnc, CloseDec closeDec)
{
    if (state->enc != nullptr) {
        closeEnc(state->enc);
    }
    if (state->dec != nullptr) {
        closeDec(state->dec);
    }
    FreeState(state);
}

// A delete slot whose state holds more than its block: <drop> closes the coder and gives the
// block back.
template <typename State, typename Drop>
int32_t DeleteState(void *handle, Drop drop)
{
    if (handle == nullptr) {
        return -1;
    }
    drop(static_cast<State *>(handle));
    return 0;
}

// The control slots: a null handle or record is refused (-1); GET_STATE copies the parameter
// record out; SET_STATE and SET_PARAM hand the new record to <set>, which answers for it; any
// other command is unknown (-3).
template <typename State, typename Set>
int32_t ControlState(void *handle, uint32_t cmd, void *record, Set set)
{
    if (handle == nullptr || record == nullptr) {
        return -1;
    }
    State *state = static_cast<State *>(handle);
    switch (cmd) {
    case ACM_CODEC_CTRL_GET_STATE:
        std::memcpy(record, &state->info, sizeof(AcmCodecInfo));
        return 0;
    case ACM_CODEC_CTRL_SET_STATE:
    case ACM_CODEC_CTRL_SET_PARAM:
        return set(state, *static_cast<const AcmCodecInfo *>(record));
    default:
        return -3;
    }
}

// The most one decode call writes when the caller states no room: the manager's work buffer.
constexpr uint32_t kDefaultDecodeRoom = 1152;

// The record a decode slot works on, or null (the call answers -1) when the handle, the record,
// the state's decoder or the output is missing; *state is the handle's state.
template <typename State>
AcmDecArgs *DecodeRecord(void *handle, void *decodeRecord, State **state)
{
    if (handle == nullptr || decodeRecord == nullptr) {
        return nullptr;
    }
    *state = static_cast<State *>(handle);
    auto *args = static_cast<AcmDecArgs *>(decodeRecord);
    return (*state)->dec == nullptr || args->psOut == nullptr ? nullptr : args;
}

// The room the caller states in samples (<fallback> when it states none); the record's count is
// cleared for the answer.
inline uint32_t TakeRoom(AcmDecArgs *args, uint32_t fallback)
{
    const uint32_t room = args->ulSamples != 0 ? args->ulSamples : fallback;
    args->ulSamples = 0;
    return room;
}

// The record an encode slot works on, or null (the call answers -1) when the handle, the record,
// the input or the output is missing. *state is the handle's state and *room the room the caller
// states in bytes (0: none); once there is a record its byte count is cleared for the answer.
template <typename State>
AcmEncArgs *EncodeRecord(void *handle, void *encodeRecord, State **state, uint32_t *room)
{
    if (handle == nullptr || encodeRecord == nullptr) {
        return nullptr;
    }
    *state = static_cast<State *>(handle);
    auto *args = static_cast<AcmEncArgs *>(encodeRecord);
    *room = args->ulOutBytes;
    args->ulOutBytes = 0;
    return args->psIn == nullptr || args->pucOut == nullptr ? nullptr : args;
}

// The plain parameter record setter: the record is taken as it stands.
template <typename State>
int32_t TakeParams(State *state, const AcmCodecInfo &info)
{
    state->info = info;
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
