/*
 * Inside the conference family (conference control, trust, BYOM devices, cast permissions): the
 * JSON helpers its messages share, the device-message handlers it registers, and the calls its
 * parts make on each other.
 */
#ifndef PROJECTION_CLIENT_CONFERENCE_FAMILY_H
#define PROJECTION_CLIENT_CONFERENCE_FAMILY_H

#include <stdint.h>

#include <string>

#include "projection_client_internal.h"

namespace Json {
class Value;
}

/* ---- JSON of the control messages ---- */

/* Compact form ({"a":1,"b":2}) without a line feed. */
std::string ConfCompactJson(const Json::Value &root);
/* Styled form (tab indentation), as the application and the device read it. */
std::string ConfStyledJson(const Json::Value &root);

enum class ConfJsonResult { kOk, kNoText, kNotJson };
/* Parses a device body that must be a terminated text of at most 8192 bytes holding a JSON object. */
ConfJsonResult ConfParseDeviceJson(const uint8_t *data, uint32_t length, Json::Value *root);

/* ---- trust statuses ---- */

enum ConfTrustStatus : uint32_t {
    CONF_TRUST_NONE = 0,
    CONF_TRUST_BUSY = 1,
    CONF_TRUST_TRUSTED = 2,
    CONF_TRUST_REFUSED = 3
};
enum ConfTrustCmd : uint32_t { CONF_TRUST_CMD_SHARE = 0, CONF_TRUST_CMD_BYOM = 1, CONF_TRUST_CMD_MIRROR = 2 };

/* ---- BYOM ---- */

enum ConfByomDevice : uint32_t { BYOM_DEV_ALL = 0, BYOM_DEV_CAMERA = 1, BYOM_DEV_MIC = 2, BYOM_DEV_SPEAKER = 4 };
enum ConfByomFlag : uint32_t { BYOM_FLAG_CAMERA = 1, BYOM_FLAG_MIC = 2, BYOM_FLAG_SPEAKER = 4 };
enum ConfByomStreamKind : uint32_t { BYOM_STREAM_CAMERA = 3, BYOM_STREAM_MIC = 4, BYOM_STREAM_SHARE_AUDIO = 5 };

/* BYOM usable as the checks of an open see it (the device's 40004 values, the driver). */
bool ConfByomUsable(void);
/* Placeholder picture / device picture on the virtual camera; 0 or 1. */
uint32_t ProjectionClientByomShowPlaceholderPicture(void);
uint32_t ProjectionClientByomShowDevicePicture(void);
/* Opens / closes a BYOM receive stream of kind 3 (camera) or 4 (microphone). */
uint32_t ProjectionClientByomOpenMediaDecoder(uint32_t kind);
uint32_t CloseMediaDecoder(uint32_t kind);

/* ---- device-message handlers (registered by ProjectionClientRegisterConfHandlers) ---- */

uint32_t ConfOnConferenceUpdate(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnConferenceSetResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnConferenceStatus(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnConferenceState(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnReverseControlData(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnTrustResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnByomDeviceResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnByomDeviceNotice(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnCastClientList(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnLatestProjectionCode(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ConfOnCastPermissionValues(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);

/* ---- seams for the tests (never exported) ---- */

/* Runs the trust timer's expiry as the timer thread would. */
void ProjectionClientTrustTimerExpireForTest(void);
bool ProjectionClientTrustTimerRunningForTest(void);
/* Overrides the BYOM usability the open and close checks see: -1 restores the real one. */
void ProjectionClientByomSeamSetUsable(int32_t usable);
/* Runs one tick of the camera reception watch. */
void ProjectionClientByomCameraWatchTickForTest(void);

#endif /* PROJECTION_CLIENT_CONFERENCE_FAMILY_H */
