// The tap on the client's lines, secret wiping and
// the seams for time.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>

#include "login_client_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_os_thread.h"

namespace {

std::atomic<LoginLogTap> g_logTap{nullptr};
std::atomic<uint32_t> g_timeoutMs{0};
std::atomic<LoginPauseFunc> g_pause{nullptr};

}  // namespace

extern "C" VyraOmLogTap LoginCurrentLogTap(void)
{
    return g_logTap.load(std::memory_order_acquire);
}

extern "C" uint32_t LoginSyncTimeout(void)
{
    const uint32_t ms = g_timeoutMs.load(std::memory_order_relaxed);
    return ms != 0u ? ms : LOGIN_SYNC_TIMEOUT_MS;
}

extern "C" void LoginRetryPause(uint32_t ms)
{
    const LoginPauseFunc fn = g_pause.load(std::memory_order_acquire);
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    OsSleepMs(ms);
}

extern "C" void LoginWipe(void *p, size_t n)
{
    if (p != nullptr && n != 0u) {
        OPENSSL_cleanse(p, n);
    }
}

extern "C" void LoginClientSeamSetLogTap(LoginLogTap tap)
{
    g_logTap.store(tap, std::memory_order_release);
}

extern "C" void LoginClientSeamSetTimeout(uint32_t ms)
{
    g_timeoutMs.store(ms, std::memory_order_relaxed);
}

extern "C" void LoginClientSeamSetPause(LoginPauseFunc fn)
{
    g_pause.store(fn, std::memory_order_release);
}
