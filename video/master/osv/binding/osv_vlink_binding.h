// The OS video layer's road into the capture graph library. The service never links against
// libvyra_video_vlink: each function is reached by its exported name through a binder that opens
// the library on first need (one handle per process, never closed) and resolves its own name on
// its own first call. A failed open or an unresolved name is tried again at the next call; until
// then the binder calls nothing and answers its failure value.
#ifndef OSV_VLINK_BINDING_H
#define OSV_VLINK_BINDING_H

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "vyra_video_osvideo.h"
#include "vyra_video_vlink.h"

// Records of the names the graph library does not export; only their callers would need them whole.
struct ViVgsVpssMap;
struct OS_S_VO_DISPLAYPARAM;

namespace osv {

// The two calls of the OS layer a binder makes. Tests replace them to count look-ups or to load
// the library from a folder of their own; production keeps the OS layer's functions.
struct VlinkLoader {
    void *(*open)(const char *fileName);
    void *(*sym)(void *handle, const char *symbol);
};
std::atomic<VlinkLoader *> &VlinkLoaderSeam();
VlinkLoader &DefaultVlinkLoader();

// The file name handed to the OS layer. Shared libraries keep ".so" on this platform.
std::string ReplaceSoExtWithDll(const std::string &name);

// The library handle, opening the library when it is not open yet: null when the open fails.
void *GetSoHandle();

// Resolves one exported name of the library: null when the library or the name is absent.
void *ResolveVlinkName(const char *name);

// What a binder answers while its function cannot be reached: the layer's "not bound" value for
// results that are codes, zero where zero means "nothing" (the data container handle).
template <typename R>
constexpr R UnboundResult()
{
    if constexpr (std::is_same_v<R, uintptr_t>) {
        return 0;
    } else {
        return static_cast<R>(VYRA_VIDEO_OS_NOT_BOUND);
    }
}

template <typename Fn>
class Call;

template <typename R, typename... A>
class Call<R (*)(A...)> {
public:
    using Entry = R (*)(A...);

    explicit constexpr Call(const char *name) : m_name(name) {}
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    // Arguments are handed on unchanged: values by value, references and pointers as they are.
    R operator()(A... args) const
    {
        Entry entry = Resolve();
        if (entry == nullptr) {
            return UnboundResult<R>();
        }
        return entry(std::forward<A>(args)...);
    }

    // The entry, looked up on first need: null while the library or the name is absent.
    Entry Resolve() const
    {
        Entry entry = m_entry.load(std::memory_order_acquire);
        if (entry == nullptr) {
            entry = reinterpret_cast<Entry>(ResolveVlinkName(m_name));
            if (entry != nullptr) {
                // Concurrent first calls store the same address.
                m_entry.store(entry, std::memory_order_release);
            }
        }
        return entry;
    }

    bool IsBound() const { return m_entry.load(std::memory_order_acquire) != nullptr; }
    const char *Name() const { return m_name; }

private:
    const char *m_name;
    mutable std::atomic<Entry> m_entry{nullptr};
};

} // namespace osv

// The binders, named as the library's functions: OsvVlink::VyraVideoVlinkInit(...) calls the
// library's VyraVideoVlinkInit. The function types of the names the library exports come from its
// own header; the others are spelt here.
namespace OsvVlink {

using FindOneFreeVpssChnIdByVpssGrpFn = int (*)(unsigned, unsigned, unsigned *);
using GetVIMatchVGSVPSSNodeFn = int (*)(int, unsigned, int, ViVgsVpssMap &);
using InitAndroidServiceFn = int (*)(unsigned);
using InitJniFn = int (*)(unsigned);
using ReleaseOutputFrameFn = int (*)(unsigned, void *);
using ReleaseVirtualInFrameFn = unsigned (*)(void *);
using SetHdmiPlayParamFn = int (*)(unsigned, OS_S_VO_DISPLAYPARAM);
using SetVoDevDisModeFn = int (*)(unsigned, unsigned, void *);
using VirtualInReceiveBufferFn = int (*)(unsigned, void *, unsigned, void *, unsigned, unsigned long long);
using InitAndroidObjectsFn = int (*)(unsigned, unsigned);
using AndroidMediaProjectionFn = int (*)(int, unsigned);

#define OSV_VLINK_BINDER(name) inline const osv::Call<decltype(&::name)> name{#name};
#define OSV_VLINK_BINDER_TYPED(name, type) inline const osv::Call<type> name{#name};
#include "osv_vlink_binders.inc"
#undef OSV_VLINK_BINDER
#undef OSV_VLINK_BINDER_TYPED

} // namespace OsvVlink

#endif
