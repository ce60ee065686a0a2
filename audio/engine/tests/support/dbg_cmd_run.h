// One debug command through IAEDebug as the audio service runs it: its result and every reply
// text, one entry per callback.
#ifndef DBG_CMD_RUN_H
#define DBG_CMD_RUN_H

#include <gtest/gtest.h>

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

// One row of an argument table: the command, its words, the result and the first reply text
// (null: no reply at all).
struct DbgRow {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    const char *first;
};

inline void ExpectRows(uint32_t module, const std::vector<DbgRow> &rows)
{
    for (const DbgRow &row : rows) {
        SCOPED_TRACE(std::string(row.cmd) + (row.args.empty() ? "" : " " + row.args[0]));
        const CmdRun r = DbgCmd(module, row.cmd, row.args);
        EXPECT_EQ(r.rc, row.rc);
        if (row.first == nullptr) {
            EXPECT_TRUE(r.texts.empty());
        } else {
            ASSERT_FALSE(r.texts.empty());
            EXPECT_EQ(r.texts[0], row.first);
        }
    }
}

}  // namespace audtest

#endif  // DBG_CMD_RUN_H
