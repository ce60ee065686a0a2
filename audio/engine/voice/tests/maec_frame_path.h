// The capture path of AUDMAEC as the quality tests feed it: one capture frame of 60 ports into
// "Q_MIC_MAEC_IN_F" with the microphone on one port, one reference block into
// "Q_REF_DATA_3A_F", and what the library's output reached "Q_APA_OUT_F" with.
#ifndef AUDIO_ENGINE_TESTS_MAEC_FRAME_PATH_H
#define AUDIO_ENGINE_TESTS_MAEC_FRAME_PATH_H

#include <gtest/gtest.h>

#include <cstring>

#include "acm_queue.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"
#include "auds_apatask.h"
#include "auds_queue.h"

namespace maectest {

constexpr size_t kPathFrame = 384;
constexpr size_t kPathPorts = 60;

// mic[at, at + 384) on port `port` of a capture frame (the other ports silent); false when the
// pool is empty.
inline bool PostCapture(AcmQueMgr *q, const audio_metrics::Pcm &mic, size_t at, size_t port = 6)
{
    uint32_t err = 0;
    AcmQueNode *c = AcmQueGet(q, Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) {
        return false;
    }
    auto *ports = static_cast<int32_t *>(AcmQueNodePayload(c));
    std::memset(ports, 0, kPathPorts * kPathFrame * sizeof(int32_t));
    for (size_t i = 0; i < kPathFrame; ++i) {
        ports[port * kPathFrame + i] = mic[at + i];
    }
    EXPECT_EQ(AcmQuePost(q, c, Q_MIC_MAEC_IN_F), 0u);
    return true;
}

// ref[at, at + 384) as one reference block (silence past its end).
inline void PostReference(AcmQueMgr *q, const audio_metrics::Pcm &ref, size_t at)
{
    uint32_t err = 0;
    AcmQueNode *r = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(r, nullptr);
    auto *b = static_cast<uint8_t *>(AcmQueNodePayload(r));
    const uint32_t refs = 1;
    const uint32_t len = kPathFrame;
    std::memcpy(b + 4, &refs, 4);
    std::memcpy(b + 8, &len, 4);
    auto *s = reinterpret_cast<int16_t *>(b + 16);
    for (size_t i = 0; i < kPathFrame; ++i) {
        s[i] = at + i < ref.size() ? ref[at + i] : 0;
    }
    EXPECT_EQ(AcmQuePost(q, r, Q_REF_DATA_3A_F), 0u);
}

// Everything waiting in "Q_APA_OUT_F", appended to out.
inline void DrainOutput(AcmQueMgr *q, audio_metrics::Pcm &out)
{
    uint32_t err = 0;
    while (AcmQueNode *n = AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__)) {
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
        out.insert(out.end(), s, s + n->samples);
        (void)AcmQueReturn(q, n, __FILE__, __LINE__);
    }
}

// mic and ref frame by frame through AudApaProAIData as AUDAI's MSG_AI_DATA drives it, after
// before(at) has run for the frame at `at`; the output.
template <typename Before>
audio_metrics::Pcm RunCapturePath(const audio_metrics::Pcm &mic, const audio_metrics::Pcm &ref, Before before)
{
    AcmQueMgr *q = AudGetSysQueMgr();
    audio_metrics::Pcm out;
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AI_DATA;
    m.udwTaskID = TASKIDX_AUDAI;
    for (size_t at = 0; at + kPathFrame <= mic.size(); at += kPathFrame) {
        before(at);
        if (!PostCapture(q, mic, at)) {
            break;
        }
        PostReference(q, ref, at);
        AudApaProAIData(&m);
        DrainOutput(q, out);
    }
    return out;
}

}  // namespace maectest

#endif
