// What the output task's tests share beside their fixture: the test suite's fixture class, the
// queue helpers, the port reads and the virtual clock of the blocked check.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_aotask.h"
#include "ao_task_fixture.h"
#include "auds_ao_proc.h"
#include "audm_xml_cfg.h"
#include "audio_device.h"
#include "../config/audm_dev_caps_internal.h"
#include "vyra_audio_monitor.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_stream_impl.h"
#include "ao_test_hal.h"
#include "vyra_test_paths.h"
#include "vyra_test_tone.h"
#include "echo_metrics.h"

using audtest::Hal;
using audtest::PairValue;
using audtest::PostDecodeFrame;
using audtest::RecordingTask;

class AoTask : public audtest::AoTaskFixture {};

namespace aotask {

inline constexpr uint32_t kOk = 0xF100u;

inline constexpr uint32_t kFrame = 384u;

inline size_t CountLog(const char *text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

inline AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

inline uint32_t Waiting(uint32_t queue)
{
    uint32_t err = 0;
    return AcmQueGetNodeNum(Mgr(), queue, &err);
}

inline std::vector<int16_t> Ramp(int start)
{
    std::vector<int16_t> v(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i) {
        v[i] = static_cast<int16_t>(start + static_cast<int>(i));
    }
    return v;
}

inline std::atomic<uint64_t> g_virtualUs{0};

inline uint64_t VirtualClock()
{
    return g_virtualUs.load();
}

inline std::vector<uint8_t> OpsFrame(uint32_t sequence, uint32_t marker, int16_t left, int16_t right)
{
    std::vector<uint8_t> f(AUDAO_OPS_FRAME_BYTES);
    for (uint32_t i = 0; i < 480u; ++i) {
        std::memcpy(&f[2u * i], &left, 2u);
        std::memcpy(&f[960u + 2u * i], &right, 2u);
    }
    std::memcpy(&f[1920], &sequence, 4u);
    std::memcpy(&f[1924], &marker, 4u);
    return f;
}

inline AoAdaptCallbackTable TableOf(Hal &hal)
{
    AoAdaptCallbackTable t = {};
    EXPECT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    return t;
}

inline std::vector<int16_t> ReadPort(uint32_t port)
{
    std::vector<int16_t> buf(kFrame);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(port, &req, 1u), static_cast<int32_t>(kOk)) << port;
    return buf;
}

inline void OpenPort(uint32_t port, uint32_t queue)
{
    ASSERT_EQ(AudAoSetOutPortMap(port, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(port, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), queue, __FILE__, __LINE__);
}

}  // namespace aotask
