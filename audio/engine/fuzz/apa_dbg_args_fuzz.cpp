// The voice-processing debug commands on arbitrary argument vectors: the first byte picks the
// command, the rest is split at '\n' into at most 16 arguments (each NUL-terminated), and the
// handler runs with them. Its messages go to sink tasks on the bus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "auds_apa_dbg.h"
#include "vyra_os_msg.h"

namespace {

int Sink(TagMsgBlock *)
{
    return 0;
}

const bool g_bus = [] {
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
        return false;
    }
    for (const char *task : {"AUDCTRL", "AUDMAEC"}) {
        if (OsMsgRegTask(task, 4096, Sink) != 0u) {
            return false;
        }
        std::thread([task] { (void)OsMsgTaskRoutineByName(task); }).detach();
    }
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1 || !g_bus) {
        return 0;
    }
    uint32_t count = 0;
    const AudApaDbgCmd *cmds = AudApaDbgGetCmds(&count);
    const AudApaDbgCmd &cmd = cmds[input[0] % count];
    std::vector<std::string> args;
    std::string cur;
    for (size_t i = 1; i < size && args.size() < 16; ++i) {
        if (input[i] == '\n') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(input[i]));
        }
    }
    if (size > 1 && args.size() < 16) {
        args.push_back(cur);
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    (void)cmd.handler(static_cast<uint32_t>(args.size()), argv.data(), nullptr, nullptr);
    return 0;
}
