// The "vio" debug commands on any argument list typed at the debug shell: the first byte picks
// show, GetLastMsg, LogPrint, MsgContent, InEng, OutEng or eptz, the rest is split at NUL bytes
// into at most nine arguments, over a message record and a debug ring that hold entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "vyra_om_ssh_client.h"

namespace {

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        VideoVioSeamLogic().named = Quiet;
        (void)VIO_RecordMsgInit();
        VIO_RegDebugFun();
        static uint8_t block[6000];
        std::memset(block, 0x41, sizeof block);
        for (uint16_t id : {0x4005, 0x4009, 0x401e, 0x402c, 0x4000}) {
            const JBXV_S_MESSAGE m{1u, id, 2, reinterpret_cast<uintptr_t>(block), sizeof block};
            VIO_RecordMsg(&m);
        }
        for (int i = 0; i < 40; ++i) {
            VIO_DebugLog("fuzz", static_cast<uint32_t>(i), "line %d", i);
        }
        return true;
    }();
    (void)once;
    if (size == 0) {
        return 0;
    }
    const VyraOmSshCmdEntry *cmds = nullptr;
    uint32_t count = 0u;
    VIO_DEBUG_GetCommands(&cmds, &count);
    if (count == 0u) {
        return 0;
    }
    const VyraOmSshCmdEntry &cmd = cmds[data[0] % count];
    std::vector<std::string> args;
    if (size > 1) {
        args.emplace_back();
    }
    for (size_t i = 1; i < size && args.size() <= 9u; ++i) {
        if (data[i] == 0u) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() > 9u) {
        args.resize(9u);
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    (void)cmd.handler(static_cast<uint32_t>(args.size()), argv.data(), 1, 2);
    return 0;
}
