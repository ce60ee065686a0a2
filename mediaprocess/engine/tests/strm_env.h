// The program-wide setting of the stream tests: one bus (it names the process once), one timer
// manager and one queue map with its RTP pool, and the stream task running.
#ifndef STRM_ENV_H
#define STRM_ENV_H

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_timer.h"
#include "vyra_test_shm.h"

namespace mptest {

inline void NoStreamEvents(uint32_t, uint32_t, void *) {}

class StreamEnv : public ::testing::Environment {
public:
    // prefix: the queue map's name, made unique by the process id.
    explicit StreamEnv(const char *prefix = "mpst") : prefix_(std::string(prefix) + std::to_string(getpid())) {}
    void SetUp() override
    {
        ASSERT_EQ(OsMsgInit(MEDIAPROCESS_PROC_NAME), 0u);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 95), 0);
        const char *map = OsShmAdvancedQueueServerInit(prefix_.c_str());
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(RtpPoolAttachServer(map), 0);
        RtpPoolCreate(600);
        // The tests drive the passes themselves; the one that runs the threads turns them on.
        StrmSetPassThreadsForTest(false);
        ASSERT_EQ(STRM_TaskRun(NoStreamEvents, nullptr), 0u);
    }
    void TearDown() override
    {
        StrmResetForTest();
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
        OsTmrManagerDeinit();
        (void)OsMsgUninit();
    }

private:
    std::string prefix_;
};

} // namespace mptest

#endif
