/*
 * The diagnosis status request.
 */
#include "audio_api_internal.h"

// Asks the service for diagnosis status 0 or 1 and waits for the reply, which fills the caller's
// buffer of VYRA_AUDIO_DIAG_STATUS_LEN bytes.
#define AUD_API_MODULE "audio_api_diag"

extern "C" VYRA_AUDIO_API_API uint32_t VyraAudioGetDiagStatus(uint32_t type, uint8_t *status)
{
    if (status == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "respPtr");
        return 1;
    }
    if (type >= 2u) {
        return 1;
    }
    return AudApiSync(AUD_SER_MSG_DIAG_GET_STATUS_INFO, type, 0, status, VYRA_AUDIO_DIAG_STATUS_LEN);
}
