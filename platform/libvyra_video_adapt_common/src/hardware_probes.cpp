// Hardware probes. The damage-driven desktop capture answers through the X11 capture layer's
// probe (shared-memory copies and damage reports on the desktop's server); the hardware encoder
// answers through the oneVPL dispatcher: a session on a hardware implementation that has an AVC
// encoder. Without the dispatcher, a runtime or a device the answer is "not supported" and the
// callers take the software encoder.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "adapt_internal.h"
#include "vyra_screencap.h"
#include "vyra_video_vpl.h"

namespace {

// The oneVPL dispatcher is opened at first need and its functions are resolved into one table, all
// or nothing. VyraVplGetTable hands that table out: one set through AdaptSeamSetVplTable comes
// first, otherwise LoadVpl runs under g_vplMutex and its outcome, good or bad, is kept.
// SupportMsdkEncoder uses the table to make a loader, filter it and create a trial session, then
// takes both down before it answers.
constexpr const char *kVplLibrary = "libvpl.so.2";

std::mutex g_vplMutex;
// Kept apart from g_vplLoaded so that a failed load is remembered too; otherwise each call would
// try dlopen again.
bool g_vplTried = false;
VyraVplTable g_vplTable;
bool g_vplLoaded = false;
// Atomic because VyraVplGetTable reads it before taking g_vplMutex.
std::atomic<const VyraVplTable *> g_vplSeam{nullptr};

// F is deduced from the slot, so each address from dlsym is cast to the type of its own table
// entry. On a miss the slot is left null.
template <typename F>
bool Resolve(void *lib, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(lib, name));
    if (slot == nullptr) {
        ADAPT_WARN("oneVPL dispatcher has no %s", name);
    }
    return slot != nullptr;
}

// The library to open: the dispatcher, or a bare file name from VYRA_VPL_LIBRARY (tests).
const char *VplLibraryName()
{
    const char *name = std::getenv("VYRA_VPL_LIBRARY");
    if (name == nullptr || name[0] == '\0') {
        return kVplLibrary;
    }
    // dlopen takes a name with a slash as a path and searches the library directories for a name
    // without one.
    if (std::strchr(name, '/') != nullptr) {
        ADAPT_WARN("VYRA_VPL_LIBRARY with a path refused, %s opened", kVplLibrary);
        return kVplLibrary;
    }
    ADAPT_WARN("oneVPL calls from %s (VYRA_VPL_LIBRARY)", name);
    return name;
}

void LoadVpl()
{
    // Kept open for the process: the sessions made through it live until their encoders end.
    const char *name = VplLibraryName();
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call during encoding;
    // RTLD_LOCAL keeps the library's symbols out of the lookup for others.
    void *lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        ADAPT_INFO("oneVPL dispatcher %s not found", name);
        return;
    }
    bool ok = Resolve(lib, "MFXLoad", g_vplTable.Load);
    // Resolve stands left of && so that it runs even after an earlier miss: one load then logs
    // every absent function, not just the first.
    ok = Resolve(lib, "MFXUnload", g_vplTable.Unload) && ok;
    ok = Resolve(lib, "MFXCreateConfig", g_vplTable.CreateConfig) && ok;
    ok = Resolve(lib, "MFXSetConfigFilterProperty", g_vplTable.SetConfigFilterProperty) && ok;
    ok = Resolve(lib, "MFXCreateSession", g_vplTable.CreateSession) && ok;
    ok = Resolve(lib, "MFXClose", g_vplTable.Close) && ok;
    ok = Resolve(lib, "MFXVideoCORE_SetFrameAllocator", g_vplTable.SetFrameAllocator) && ok;
    ok = Resolve(lib, "MFXVideoCORE_SyncOperation", g_vplTable.SyncOperation) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_Query", g_vplTable.EncodeQuery) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_QueryIOSurf", g_vplTable.EncodeQueryIOSurf) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_Init", g_vplTable.EncodeInit) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_Reset", g_vplTable.EncodeReset) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_Close", g_vplTable.EncodeClose) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_GetVideoParam", g_vplTable.EncodeGetVideoParam) && ok;
    ok = Resolve(lib, "MFXVideoENCODE_EncodeFrameAsync", g_vplTable.EncodeFrameAsync) && ok;
    ok = Resolve(lib, "MFXVideoVPP_Query", g_vplTable.VppQuery) && ok;
    ok = Resolve(lib, "MFXVideoVPP_QueryIOSurf", g_vplTable.VppQueryIOSurf) && ok;
    ok = Resolve(lib, "MFXVideoVPP_Init", g_vplTable.VppInit) && ok;
    ok = Resolve(lib, "MFXVideoVPP_Reset", g_vplTable.VppReset) && ok;
    ok = Resolve(lib, "MFXVideoVPP_Close", g_vplTable.VppClose) && ok;
    ok = Resolve(lib, "MFXVideoVPP_RunFrameVPPAsync", g_vplTable.RunFrameVPPAsync) && ok;
    // After dlclose the slots already filled point into a closed library. g_vplLoaded stays false,
    // so VyraVplGetTable returns null instead of this table.
    if (!ok) {
        dlclose(lib);
        return;
    }
    g_vplLoaded = true;
}

bool SetU32Filter(const VyraVplTable &vpl, mfxLoader loader, const char *name, mfxU32 value)
{
    mfxConfig cfg = vpl.CreateConfig(loader);
    if (cfg == nullptr) {
        return false;
    }
    mfxVariant v{};
    v.Type = MFX_VARIANT_TYPE_U32;
    v.Data.U32 = value;
    return vpl.SetConfigFilterProperty(cfg, reinterpret_cast<const mfxU8 *>(name), v) == MFX_ERR_NONE;
}

} // namespace

// Must run before CreateSession, which chooses among the implementations that the filters leave.
// The second filter is not set if the first is refused.
bool AdaptVplFilterHardwareAvc(const VyraVplTable &vpl, mfxLoader loader)
{
    return SetU32Filter(vpl, loader, "mfxImplDescription.Impl", MFX_IMPL_TYPE_HARDWARE) &&
           SetU32Filter(vpl, loader, "mfxImplDescription.mfxEncoderDescription.encoder.CodecID", MFX_CODEC_AVC);
}

void AdaptSeamSetVplTable(const VyraVplTable *table)
{
    g_vplSeam.store(table);
}

// The next VyraVplGetTable loads afresh. Pointers handed out earlier refer to this same
// g_vplTable, which is emptied here, so their users must be done with them.
void AdaptSeamForgetVpl()
{
    std::lock_guard<std::mutex> lock(g_vplMutex);
    g_vplTried = false;
    g_vplLoaded = false;
    g_vplTable = VyraVplTable{};
}

// One mutex for the whole process, shared by the probe below and by the opening and closing of
// IntelMsdkSession, so these do not overlap. As a local static it is built on first use.
std::mutex &AdaptVplSessionMutex()
{
    static std::mutex mutex;
    return mutex;
}

extern "C" {

const VyraVplTable *VyraVplGetTable(void)
{
    const VyraVplTable *seam = g_vplSeam.load();
    if (seam != nullptr) {
        return seam;
    }
    std::lock_guard<std::mutex> lock(g_vplMutex);
    if (!g_vplTried) {
        g_vplTried = true;
        LoadVpl();
    }
    return g_vplLoaded ? &g_vplTable : nullptr;
}

bool IsSupportD3D11(void)
{
    // Asked anew each time: the desktop's server may have come or gone since.
    return VyraScrProbeDamageCapture() == 1;
}

bool SupportMsdkEncoder(void)
{
    const VyraVplTable *vpl = VyraVplGetTable();
    if (vpl == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> probeLock(AdaptVplSessionMutex());
    mfxLoader loader = vpl->Load();
    if (loader == nullptr) {
        ADAPT_WARN("MFXLoad failed");
        return false;
    }
    bool supported = false;
    if (AdaptVplFilterHardwareAvc(*vpl, loader)) {
        mfxSession session = nullptr;
        // Index 0 is the first implementation that passed the filters.
        mfxStatus st = vpl->CreateSession(loader, 0, &session);
        // Only a plain MFX_ERR_NONE counts: a warning status gives "not supported" even with a
        // session, which is why the close below depends on the handle and not on the result.
        supported = st == MFX_ERR_NONE && session != nullptr;
        if (session != nullptr) {
            (void)vpl->Close(session);
        }
        if (!supported) {
            ADAPT_INFO("no hardware AVC encoder, MFXCreateSession %d", static_cast<int>(st));
        }
    } else {
        ADAPT_WARN("oneVPL filter refused");
    }
    // Reached whether or not the filters were accepted, and after the session is closed, since the
    // session was made from this loader.
    vpl->Unload(loader);
    return supported;
}

bool IsSupportHardCodec(void)
{
    return SupportMsdkEncoder();
}

} // extern "C"
