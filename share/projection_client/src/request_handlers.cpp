/*
 * Handlers of the requests whose work needs the session with the room device (connect, share,
 * conference control, trust, cast permissions, diagnosis). The control channel they speak over
 * joins later; until then a request that needs a session fails and the application hears the
 * failure code of its request, and requests that end a session find none and succeed.
 */
#include "projection_client_internal.h"

namespace {

uint32_t NoSession(uint32_t id)
{
    PC_LOGE("request %u needs a session with the device", id);
    return 1u;
}

}  // namespace

uint32_t ProjectionClientDiscoverProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientConnectProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientDisconnectProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientPlayProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientStopProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientLatestVersionProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientConfCtrlSetProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientConfStatusProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientPresentationStateProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientCloseConnectionProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientReport4KProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientMouseShapeProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientReconnectProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientSetTokenProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientCastAuthProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientMulticastDetectProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientStartDiagnosisProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientStopDiagnosisProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientP2pProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientSurfaceInfoProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientSubscriberProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientRefuseShareProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
