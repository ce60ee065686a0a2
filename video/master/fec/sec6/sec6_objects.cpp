/*
 * Two fixed arrays hold the channel objects, and callers borrow a pointer into them by index.
 */
#include "sec6_objects.h"

namespace {

sec6::JbxvSec6EncAdapt g_sec6EncObjs[kSec6EncObjects];
sec6::JbxvSec6DecAdapt g_sec6DecObjs[kSec6DecObjects];

} // namespace

sec6::JbxvSec6EncAdapt *JBXVStmProcGetOneSec6Chn(uint32_t index)
{
    return index < kSec6EncObjects ? &g_sec6EncObjs[index] : nullptr;
}

sec6::JbxvSec6DecAdapt *JBXVStmProcGetOneSec6DecChn(uint32_t index)
{
    return index < kSec6DecObjects ? &g_sec6DecObjs[index] : nullptr;
}

// Only encoders are emptied; the decoder objects keep their state.
void JBXVStmProcClearSec6EncObjs()
{
    for (sec6::JbxvSec6EncAdapt &e : g_sec6EncObjs) {
        e.DeleteSec6Enc();
    }
}
