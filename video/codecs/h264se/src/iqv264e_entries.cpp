// The encoder library's five calls, bound by name from the library the video adapter opens (or
// a test's), once per process.
#include <mutex>

#include "codec_log.h"
#include "h264_sw_encoder.h"
#include "h264_sw_internal.h"
#include "vyra_os_file.h"

namespace {

using CreateFn = int (*)(void **, IQV264E_INIT_PARAM *);
using ControlFn = int (*)(void *, IQVVIDEO_ALG_CMD, IQV264E_CTRL_PARAM *);
using FrameControlFn = int (*)(void *, IQV264E_OUTARGS *, IQV264E_FC_INFO *);
using EncodeFn = int (*)(void *, IQV264E_INARGS *, IQV264E_OUTARGS *);
using DeleteFn = int (*)(void *);

// A null slot means not resolved yet. The mutex guards the library choice and the five slots, not
// the library calls themselves.
struct EntryPoints {
    std::mutex mutex;
    void *library = nullptr; // a test's library instead of the adapter's
    void *create = nullptr, *control = nullptr, *frameControl = nullptr, *encode = nullptr, *remove = nullptr;
};

EntryPoints &Entries()
{
    static EntryPoints e;
    return e;
}

// The member pointer picks the slot to fill, so one routine serves all five calls. A failed lookup
// leaves the slot null: the next call looks the name up again and logs again.
void *Bind(void *EntryPoints::*slot, const char *name)
{
    EntryPoints &e = Entries();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.*slot == nullptr) {
        void *lib = e.library != nullptr ? e.library : GetH264SwEncHandle();
        e.*slot = OsDLibrarySym(lib, name);
        if (e.*slot == nullptr) {
            CODEC_ERR("%s is not available", name);
        }
    }
    return e.*slot;
}

} // namespace

int LibCreate(void **handle, IQV264E_INIT_PARAM *init)
{
    // The cast is unchecked, so the function types above must match the library's real signatures.
    auto fn = reinterpret_cast<CreateFn>(Bind(&EntryPoints::create, "IQV264E_Create"));
    return fn != nullptr ? fn(handle, init) : -1;
}

int LibControl(void *handle, IQV264E_CTRL_PARAM *ctrl)
{
    auto fn = reinterpret_cast<ControlFn>(Bind(&EntryPoints::control, "IQV264E_Control"));
    // The command is fixed here: callers can only set parameters.
    return fn != nullptr ? fn(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, ctrl) : -1;
}

int LibFrameControl(void *handle, IQV264E_OUTARGS *out, IQV264E_FC_INFO *fc)
{
    auto fn = reinterpret_cast<FrameControlFn>(Bind(&EntryPoints::frameControl, "IQV264E_FrameControl"));
    return fn != nullptr ? fn(handle, out, fc) : -1;
}

int LibEncode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out)
{
    auto fn = reinterpret_cast<EncodeFn>(Bind(&EntryPoints::encode, "IQV264E_Encode"));
    return fn != nullptr ? fn(handle, in, out) : -1;
}

int LibDelete(void *handle)
{
    auto fn = reinterpret_cast<DeleteFn>(Bind(&EntryPoints::remove, "IQV264E_Delete"));
    return fn != nullptr ? fn(handle) : -1;
}

// Null goes back to the adapter's library. Encoder handles made by the library before would reach
// the new one's functions, so switch only while no encoder is open.
void H264SeSeamSetLibrary(void *handle)
{
    EntryPoints &e = Entries();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.library = handle;
    // Without this, calls already bound would keep going to the library before.
    e.create = e.control = e.frameControl = e.encode = e.remove = nullptr;
}

