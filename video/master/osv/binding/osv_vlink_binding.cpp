// The capture graph library's handle and the name look-up shared by every binder.
#include "osv_vlink_binding.h"

#include "vyra_os_file.h"

namespace osv {
namespace {

// Opened once and never closed: binders keep entry addresses into the library for the life of
// the process. Concurrent first opens each add a reference to the same loaded library and store
// the same handle.
std::atomic<void *> g_vlinkHandle{nullptr};

} // namespace

VlinkLoader &DefaultVlinkLoader()
{
    static VlinkLoader loader{OsDLibraryOpen, OsDLibrarySym};
    return loader;
}

std::atomic<VlinkLoader *> &VlinkLoaderSeam()
{
    static std::atomic<VlinkLoader *> seam{&DefaultVlinkLoader()};
    return seam;
}

std::string ReplaceSoExtWithDll(const std::string &name)
{
    return name;
}

void *GetSoHandle()
{
    void *handle = g_vlinkHandle.load(std::memory_order_acquire);
    if (handle != nullptr) {
        return handle;
    }
    const std::string fileName = ReplaceSoExtWithDll("libvyra_video_vlink.so");
    handle = VlinkLoaderSeam().load(std::memory_order_acquire)->open(fileName.c_str());
    if (handle != nullptr) {
        g_vlinkHandle.store(handle, std::memory_order_release);
    }
    return handle;
}

void *ResolveVlinkName(const char *name)
{
    void *handle = GetSoHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    return VlinkLoaderSeam().load(std::memory_order_acquire)->sym(handle, name);
}

} // namespace osv
