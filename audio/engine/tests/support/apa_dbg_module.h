// The voice-processing debug commands as the "Aud" debug module a test registers, and one
// command run through IAEDebug with its whole reply text.
#ifndef APA_DBG_MODULE_H
#define APA_DBG_MODULE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "auds_apa_dbg.h"
#include "iae_api.h"
#include "iae_impl_utils.h"

namespace audtest {

constexpr uint32_t kAudDbgModule = 6u;

// The commands as the module table holds them.
inline std::vector<IAEDebugCmd> &ApaDbgTable()
{
    static std::vector<IAEDebugCmd> t;
    if (t.empty()) {
        uint32_t n = 0;
        const AudApaDbgCmd *cmds = AudApaDbgGetCmds(&n);
        for (uint32_t i = 0; i < n; ++i) {
            IAEDebugCmd c = {};
            std::strncpy(c.name, cmds[i].name, sizeof(c.name) - 1);
            c.handler = cmds[i].handler;
            t.push_back(c);
        }
    }
    return t;
}

// The module callback that hands IAEDebug the table (IAEDebugSetModule(kAudDbgModule, ...)).
inline int32_t ApaDbgModule(const IAEDebugCmd **table, uint32_t *size)
{
    *table = ApaDbgTable().data();
    *size = static_cast<uint32_t>(ApaDbgTable().size());
    return 0;
}

// Appends each reply text to the std::string the context points at.
inline void CollectText(const char *text, uint32_t, void *context)
{
    *static_cast<std::string *>(context) += text;
}

struct ApaCmdRun {
    int32_t rc;
    std::string out;
};

inline ApaCmdRun ApaDbg(const std::string &name, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    std::string out;
    IAEDebugInfo info = {kAudDbgModule, 0u, name.c_str(), static_cast<uint32_t>(argv.size()), argv.data(), &out,
                         CollectText};
    const int32_t rc = IAEDebug(&info);
    return {rc, out};
}

}  // namespace audtest

#endif
