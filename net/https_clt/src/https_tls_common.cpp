// The TLS layer's three process-wide tables: TLS sockets, URL-to-settings bindings and stored
// TLS sessions; the URL splitting they key on; the layer's log line.
#include "https_tls_internal.h"
#include "http_url.h"

#include "vyra_common.h"
#include "vyra_os_mem.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {

// Keeps three fixed-size tables, each with its own mutex, from their init call until their destroy
// call. A table pointer is null outside that span, and the functions that lock a table test for
// this first and return HTTPS_E_NOT_INIT. Socket calls go through WithSocket, which finds the
// entry and runs a small function on it under the lock. URL bindings and sessions are keyed by the
// host that HttpsSplitUrl cuts from a URL. No function here holds two of the table mutexes at
// once.
VYRA_HTTPS_CLT_API HttpsUrlCtl *g_pstUrlCtlList = nullptr;
VYRA_HTTPS_CLT_API HttpsSockInfo *g_pstSockInfoList = nullptr;
VYRA_HTTPS_CLT_API HttpsSessInfo *g_pstSessInfoList = nullptr;
// Each mutex guards its table's pointer as well as the entries, so the null test belongs inside
// the lock: a destroy could otherwise free the table between test and use.
VYRA_HTTPS_CLT_API OsMutex g_stUrlCtlMutex = OS_MUTEX_INITIALIZER;
VYRA_HTTPS_CLT_API OsMutex g_stSockInfoMutex = OS_MUTEX_INITIALIZER;
VYRA_HTTPS_CLT_API OsMutex g_stSessInfoMutex = OS_MUTEX_INITIALIZER;

// The library's module log lives with the session code; it is looked up weakly so that the
// layer also runs in programs that carry the layer alone.
void CastModuleLog(uint8_t level, const char *file, uint8_t fileLen, uint32_t line, const char *format, ...)
    __attribute__((weak, format(printf, 5, 6)));

} // extern "C"

namespace {

constexpr const char *kHttpsLogModule = "https_common";

// Atomic because HttpsLog reads it without holding a lock.
std::atomic<HttpsLogTapFn> g_logTap{nullptr};

// Parses the URL into a new host text and the port.
uint32_t SplitToNewHost(const char *url, char **host, uint16_t *port)
{
    // On HTTPS_OK the caller owns *host and must free it or hand it to an entry. A URL that cannot
    // be split and a failed copy both give HTTPS_E_MEMORY.
    char buffer[1024];
    if (!HttpsSplitUrl(url, buffer, sizeof(buffer), port)) {
        return HTTPS_E_MEMORY;
    }
    *host = HttpsCopyText(buffer, std::strlen(buffer));
    return *host == nullptr ? HTTPS_E_MEMORY : HTTPS_OK;
}

} // namespace

HttpsSockInfo *HttpsFindSocketLocked(int s)
{
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        HttpsSockInfo &e = g_pstSockInfoList[i];
        // Free entries carry socket -1, so without the flag test a lookup of -1 would match one of
        // them.
        if ((e.flags & HTTPS_SOCK_IN_USE) != 0 && e.socket == s) {
            return &e;
        }
    }
    return nullptr;
}

void HttpsClearSocketEntry(HttpsSockInfo &e)
{
    // The TLS object and the host text belong to the entry and must go before the reset below
    // loses their pointers. The handle is only dropped, not freed.
    if (e.ssl != nullptr) {
        SSL_free(e.ssl);
    }
    HttpsFreeText(e.host);
    e = HttpsSockInfo{};
    // The reset leaves 0, which is a valid descriptor number, so the free entry is given -1.
    e.socket = -1;
}

namespace {

// Runs fn on the socket's entry under the table's mutex.
template <typename Fn>
uint32_t WithSocket(int s, Fn fn)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    HttpsSockInfo *e = HttpsFindSocketLocked(s);
    if (e == nullptr) {
        return HTTPS_E_PARAM;
    }
    // fn runs with the mutex still held, and its result becomes the caller's. The entry reference
    // must not be kept after fn returns, since the entry can then be cleared or reused.
    return fn(*e);
}

void ClearUrlEntry(HttpsUrlCtl &e)
{
    // Only the host text is owned here. The settings set is left alone, as other entries may point
    // at the same one.
    HttpsFreeText(e.host);
    e = HttpsUrlCtl{};
}

void ClearSessEntry(HttpsSessInfo &e)
{
    // Gives back the reference that HttpsStoreSession took; the session lives on if someone else
    // still holds one.
    if (e.session != nullptr) {
        SSL_SESSION_free(e.session);
    }
    HttpsFreeText(e.host);
    e = HttpsSessInfo{};
}

} // namespace

char *HttpsCopyText(const char *text, size_t length)
{
    // The extra byte holds the terminator, so text itself need not be terminated. A length of 0
    // gives an empty string, and null means only that the allocation failed.
    char *copy = static_cast<char *>(OsMemMalloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void HttpsFreeText(char *&text)
{
    if (text != nullptr) {
        (void)OsMemFree(text);
        text = nullptr;
    }
}

void HttpsWipeAndFreeText(char *&text)
{
    if (text != nullptr) {
        // OPENSSL_cleanse is used because a plain memset just before a free may be optimised away.
        // It has to run while the text is still allocated, and it covers the bytes up to the
        // terminator.
        OPENSSL_cleanse(text, std::strlen(text));
        HttpsFreeText(text);
    }
}

bool HttpsSplitUrl(const char *url, char *host, size_t hostSize, uint16_t *port)
{
    HttpUrlParts parts{};
    // The length must stay below hostSize to leave room for the terminator: with a 1024-byte
    // buffer a host of 1023 characters fits and one of 1024 is refused. On false, neither host nor
    // port has been written.
    if (host == nullptr || hostSize == 0 || port == nullptr || !HttpSplitUrl(url, &parts) ||
        parts.hostLength >= hostSize) {
        return false;
    }
    std::memcpy(host, parts.host, parts.hostLength);
    // parts.host points into the URL, where the host is followed by the port or path, so the copy
    // needs its own end.
    host[parts.hostLength] = '\0';
    *port = parts.port;
    return true;
}

void HttpsSetLogTapForTest(HttpsLogTapFn fn)
{
    g_logTap.store(fn);
}

void HttpsLog(uint32_t level, const char *module, uint32_t line, const char *format, ...)
{
    // Longer lines are cut to 399 characters plus the terminator.
    char text[400];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Loaded once, so that the null test and the call see the same function even if another thread
    // changes the tap in between.
    HttpsLogTapFn tap = g_logTap.load();
    if (tap != nullptr) {
        tap(level, text);
    }
    // A weak function that the program does not carry has a null address, and the line then goes
    // to the tap alone.
    if (CastModuleLog != nullptr) {
        // The finished text is passed as an argument to "%s", so a percent sign in it is not read
        // as a format again.
        CastModuleLog(static_cast<uint8_t>(level), module, static_cast<uint8_t>(std::strlen(module)), line, "%s", text);
    }
}

uint32_t HttpsStoreSession(const char *host, uint16_t port, SSL_SESSION *session)
{
    if (host == nullptr || session == nullptr) {
        return HTTPS_E_PARAM;
    }
    HttpsTableLock lock(&g_stSessInfoMutex);
    if (g_pstSessInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    // Copied before a slot is chosen, so a failed allocation leaves the stored sessions as they
    // were.
    char *copy = HttpsCopyText(host, std::strlen(host));
    if (copy == nullptr) {
        return HTTPS_E_MEMORY;
    }
    uint32_t slot = 0; // all in use: the first entry is reused
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        if (g_pstSessInfoList[i].inUse == 0) {
            slot = i;
            break;
        }
    }
    HttpsSessInfo &e = g_pstSessInfoList[slot];
    // With every entry in use this drops the session in entry 0; on a free entry there is nothing
    // to release.
    ClearSessEntry(e);
    (void)SSL_SESSION_up_ref(session);
    e.session = session;
    e.host = copy;
    e.port = port;
    e.inUse = 1;
    return HTTPS_OK;
}

uint32_t HttpsFindSetByHost(const char *host, HttpsCtlPara **set)
{
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    if (host != nullptr) {
        // Entry 0 is reserved for the default set, so the search for a host starts at 1. Ports are
        // not compared: a set bound to a host serves it on whatever port is asked for.
        for (uint32_t i = 1; i < HTTPS_TABLE_SIZE; ++i) {
            const HttpsUrlCtl &e = g_pstUrlCtlList[i];
            if (e.inUse != 0 && e.host != nullptr && std::strcmp(e.host, host) == 0) {
                *set = e.handle;
                return HTTPS_OK;
            }
        }
    }
    // Reached for a null host as well, which therefore gets the default set.
    if (g_pstUrlCtlList[0].inUse != 0 && g_pstUrlCtlList[0].handle != nullptr) {
        *set = g_pstUrlCtlList[0].handle;
        return HTTPS_OK;
    }
    return HTTPS_E_NOT_FOUND;
}

extern "C" {

// ---- TLS sockets ----------------------------------------------------------------------------

VYRA_HTTPS_CLT_API uint32_t SSLSOC_init(void)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    // A repeated init keeps the existing table and its entries.
    if (g_pstSockInfoList != nullptr) {
        return HTTPS_OK;
    }
    auto *table = static_cast<HttpsSockInfo *>(OsMemCalloc(HTTPS_TABLE_SIZE, sizeof(HttpsSockInfo)));
    if (table == nullptr) {
        return HTTPS_E_MEMORY;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        table[i].socket = -1;
    }
    // Published only once every entry is marked free, so the table is complete when it becomes
    // visible.
    g_pstSockInfoList = table;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_destroy(void)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        // Entries are cleared before the table is freed, because it holds the only pointers here
        // to their TLS objects and host texts.
        HttpsClearSocketEntry(g_pstSockInfoList[i]);
    }
    (void)OsMemFree(g_pstSockInfoList);
    g_pstSockInfoList = nullptr;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_AddSocket(int s)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    // A socket number the system hands out again after a close that bypassed HTTPS_Close
    // starts over instead of finding the old connection's TLS state.
    HttpsSockInfo *e = HttpsFindSocketLocked(s);
    if (e == nullptr) {
        // The loop ends as soon as e is set, which gives the first free entry.
        for (uint32_t i = 0; i < HTTPS_TABLE_SIZE && e == nullptr; ++i) {
            if ((g_pstSockInfoList[i].flags & HTTPS_SOCK_IN_USE) == 0) {
                e = &g_pstSockInfoList[i];
            }
        }
    }
    if (e == nullptr) {
        return HTTPS_E_SOCKET_TABLE_FULL;
    }
    // Whether the entry is reused or free, it starts with no TLS object, host, handle or user
    // data, and with the in-use flag alone.
    HttpsClearSocketEntry(*e);
    e->socket = s;
    e->flags = HTTPS_SOCK_IN_USE;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_DelSocket(int s)
{
    return WithSocket(s, [](HttpsSockInfo &e) {
        HttpsClearSocketEntry(e);
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetUrl(int s, const char *url)
{
    if (url == nullptr) {
        return HTTPS_E_PARAM;
    }
    // The URL is split and copied before the lock is taken, so the table is not held during that
    // work.
    char *host = nullptr;
    uint16_t port = 0;
    uint32_t ret = SplitToNewHost(url, &host, &port);
    if (ret != HTTPS_OK) {
        return ret;
    }
    ret = WithSocket(s, [&](HttpsSockInfo &e) {
        HttpsFreeText(e.host);
        e.host = host;
        e.port = port;
        // The entry owns the text from here on. Setting the local pointer to null keeps the
        // HttpsFreeText below from freeing it; when the socket is not found, that call frees the
        // unused copy.
        host = nullptr;
        return HTTPS_OK;
    });
    HttpsFreeText(host);
    return ret;
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetUrl(int s, char *host, uint32_t size)
{
    if (host == nullptr || size == 0) {
        return HTTPS_E_PARAM;
    }
    return WithSocket(s, [&](HttpsSockInfo &e) {
        if (e.host == nullptr) {
            return HTTPS_E_NOT_FOUND;
        }
        size_t n = std::strlen(e.host);
        // The terminator needs a byte too: a host of 9 characters needs a size of at least 10.
        // Nothing is cut short; a buffer that is too small gets HTTPS_E_PARAM.
        if (n >= size) {
            return HTTPS_E_PARAM;
        }
        std::memcpy(host, e.host, n + 1);
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetUserData(int s, uintptr_t userData)
{
    return WithSocket(s, [&](HttpsSockInfo &e) {
        e.userData = userData;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetUserData(int s, uintptr_t *userData)
{
    if (userData == nullptr) {
        return HTTPS_E_PARAM;
    }
    return WithSocket(s, [&](HttpsSockInfo &e) {
        *userData = e.userData;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetSsl(int s, SSL *ssl)
{
    return WithSocket(s, [&](HttpsSockInfo &e) {
        // The entry takes over the TLS object and frees the one it replaces. Setting the same
        // pointer again must not free it, and setting null frees the old object and leaves none.
        if (e.ssl != nullptr && e.ssl != ssl) {
            SSL_free(e.ssl);
        }
        e.ssl = ssl;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetSsl(int s, SSL **ssl)
{
    if (ssl == nullptr) {
        return HTTPS_E_PARAM;
    }
    return WithSocket(s, [&](HttpsSockInfo &e) {
        *ssl = e.ssl;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetFlag(int s, uint16_t flags)
{
    return WithSocket(s, [&](HttpsSockInfo &e) {
        e.flags = static_cast<uint16_t>(e.flags | flags);
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_DelFlag(int s, uint16_t flags)
{
    return WithSocket(s, [&](HttpsSockInfo &e) {
        // The operands are widened to int, hence the cast back. With flags 0x0005 and 0x0004 to
        // remove, the result is 0x0001.
        e.flags = static_cast<uint16_t>(e.flags & ~flags);
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetFlag(int s, uint16_t *flags)
{
    if (flags == nullptr) {
        return HTTPS_E_PARAM;
    }
    return WithSocket(s, [&](HttpsSockInfo &e) {
        *flags = e.flags;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetHnd(int s, HttpsCtlPara *set)
{
    return WithSocket(s, [&](HttpsSockInfo &e) {
        // The first set stays for as long as the socket is registered; to change it the socket has
        // to be added anew. An entry holding null still counts as having no set.
        if (e.handle != nullptr) {
            return HTTPS_E_EXISTS;
        }
        e.handle = set;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetHnd(int s, HttpsCtlPara **set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    return WithSocket(s, [&](HttpsSockInfo &e) {
        if (e.handle == nullptr) {
            return HTTPS_E_PARAM;
        }
        *set = e.handle;
        return HTTPS_OK;
    });
}

VYRA_HTTPS_CLT_API uint32_t SSLSOC_IsSslSocket(int s)
{
    // Being in the table is what makes a socket a TLS socket here, whether or not it has a TLS
    // object yet. A table that was never made gives 0 as well.
    return WithSocket(s, [](HttpsSockInfo &) { return HTTPS_OK; }) == HTTPS_OK ? 1u : 0u;
}

// ---- URL bindings -----------------------------------------------------------------------------

VYRA_HTTPS_CLT_API uint32_t URLCTL_init(void)
{
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != nullptr) {
        return HTTPS_OK;
    }
    // The zeroed memory already means free entries, since inUse is 0, so no loop is needed as in
    // SSLSOC_init.
    g_pstUrlCtlList = static_cast<HttpsUrlCtl *>(OsMemCalloc(HTTPS_TABLE_SIZE, sizeof(HttpsUrlCtl)));
    return g_pstUrlCtlList == nullptr ? HTTPS_E_MEMORY : HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_destroy(void)
{
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        ClearUrlEntry(g_pstUrlCtlList[i]);
    }
    (void)OsMemFree(g_pstUrlCtlList);
    g_pstUrlCtlList = nullptr;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_SetDefaultHnd(HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    HttpsUrlCtl &e = g_pstUrlCtlList[0];
    // A default is not replaced in place; URLCTL_RemoveHnd has to clear it first.
    if (e.inUse != 0 && e.handle != nullptr) {
        return HTTPS_E_EXISTS;
    }
    e.handle = set;
    e.inUse = 1;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_GetDefaultHnd(HttpsCtlPara **set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    if (g_pstUrlCtlList[0].inUse == 0 || g_pstUrlCtlList[0].handle == nullptr) {
        return HTTPS_E_NOT_FOUND;
    }
    *set = g_pstUrlCtlList[0].handle;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_SetUrlHnd(const char *url, HttpsCtlPara *set)
{
    if (url == nullptr || set == nullptr) {
        return HTTPS_E_PARAM;
    }
    char *host = nullptr;
    uint16_t port = 0;
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    HttpsUrlCtl *free = nullptr;
    for (uint32_t i = 1; i < HTTPS_TABLE_SIZE; ++i) {
        HttpsUrlCtl &e = g_pstUrlCtlList[i];
        if (e.inUse != 0 && e.host != nullptr && std::strcmp(e.host, url) == 0) {
            return HTTPS_E_EXISTS;
        }
        // The first free entry is only remembered, because the scan must still go through the
        // later entries.
        if (e.inUse == 0 && free == nullptr) {
            free = &e;
        }
    }
    if (free == nullptr) {
        return HTTPS_E_URL_TABLE_FULL;
    }
    // Done after the checks above, so their early returns have no host text to free. If the split
    // fails, the free entry has not been touched.
    uint32_t ret = SplitToNewHost(url, &host, &port);
    if (ret != HTTPS_OK) {
        return ret;
    }
    free->handle = set;
    free->host = host;
    free->port = port;
    free->inUse = 1;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_GetHndByUrl(const char *url, HttpsCtlPara **set)
{
    if (url == nullptr || set == nullptr) {
        return HTTPS_E_PARAM;
    }
    char host[1024];
    uint16_t port = 0;
    // The host buffer is local, so the split needs no lock; HttpsFindSetByHost takes the mutex
    // itself.
    if (!HttpsSplitUrl(url, host, sizeof(host), &port)) {
        return HTTPS_E_MEMORY;
    }
    return HttpsFindSetByHost(host, set);
}

VYRA_HTTPS_CLT_API uint32_t URLCTL_RemoveHnd(HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    HttpsTableLock lock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    // Starts at 0 to cover the default set too, and does not stop at a match, since one set may be
    // bound to several hosts. The set itself is not freed.
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        if (g_pstUrlCtlList[i].handle == set) {
            ClearUrlEntry(g_pstUrlCtlList[i]);
        }
    }
    return HTTPS_OK;
}

// ---- Stored sessions ------------------------------------------------------------------------

VYRA_HTTPS_CLT_API uint32_t SSLSES_init(void)
{
    HttpsTableLock lock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != nullptr) {
        return HTTPS_OK;
    }
    g_pstSessInfoList = static_cast<HttpsSessInfo *>(OsMemCalloc(HTTPS_TABLE_SIZE, sizeof(HttpsSessInfo)));
    return g_pstSessInfoList == nullptr ? HTTPS_E_MEMORY : HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t SSLSES_destroy(void)
{
    HttpsTableLock lock(&g_stSessInfoMutex);
    if (g_pstSessInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        // Each stored session gives up the table's reference before the table's memory goes.
        ClearSessEntry(g_pstSessInfoList[i]);
    }
    (void)OsMemFree(g_pstSessInfoList);
    g_pstSessInfoList = nullptr;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t SSLSES_SetSession(const char *url, SSL_SESSION *session)
{
    if (url == nullptr || session == nullptr) {
        return HTTPS_E_PARAM;
    }
    char host[1024];
    uint16_t port = 0;
    if (!HttpsSplitUrl(url, host, sizeof(host), &port)) {
        return HTTPS_E_MEMORY;
    }
    // HttpsStoreSession adds a reference for the table, so the caller keeps its own.
    return HttpsStoreSession(host, port, session);
}

VYRA_HTTPS_CLT_API uint32_t SSLSES_GetSession(const char *url, SSL_SESSION **session)
{
    if (url == nullptr || session == nullptr) {
        return HTTPS_E_PARAM;
    }
    char host[1024];
    uint16_t port = 0;
    if (!HttpsSplitUrl(url, host, sizeof(host), &port)) {
        return HTTPS_E_MEMORY;
    }
    HttpsTableLock lock(&g_stSessInfoMutex);
    if (g_pstSessInfoList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        const HttpsSessInfo &e = g_pstSessInfoList[i];
        // Entries are matched by host alone, and the lowest matching entry wins.
        if (e.inUse != 0 && e.host != nullptr && std::strcmp(e.host, host) == 0) {
            *session = e.session;
            return HTTPS_OK;
        }
    }
    return HTTPS_E_NOT_FOUND;
}

} // extern "C"
