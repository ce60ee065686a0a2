// A debug-shell client for the tests: the nine names the trace library looks up, each handing
// what it receives to the sink the test sets.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

extern "C" {
// Stands in for the real debug-shell client: the trace library loads it by file name and finds the
// functions by their exported names, which must match the lookups exactly. Calls worth observing
// pass through Emit to one sink as a kind and a text. The test installs that sink through
// SshCaptureSetSink, also found by name, and until then the calls are dropped.
typedef void (*SshCaptureSink)(const char *kind, const char *text);
static SshCaptureSink g_sink = nullptr;

__attribute__((visibility("default"))) void SshCaptureSetSink(SshCaptureSink sink)
{
    g_sink = sink;
}

static void Emit(const char *kind, const char *text)
{
    if (g_sink != nullptr) {
        g_sink(kind, text);
    }
}

__attribute__((visibility("default"))) int VyraOmSshInit(const char *name, uint32_t)
{
    Emit("init", name != nullptr ? name : "");
    // Differs from the 0 the wrapper returns when no client is loaded, so a test can tell a
    // forwarded call.
    return 7;
}
__attribute__((visibility("default"))) int VyraOmSshDeinit(void)
{
    return 0;
}
__attribute__((visibility("default"))) void VyraOmSshRegisterCmd(const void *, const void *, uint32_t, uint32_t)
{
    Emit("register", "");
}
__attribute__((visibility("default"))) void VyraOmSshSend(uint32_t, uint32_t, const char *text, int32_t len)
{
    // Larger than the library's 3700-byte reply buffer; the precision in the format limits the
    // copy to len characters.
    char buf[4096];
    (void)snprintf(buf, sizeof buf, "%.*s", static_cast<int>(len), text);
    Emit("send", buf);
}
__attribute__((visibility("default"))) int VyraOmSshRecv(void)
{
    return 0;
}
__attribute__((visibility("default"))) int VyraOmSshRecvPwd(void)
{
    return 1;
}
__attribute__((visibility("default"))) void VyraOmSshTracePrintf(const char *format, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    Emit("trace", buf);
}
__attribute__((visibility("default"))) void VyraOmSshTraceSwitch(uint32_t, uint32_t)
{
    Emit("switch", "");
}
__attribute__((visibility("default"))) int VyraOmSshGetVersion(void)
{
    return 0;
}
}
