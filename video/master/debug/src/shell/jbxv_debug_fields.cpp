// The debug printers' shared pieces: the whole-reply send, the digits-only number and the
// selection of a listing.
#include "jbxv_debug_fields.h"

#include <cstdarg>

#include "video_master_internal.h"
#include "vyra_video_timer.h"

namespace jbxv_dbg {

void Replyf(uint32_t replyA, uint32_t replyB, const char *lenName, const char *format, ...)
{
    char *buf = JbxvDbgOutBuf();
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(buf, JBXV_DBG_OUT_BUF_LEN, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || n >= JBXV_DBG_OUT_BUF_LEN) {
        VM_TRACE_ERR("%s is %d.", lenName, -1);
        return;
    }
    JBXV_DebugSendToClient(replyA, replyB, buf, n);
}

bool Digits(const char *text, uint32_t max, uint32_t *value)
{
    const uint32_t v = JBXV_Char2Uint(text);
    if (v == JBXV_CHAR2UINT_INVALID || v > max) {
        return false;
    }
    *value = v;
    return true;
}

Selection Select(uint32_t argc, char **argv, uint32_t count)
{
    if (argc != 2u || argv == nullptr) {
        return {true, 0u, false};
    }
    const uint32_t n = JBXV_Char2Uint(argv[1]);
    if (n == count) {
        return {true, 0u, false};
    }
    return {false, n, n > count};
}

}  // namespace jbxv_dbg
