/*
 * Capability negotiation with the room device and the start and stop of sharing: the requests of
 * the application and the device messages that answer them.
 */
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

uint32_t NoSession(uint32_t id)
{
    PC_LOGE("request %u needs a session with the device", id);
    return 1u;
}

}  // namespace

uint32_t ProjectionClientPlayProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientStopProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientLatestVersionProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientReport4KProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }
uint32_t ProjectionClientMouseShapeProc(uint32_t id, const uint8_t *, uint32_t) { return NoSession(id); }

uint32_t ProjectionClientSendMediaCaps(void) { return 1u; }
void ProjectionClientSetRemoteDevCapability(uint32_t) {}
uint32_t ProjectionClientSendEncoderParam(uint32_t) { return 1u; }
void ProjectionClientResetDevCaps(void) {}
void ProjectionClientResetAudioCaps(void) {}
void ProjectionClientRegisterShareHandlers(void) {}
