// Stand-in for the two decoder operations of main control that the service does not have yet:
// freezing a decoder on every CPU that decodes it, and the re-decode mode flag. The open
// issue 191 (the decoder operations of main control) builds them and replaces this file; until
// then a loop is switched without its decoder frozen and the flag is refused.
#include <atomic>

#include "main_ctrl_dec_side.h"
#include "video_master_internal.h"

uint32_t JBXV_McFreezeDecoder(uint32_t decNo, uint32_t bFreeze)
{
    VM_TRACE_INFO("freeze DecPort[%u] (%u) left to the decoder helpers.", decNo, bFreeze);
    return 0u;
}

uint32_t JbxvMcSetReDecModeIcon(uint32_t flag)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
        VM_LOG_WARN("%s not built", "JBXV_SetReDecModeIcon");
    }
    (void)flag;
    return 1u;
}
