/*
 * Conference control, presentation and annotation, trust, BYOM devices and cast permissions: the
 * requests of the application and the device messages that answer them.
 */
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

// Answers the requests of the conference family without contacting a device. Those that need a
// session go through NoSession, which logs the request id and returns 1 as a failure. The stop,
// P2P and refuse-share requests return 0, since with no session there is nothing to undo.
uint32_t NoSession(uint32_t id)
{
    PC_LOGE("request %u needs a session with the device", id);
    return 1u;
}

}  // namespace

uint32_t ProjectionClientConfCtrlSetProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientConfStatusProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientPresentationStateProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientSetTokenProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientCastAuthProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientMulticastDetectProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientStartDiagnosisProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
// Returns 0 although starting fails: a stop with no diagnosis running already has the state it
// asks for.
uint32_t ProjectionClientStopDiagnosisProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientP2pProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientSurfaceInfoProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientSubscriberProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientRefuseShareProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }

uint32_t ProjectionRequestTrust(uint32_t) { return 1u; }
void ProjectionClientStopTrustTimer(void) {}
// Opening and closing both report 1, while stopping all devices returns nothing and has no work to
// do.
uint32_t ProjectionByomOpenDevice(uint32_t, uint32_t, uint32_t) { return 1u; }
uint32_t ProjectionByomCloseDevice(uint32_t) { return 1u; }
void ProjectionByomStopAllDevices(void) {}
void ProjectionClientByomShowPlaceholder(void) {}
void ProjectionClientResetCastDefaults(void) {}
// Puts no entry in the device message table, yet has to exist because ProjectionClientTcpInit
// calls it.
void ProjectionClientRegisterConfHandlers(void) {}
