// The beamforming stage's configuration and microphone feed, shared by the beamforming tests.
#ifndef AUDIO_ENGINE_TESTS_AI_BEAM_RIG_H
#define AUDIO_ENGINE_TESTS_AI_BEAM_RIG_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audm_xml_cfg.h"
#include "auds_aitask.h"

namespace aibeam {

// Beamforming on with the given engine mode, microphone and beam counts; the input task's state
// back to its start values so the stage is initialised again from this configuration.
inline void Configure(uint32_t mode, uint32_t mics, uint32_t beams)
{
    AudmBeamFormCfg &bf = AudmXmlLoaderCfg()->beamForm;
    bf.enable = 1u;
    bf.dsaMode = static_cast<uint8_t>(mode);
    bf.micNum = static_cast<uint8_t>(mics);
    bf.beamOut = static_cast<uint8_t>(beams);
    AudAiResetForTest();
}

// One frame on each of the first `mics` microphones: microphone m carries base + 100 * (m + 1) + i
// at sample i.
inline void FeedMics(uint32_t mics, int32_t base = 0)
{
    for (uint32_t m = 0; m < mics; ++m) {
        ASSERT_EQ(AIAdaptAIMapConctrl(m, 0u, 1u), 0);
        std::vector<int16_t> d(3u * 1536u, 0);
        for (uint32_t i = 0; i < 384u; ++i) {
            d[i] = static_cast<int16_t>(base + 100 * static_cast<int32_t>(m + 1u) + static_cast<int32_t>(i));
        }
        AiPutFrameInfo f = {m, 0u, 5u, 1u, 2u, d.data(), 0u};
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
    }
}

}  // namespace aibeam

#endif
