// The process state of a test program that runs the service frame: the engine's log tap, no
// start-up wait, the bus under the service's name with the timer manager, and the media-control
// side's queue map, made by the first caller (a process that holds a map attaches to no other).
#ifndef MP_FRAME_ENVIRONMENT_H
#define MP_FRAME_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "engine_test_support.h"
#include "frame/mp_frame.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_timer.h"
#include "vyra_test_shm.h"

namespace mptest {

class FrameEnvironment : public ::testing::Environment {
public:
    // tag: the queue map's name prefix, so that programs running at once never share one.
    explicit FrameEnvironment(const char *tag) { Tag() = tag; }
    void SetUp() override
    {
        MediaProLogSetTapForTest(EngineTap);
        MediaProcessSetWaitForTest(NoWait);
        ASSERT_EQ(OsMsgInit(MEDIAPROCESS_PROC_NAME), 0u);
        ASSERT_EQ(MediaSrvInitTimer(), 0u);
    }
    void TearDown() override
    {
        StrmResetForTest();
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        if (!Prefix().empty()) {
            vyratest::UnlinkShmWithPrefix(Prefix());
        }
        OsTmrManagerDeinit();
        (void)OsMsgUninit();
        MediaProLogSetTapForTest(nullptr);
    }
    static const char *Map()
    {
        static const char *map = nullptr;
        if (map == nullptr) {
            Prefix() = Tag() + std::to_string(getpid());
            map = OsShmAdvancedQueueServerInit(Prefix().c_str());
        }
        return map;
    }

private:
    static void NoWait() {}
    static std::string &Tag()
    {
        static std::string tag;
        return tag;
    }
    static std::string &Prefix()
    {
        static std::string prefix;
        return prefix;
    }
};

}  // namespace mptest

#endif
