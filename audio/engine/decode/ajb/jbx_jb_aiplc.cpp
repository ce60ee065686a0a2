// Forwarders to the outside concealment library. The library is opened on the first call of
// any forwarder and never closed; each entry point is looked up on its own forwarder's first
// call and kept. An absent library or entry point gives -1 (the log registration does nothing)
// and the buffers run on the decoder's own concealment.
#include <mutex>

#include "jbx_jb_internal.h"
#include "vyra_os_file.h"

#define JBX_AIPLC_LIBRARY_FILE "libvyra_audiocore_aiplc.so"

namespace {

using CreateFn = int32_t (*)(void **, void *);
using InitFn = int32_t (*)(void *, int32_t);
using ApplyFn = int32_t (*)(void *, void *, int32_t);
using DestroyFn = int32_t (*)(void *);
using RegLogFn = void (*)(void (*)(const char *, ...));

std::once_flag g_libOnce;
void *g_lib = nullptr;

void *Library()
{
    std::call_once(g_libOnce, [] { g_lib = OsDLibraryOpen(JBX_AIPLC_LIBRARY_FILE); });
    return g_lib;
}

template <typename Fn>
struct Entry {
    std::once_flag once;
    Fn fn = nullptr;
};

template <typename Fn>
Fn Bind(Entry<Fn> &entry, const char *name)
{
    std::call_once(entry.once, [&entry, name] {
        void *lib = Library();
        entry.fn = lib == nullptr ? nullptr : reinterpret_cast<Fn>(OsDLibrarySym(lib, name));
    });
    return entry.fn;
}

Entry<CreateFn> g_create;
Entry<InitFn> g_init;
Entry<ApplyFn> g_apply;
Entry<DestroyFn> g_destroy;
Entry<RegLogFn> g_regLog;

}  // namespace

int32_t JbxAiPlcCreate(void **instance, void *memory)
{
    CreateFn fn = Bind(g_create, "AiPlcCreate");
    return fn == nullptr ? -1 : fn(instance, memory);
}

int32_t JbxAiPlcAsyncInit(void *instance, int32_t on)
{
    InitFn fn = Bind(g_init, "AiPlcAsyncInit");
    return fn == nullptr ? -1 : fn(instance, on);
}

int32_t JbxAiPlcApply(void *pcm, void *user, int32_t channel)
{
    ApplyFn fn = Bind(g_apply, "AiPlcApply");
    return fn == nullptr ? -1 : fn(pcm, user, channel);
}

int32_t JbxAiPlcAsyncDestroy(void *instance)
{
    DestroyFn fn = Bind(g_destroy, "AiPlcAsyncDestroy");
    return fn == nullptr ? -1 : fn(instance);
}

void JbxAiplcRegLog(void (*print)(const char *format, ...))
{
    RegLogFn fn = Bind(g_regLog, "AiplcRegLog");
    if (fn != nullptr) {
        fn(print);
    }
}
