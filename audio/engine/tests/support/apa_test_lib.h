// The test hooks of the voice library built for the tests (voice/tests/apa_libs): looked up in the
// copy the bridge loaded, by its file name.
#ifndef APA_TEST_LIB_H
#define APA_TEST_LIB_H

#include <dlfcn.h>

#include "apa_d_api.h"

namespace audtest {

// The hook of that name in the loaded test library; null when the library is not loaded.
template <typename Fn>
Fn ApaHook(const char *name)
{
    void *lib = dlopen(APA_D_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) {
        return nullptr;
    }
    Fn fn = reinterpret_cast<Fn>(dlsym(lib, name));
    dlclose(lib);
    return fn;
}

}  // namespace audtest

#endif
