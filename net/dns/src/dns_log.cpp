// Logging of the whole DNS library: one level, two hooks (the main one takes the text as
// formatted, the fallback one gets it with " \r\n" appended).
#include "vyra_dns.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

uint32_t g_ulDnsLogLevel = 4;
DnsLogFunc g_fnDnsLogFunc = nullptr;
DnsLogFunc g_dnsLogFunc = nullptr;

void VYRA_NETB_DnsSetLogLevel(uint32_t level) { g_ulDnsLogLevel = level; }
void VYRA_NETB_DnsRegisterLogFunc(DnsLogFunc fn) { g_fnDnsLogFunc = fn; }
void vyra_dns_register_log(DnsLogFunc fn) { g_dnsLogFunc = fn; }

void DnsBlankPrint(const char *format, ...)
{
    DnsLogFunc hook = g_dnsLogFunc;
    if (hook == nullptr || format == nullptr) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    hook(n < 0 ? "dns register log func vsnprintf_s failed" : text);
}

static void DnsHandOn(const char *text)
{
    DnsLogFunc hook = g_fnDnsLogFunc;
    if (hook != nullptr) {
        hook(text);
    } else {
        DnsBlankPrint("%s \r\n", text);
    }
}

void DNS_LOG(uint32_t level, const char *format, ...)
{
    if (format == nullptr || level > g_ulDnsLogLevel) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) {
        DnsHandOn("DNS_LOG secure func vsprintf_s return fail!");
        return;
    }
    DnsHandOn(text);
}

} // extern "C"
