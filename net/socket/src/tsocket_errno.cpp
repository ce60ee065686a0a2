/* The layer's per-thread last error and the error-number tables. */
#include "tsocket_internal.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// The thread-local slot; null when none could be had (the last-error calls then do nothing).
pthread_key_t *g_slot = nullptr;

} // namespace

extern "C" {

VYRA_SOCKET_API int tsocket_errno_init(void)
{
    if (g_slot != nullptr) {
        return 0;
    }
    auto *key = static_cast<pthread_key_t *>(std::malloc(sizeof(pthread_key_t)));
    if (key == nullptr) {
        return -1;
    }
    if (pthread_key_create(key, nullptr) != 0) {
        std::free(key);
        return -1;
    }
    g_slot = key;
    return 0;
}

VYRA_SOCKET_API void tsocket_errno_uninit(void)
{
    if (g_slot != nullptr) {
        pthread_key_delete(*g_slot);
        std::free(g_slot);
        g_slot = nullptr;
    }
}

VYRA_SOCKET_API int tsocket_getlasterror(void)
{
    if (g_slot == nullptr) {
        return 0;
    }
    return static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(*g_slot)));
}

VYRA_SOCKET_API void tsocket_setlasterror(int error)
{
    if (g_slot != nullptr) {
        (void)pthread_setspecific(*g_slot, reinterpret_cast<void *>(static_cast<intptr_t>(error)));
    }
}

// The platform's socket errors and errno values are Linux numbers, which the layer uses.
VYRA_SOCKET_API void tsocket_setlasterror_from_sys_error(void) { tsocket_setlasterror(errno); }
VYRA_SOCKET_API void tsocket_setlasterror_from_win32_error(void) { tsocket_setlasterror(errno); }
VYRA_SOCKET_API void tsocket_setlasterror_from_errno(void) { tsocket_setlasterror(errno); }

VYRA_SOCKET_API int tsocket_error_from_win32_error(int error)
{
    switch (error) {
    case 6:
    case 87:
        return 22;
    case 10009:
        return 9;
    case 10013:
        return 13;
    case 10035:
        return 11;
    case 10038:
        return 88;
    case 10043:
        return 93;
    case 10044:
        return 94;
    case 10045:
        return 95;
    case 10046:
        return 96;
    case 10047:
        return 97;
    case 10048:
        return 98;
    case 10054:
        return 104;
    default:
        return TSOCKET_ERR_UNMAPPED;
    }
}

VYRA_SOCKET_API int tsocket_error_from_errno(int error)
{
    switch (error) {
    case 1:
    case 2:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 21:
    case 22:
    case 24:
    case 28:
    case 30:
    case 32:
        return error;
    case 20:
        return 2;
    case 38:
        return 36;
    case 41:
        return 39;
    case 100:
        return 98;
    case 102:
        return 97;
    case 105:
        return 125;
    case 107:
        return 111;
    case 108:
        return 104;
    case 110:
        return 113;
    case 112:
        return 11;
    case 114:
        return 40;
    case 118:
        return 101;
    case 126:
        return 107;
    case 130:
        return 95;
    case 135:
        return 93;
    case 138:
        return 110;
    case 140:
        return 11;
    default:
        return TSOCKET_ERR_UNMAPPED;
    }
}

VYRA_SOCKET_API void tsocket_set_syserror(int error)
{
    if (error != 0) {
        errno = error;
    }
}

} // extern "C"
