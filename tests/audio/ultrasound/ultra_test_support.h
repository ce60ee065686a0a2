// What the ultrasound tests on the bus share: the ultrasound microphone in the device capacity
// table, and the count of engine log lines holding a text.
#ifndef ULTRA_TEST_SUPPORT_H
#define ULTRA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audm_dev_caps.h"
#include "auds_ultrasound.h"
#include "engine_log_capture.h"

namespace audtest {

// The capacity table holds exactly one input device: the ultrasound microphone (port type 26,
// its equipment 79) on portId.
inline void AddUltraMicCapacity(uint32_t portId)
{
    AudmDevCapsClear();
    std::vector<AudmDevCapacity> box(1);
    std::memset(box.data(), 0, sizeof(AudmDevCapacity));
    box[0].portId = portId;
    box[0].portType = 26u;
    box[0].subDevNum = 1u;
    box[0].subDevs[0].equipId = AUDS_ULTRA_MIC_EQUIP_ID;
    std::snprintf(box[0].devName, sizeof(box[0].devName), "ultra mic");
    ASSERT_EQ(AudmAddInDeviceCapacity(box.data()), 1u);
}

inline size_t LogCount(const std::string &text)
{
    size_t n = 0;
    for (const LogLine &l : LogLines()) {
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

}  // namespace audtest

#endif
