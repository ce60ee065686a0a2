// Starts the video client once per test program, against the stand-in video service.
#ifndef VIDEO_CLIENT_ONCE_H
#define VIDEO_CLIENT_ONCE_H

#include <gtest/gtest.h>

#include "scripted_vctl.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"

namespace devices_test {

inline void StartVideoClientOnce()
{
    static const bool started = [] {
        vctl_test::Vctl::Answer(VYRA_VIDEO_MSG_INIT, vctl_test::Reply(VYRA_VIDEO_MSG_INIT, 0));
        EXPECT_EQ(VyraVideoInit(), 0);
        return true;
    }();
    (void)started;
    vctl_test::Vctl::Reset();
}

} // namespace devices_test

#endif
