// What the automixer reads and writes of the input task's equipment records: the level meters
// of the processed microphone, the soft microphone's display level and the microphone gains.
#include <cstring>

#include "../input/auds_ai_internal.h"
#include "auds_am_internal.h"

namespace audam {

void SetEquipLevel(uint32_t equip, const AudVolInfo &vol)
{
    if (equip < AUDAI_EQUIP_NUM) {
        audai::Equip(equip).level.vol = vol;
    }
}

AudVolInfo *EquipLevel(uint32_t equip)
{
    return equip < AUDAI_EQUIP_NUM ? &audai::Equip(equip).level.vol : nullptr;
}

int32_t EquipDisplay(uint32_t equip)
{
    return equip < AUDAI_EQUIP_NUM ? static_cast<int32_t>(audai::Equip(equip).level.display) : 0;
}

int32_t EquipGainVal(uint32_t equip)
{
    return equip < AUDAI_EQUIP_NUM ? audai::Equip(equip).gainVal : 0;
}

}  // namespace audam
