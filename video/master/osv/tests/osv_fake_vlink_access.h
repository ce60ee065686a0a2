// The stand-in graph library as the OS video layer's tests reach it: opened from a folder of the
// program (once per process) and driven through its control functions.
#ifndef OSV_FAKE_VLINK_ACCESS_H
#define OSV_FAKE_VLINK_ACCESS_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "jbxv_data_container.h"
#include "osv_vlink_binding.h"
#include "vlink_records.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace osv_test {

struct FakeVlink {
    static void *Open(const char *fileName)
    {
        static const std::string dir = [] {
            std::string d = vyra::test::MakeTempDir();
            std::filesystem::copy_file(OSV_FAKE_VLINK, d + "/libvyra_video_vlink.so");
            return d;
        }();
        return OsDLibraryOpen((dir + "/" + fileName).c_str());
    }
    static inline osv::VlinkLoader loader{Open, OsDLibrarySym};
    static void *Handle()
    {
        osv::VlinkLoaderSeam().store(&loader);
        void *handle = osv::GetSoHandle();
        osv::VlinkLoaderSeam().store(&osv::DefaultVlinkLoader());
        return handle;
    }
    template <typename Fn>
    static Fn Control(const char *name)
    {
        return reinterpret_cast<Fn>(OsDLibrarySym(Handle(), name));
    }
    static void Reset() { Control<void (*)()>("FakeVlinkReset")(); }
    static void Script(const char *name, int result)
    {
        Control<void (*)(const char *, int)>("FakeVlinkScript")(name, result);
    }
    static unsigned Count(const char *name) { return Control<unsigned (*)(const char *)>("FakeVlinkCallCount")(name); }
    static uint64_t Arg(const char *name, unsigned idx)
    {
        return Control<uint64_t (*)(const char *, unsigned)>("FakeVlinkLastArg")(name, idx);
    }
    // The container of that name as the library handed it out; null when nobody asked for it.
    static DataContainer *Container(const std::string &name)
    {
        return Control<DataContainer *(*)(const char *)>("FakeVlinkDataContainer")(name.c_str());
    }
    static void SetCropRect(const tagVyraVideoRect &r)
    {
        Control<void (*)(const tagVyraVideoRect *)>("FakeVlinkSetCropRect")(&r);
    }
    static void DropContainers() { Control<void (*)()>("FakeVlinkDropContainers")(); }
    // Every library call since the last reset, in order, separated by spaces.
    static std::string CallOrder()
    {
        char text[4096];
        Control<unsigned (*)(char *, unsigned)>("FakeVlinkCallOrder")(text, sizeof text);
        return text;
    }
    // Creation and update functions keep the whole records they receive until the next reset.
    static void KeepParams() { Control<void (*)()>("FakeVlinkKeepParams")(); }
    // The last record a creation or update function of the graph type received.
    static bool LastParam(unsigned type, tagVyraVideoComponentParam *out)
    {
        return Control<int (*)(unsigned, tagVyraVideoComponentParam *)>("FakeVlinkLastParam")(type, out) == 0;
    }
};

} // namespace osv_test

#endif
