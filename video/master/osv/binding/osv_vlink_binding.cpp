// The capture graph library's handle and the name look-up shared by every binder.
#include "osv_vlink_binding.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "vyra_os_file.h"

namespace osv {
namespace {

// Opened once and never closed: binders keep entry addresses into the library for the life of
// the process. Concurrent first opens each add a reference to the same loaded library and store
// the same handle.
std::atomic<void *> g_vlinkHandle{nullptr};

// The graph library ships beside the library that holds this layer. A load by bare name alone
// would depend on whose search path the loader applies: under the sanitizer runtime, which stands
// in as the caller of every open, our own RUNPATH is not searched and the open fails. So the name
// is first resolved in this library's own folder, then left to the system's search.
void *OpenBesideLayer(const char *fileName)
{
    char dir[PATH_MAX];
    if (fileName != nullptr && fileName[0] != '\0' && std::strchr(fileName, '/') == nullptr &&
        OsDLibraryDir(reinterpret_cast<const void *>(&OpenBesideLayer), dir, static_cast<int>(sizeof dir)) == 0) {
        const std::string path = std::string(dir) + "/" + fileName;
        // Only a file that is there is opened, so a library found by the system's search
        // leaves no failure of ours behind.
        if (OsAccess(path.c_str(), F_OK) == 0) {
            void *handle = OsDLibraryOpen(path.c_str());
            if (handle != nullptr) {
                return handle;
            }
        }
    }
    return OsDLibraryOpen(fileName);
}

} // namespace

VlinkLoader &DefaultVlinkLoader()
{
    static VlinkLoader loader{OpenBesideLayer, OsDLibrarySym};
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
