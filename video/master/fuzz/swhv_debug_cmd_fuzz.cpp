// The switch's debug commands on any argument list typed at the debug shell: the first byte
// picks "VidInfo", "VidQueInfo" or "osQueInfo", the rest is split at NUL bytes into at most
// four arguments, over a started channel table with two assigned channels and a bound stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swhv_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        (void)SWHV_ModuleInit();
        (void)SwhvInitStmNoToShareQHandle();
        (void)SwhvSetShareQHandleByStmNo(0x2003, 30);
        SWHV_CHAN_INFO_S *r = SWHV_GetSwhvChanInfoByChanNo(3);
        r->stmNO = 30;
        r->isLocOrRem = 1;
        r->udwLastSrcChanNo = 45;
        SWHV_CHAN_INFO_S *l = SWHV_GetSwhvChanInfoByChanNo(45);
        l->stmNO = 96;
        return true;
    }();
    (void)once;
    if (size == 0) {
        return 0;
    }
    int (*const commands[])(uint32_t, char **, uint32_t, uint32_t) = {SwhDbGetVideoInfo, SwhDbGetVideoQueueInfo,
                                                                       SwhvDbgShowOsQueInfo};
    auto cmd = commands[data[0] % 3u];
    std::vector<std::string> args;
    if (size > 1) {
        args.emplace_back();
    }
    for (size_t i = 1; i < size && args.size() <= 4u; ++i) {
        if (data[i] == 0u) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() > 4u) {
        args.resize(4u);
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    (void)cmd(static_cast<uint32_t>(args.size()), argv.data(), 1, 2);
    return 0;
}
