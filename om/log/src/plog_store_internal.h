/* Inside the log store: what the caches, the line format, the file saves and the file rotation
 * share. */
#ifndef PLOG_STORE_INTERNAL_H
#define PLOG_STORE_INTERNAL_H

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string_view>

#include "boundsafe.h"
#include "plog_internal.h"
#include "plog_line.h"
#include "vyra_os_time.h"

namespace plog_store {

inline bool g_configured = false;

constexpr uint32_t kPrivExtra = 224u;

inline uint32_t StoreState()
{
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(1, "g_plogMemBuff NULL");
        return PLOG_ERR_NO_STORE;
    }
    if (!g_configured && g_plogMemBuff->ulInitFlag != 1u) {
        PLOG_PRINT(1, "log is not inited");
        return PLOG_ERR_NOT_INIT;
    }
    return PLOG_OK;
}

inline bool Digits(const char *s, int n)
{
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

inline int Num(const char *s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace plog_store

#endif  /* PLOG_STORE_INTERNAL_H */
