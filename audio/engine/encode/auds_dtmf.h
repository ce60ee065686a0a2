/*
 * DTMF digits of the encoder sites: the in-band store and tone table (8 kHz tone pairs that
 * replace a site's audio) and the RFC 2833 store with its telephone-event packet builder.
 * Used only from the automixer task.
 */
#ifndef AUDS_DTMF_H
#define AUDS_DTMF_H

#include <stddef.h>
#include <stdint.h>

#include "auds_enctask.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DTMF_MAX_DIGITS 64u
#define AUD_DTMF_TONE_SAMPLES 1600u /* 100 ms tone and 100 ms near-silence at 8 kHz */
#define AUD_DTMF_KEYS 16u
#define AUD_DTMF_2833_PKT_BYTES 16u
#define AUD_DTMF_2833_SENDS 6u
#define AUD_DTMF_ERR_SECURE 0xEF00Cu

/* MSG_AUTH_DTMF_NO data: the words, then numLen digit characters. */
typedef struct AudDialNumInfo {
    uint32_t codecPort;
    uint32_t siteIndex;
    uint32_t numLen;
    uint32_t payloadType;
    uint32_t enDialUpType; /* 0 in-band, 1 RFC 2833 */
    char num[AUD_DTMF_MAX_DIGITS];
} AudDialNumInfo;
#define AUD_DTMF_INFO_HEAD 20u
#ifdef __cplusplus
static_assert(offsetof(AudDialNumInfo, num) == AUD_DTMF_INFO_HEAD, "digits behind the five words");
#else
_Static_assert(offsetof(AudDialNumInfo, num) == AUD_DTMF_INFO_HEAD, "digits behind the five words");
#endif

/* The tone of a key character, or 0xEF001 for a character that is not a DTMF key. */
uint32_t AudGetDtmfCode(char c, const int16_t **tone);
uint32_t AudSaveDtmfNo(const AudDialNumInfo *info);
uint32_t AudGetDtmfData(uint32_t site, uint32_t n, int16_t *out, uint32_t *over);
uint32_t AudPro2833DtmfInfo(const AudDialNumInfo *info);
uint32_t AudFill2833PacketCheck(const AudEncSiteInfo *site);
/* Writes one 16-byte event packet (wire order) into rtp and advances the site's counters. */
uint32_t AudFill2833Packet(AudEncSiteInfo *site, uint8_t *rtp);
/* Both stores of a site emptied (site creation and deletion). */
void AudDtmfResetSite(uint32_t site);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_DTMF_H */
