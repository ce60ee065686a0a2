// A local-diagnosis request's parameter text packed for a configured item, and a ping request's
// address checked: both come from other processes' callers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "diag_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool loaded = false;
    if (!loaded) {
        const char doc[] = "<C><DiagnoseList><DiagnoseItem name=\"item\" type=\"base\" param=\"ipv4|ipv6|a||b\"/>"
                           "</DiagnoseList></C>";
        DiagLoadConfigText(doc, sizeof(doc) - 1u);
        loaded = true;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    DiagLocalDiagReq req;
    memset(&req, 0, sizeof(req));
    req.param = text.c_str();
    req.paramLen = static_cast<uint32_t>(text.size());
    std::string out;
    (void)PackInspectReqMsg(&req, "item", &out);
    (void)CheckPingAddrVaild(text.c_str());
    return 0;
}
