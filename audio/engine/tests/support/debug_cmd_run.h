// One debug command through IAEDebug, its replies kept together with a joined view of them.
#ifndef DEBUG_CMD_RUN_H
#define DEBUG_CMD_RUN_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dbg_cmd_run.h"

namespace audtest {

struct DebugRun {
    int32_t rc;
    std::vector<std::string> replies;
    std::string All() const
    {
        std::string s;
        for (const std::string &r : replies) s += r;
        return s;
    }
};

inline DebugRun RunDebug(uint32_t module, const std::string &name, std::vector<std::string> args)
{
    CmdRun r = DbgCmd(module, name.c_str(), std::move(args));
    return {r.rc, std::move(r.texts)};
}

}  // namespace audtest

#endif  // DEBUG_CMD_RUN_H
