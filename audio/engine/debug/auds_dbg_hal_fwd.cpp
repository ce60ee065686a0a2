// The commands of modules "AudHAI" and "AudHAO": each resolves the HAL library's own handler of
// the same command ("Audhai"/"Audhao" + "Dbg" + command name) in the loaded library and calls it
// with the request's words unchanged. The HAL replies through the debug output it was given by
// the engine. A library that is not loaded or lacks the name gives -1, with no reply and no log.
//
// The engine-side handlers do not carry the HAL names: a global definition of the same name in
// the engine could otherwise interpose on the HAL library's own references (the HAL libraries
// are also bound symbolically) and the forwarder would end up calling itself.
#include <cstdint>

#include "auds_ctrltask.h"
#include "auds_dbg_cmds.h"
#include "iae_api.h"
#include "vyra_os_file.h"

namespace {

// The HAL's handler contract: the two reply words as 32-bit values (the engine's reply path
// does not read them: a reply goes to the request in progress on the calling thread).
using HalDbgFn = int32_t (*)(uint32_t argc, char **argv, uint32_t first, uint32_t second);

int32_t Forward(uint32_t which, const char *symbol, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    void *pair[2] = {nullptr, nullptr};
    if (AudGetHalLibHandle(pair) != 0 || pair[which] == nullptr) {
        return -1;
    }
    auto fn = reinterpret_cast<HalDbgFn>(OsDLibrarySym(pair[which], symbol));
    if (fn == nullptr) {
        return -1;
    }
    return fn(argc, argv, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rc1)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rc2)));
}

constexpr uint32_t kInput = 0u;
constexpr uint32_t kOutput = 1u;

}  // namespace

extern "C" void AudsDbgHalDebugSend(uint32_t requester, uint32_t request, const char *text, uint32_t length)
{
    (void)length;
    AudioDebugSend(requester, reinterpret_cast<void *>(static_cast<uintptr_t>(request)), text);
}

#define AUDS_HAL_FORWARDER(fn, lib, symbol)                                      \
    extern "C" int32_t fn(uint32_t argc, char **argv, void *rc1, void *rc2)      \
    {                                                                            \
        return Forward(lib, symbol, argc, argv, rc1, rc2);                       \
    }

AUDS_HAL_FORWARDER(AudsDbgHalAiGetVersion, kInput, "AudhaiDbgGetVersion")
AUDS_HAL_FORWARDER(AudsDbgHalAiGetHalAIInfo, kInput, "AudhaiDbgGetHalAIInfo")
AUDS_HAL_FORWARDER(AudsDbgHalAiGetIISInfo, kInput, "AudhaiDbgGetIISInfo")
AUDS_HAL_FORWARDER(AudsDbgHalAiShowSlotData, kInput, "AudhaiDbgShowSlotData")
AUDS_HAL_FORWARDER(AudsDbgHalAiGetPcmDevInfo, kInput, "AudhaiDbgGetPcmDevInfo")
AUDS_HAL_FORWARDER(AudsDbgHalAiGetPcmCallTime, kInput, "AudhaiDbgGetPcmCallTime")
AUDS_HAL_FORWARDER(AudsDbgHalAoGetVersion, kOutput, "AudhaoDbgGetVersion")
AUDS_HAL_FORWARDER(AudsDbgHalAoGetHalAOInfo, kOutput, "AudhaoDbgGetHalAOInfo")
AUDS_HAL_FORWARDER(AudsDbgHalAoGetPcmDevInfo, kOutput, "AudhaoDbgGetPcmDevInfo")
AUDS_HAL_FORWARDER(AudsDbgHalAoGetPcmCallTime, kOutput, "AudhaoDbgGetPcmCallTime")
