// One debug command through IAEDebug as the audio service runs it: its result and every reply
// text, one entry per callback.
#ifndef DBG_CMD_RUN_H
#define DBG_CMD_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "iae_api.h"
#include "iae_impl_utils.h"

namespace audtest {

struct CmdRun {
    int32_t rc;
    std::vector<std::string> texts;
};

inline void CollectReply(const char *text, uint32_t, void *context)
{
    static_cast<std::vector<std::string> *>(context)->emplace_back(text);
}

inline CmdRun DbgCmd(uint32_t module, const char *name, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    CmdRun r = {};
    IAEDebugInfo info = {module, 0u, name, static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(),
                         &r.texts, CollectReply};
    r.rc = IAEDebug(&info);
    return r;
}

}  // namespace audtest

#endif  // DBG_CMD_RUN_H
