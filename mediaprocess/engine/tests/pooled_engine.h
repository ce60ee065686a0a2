// The engine started for a test the way the media server starts it: the RTP buffer pool in
// shared memory of the test's own name and RTP on it; and stopped again, the shared memory gone.
#ifndef POOLED_ENGINE_H
#define POOLED_ENGINE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtp_com_internal.h"
#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"

namespace mptest {

// A pool of the given number of buffers in the shared memory named prefix, and RTP started; call
// through ASSERT_NO_FATAL_FAILURE.
inline void StartPooledEngine(const std::string &prefix, uint32_t buffers)
{
    const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(RtpPoolAttachServer(map), 0);
    RtpPoolCreate(buffers);
    ASSERT_EQ(RtpInit(), 0u);
}

// Every instance gone, the pool let go and its shared memory removed.
inline void StopPooledEngine(const std::string &prefix)
{
    RtpComResetForTest();
    RtpPoolDetachServer();
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(prefix);
}

// The RTP record behind an instance id; nullptr for a free slot.
inline RtpInstance *RtpRecordOf(uint32_t id)
{
    RtpComInstance *slot = RtpComLock(id);
    if (slot == nullptr) {
        return nullptr;
    }
    RtpComUnlock(slot);
    return static_cast<RtpInstance *>(slot->object);
}

} // namespace mptest

#endif
