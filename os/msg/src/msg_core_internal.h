/*
 * Inside the bus: what its life, its task table and its task loops share.
 */
#ifndef MSG_CORE_INTERNAL_H
#define MSG_CORE_INTERNAL_H

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "msg_internal.h"
#include "msg_seams.h"

namespace msg_core {

/* Seams. */
inline std::atomic<MsgSeamClockFunc> g_seamClock{nullptr};

/* The task whose loop runs on this thread (pinned by that loop), if any. */
inline thread_local SimpleQueue *t_loopQueue = nullptr;

/* Caller holds the table lock. */
inline SimpleQueue *TableFind(const char *name)
{
    if (g_msgBus.taskTable == nullptr || name == nullptr) {
        return nullptr;
    }
    VosHashIterator it = VOS_StrHashFind(g_msgBus.taskTable, name);
    if (it == VOS_HashIterEnd(g_msgBus.taskTable)) {
        return nullptr;
    }
    return reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
}

/* Marks a change of the task table. Caller holds the table lock. */
inline void TableChanged()
{
    g_msgBus.tableGen.fetch_add(1u, std::memory_order_release);
}

/* What this thread last looked up in the task table, kept while the table does not change. */
struct TableMemo {
    uint64_t gen = 0;
    const SimpleQueue *loopQueue = nullptr;
    bool valid = false;
};

}  // namespace msg_core

#endif /* MSG_CORE_INTERNAL_H */
