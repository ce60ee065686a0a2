// The scheduling the engine gives its tasks, for test threads that run one of them.
#ifndef ENGINE_TASK_SCHED_H
#define ENGINE_TASK_SCHED_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio_entry.h"

namespace audtest {

// The engine runs its capture, mixing, output and decode tasks at the real-time priority of its
// task table (the thread that drives the output periods inherits the output task's). A test
// thread that runs one of them on the sound server's clock takes the same where it may, or keeps
// normal scheduling, said once: at normal priority a loaded machine held the task off for periods
// on end, which the device played on without, as silence the product does not have.
inline void RunAsEngineTask(const char *name)
{
    const OsTaskInfo *table = AudGetEngineTaskTable();
    for (uint32_t i = 0; table != nullptr && i < AUD_ENGINE_TASK_NUM; ++i) {
        if (std::strncmp(table[i].name, name, sizeof(table[i].name)) != 0 || table[i].priority == 0) {
            continue;
        }
        sched_param param{};
        param.sched_priority = static_cast<int>(table[i].priority);
        static std::atomic<bool> refusedSaid{false};
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0 && !refusedSaid.exchange(true)) {
            std::printf("real-time priority refused: the engine's tasks keep normal scheduling\n");
        }
    }
}

}  // namespace audtest

#endif
