// The decoder site report of the GetDecSite command and its name tables (engine-internal).
#ifndef AUDS_DBG_DEC_SITE_H
#define AUDS_DBG_DEC_SITE_H

#include <stdint.h>

#include "auds_dectask.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DBG_DEC_SITE_NUM 40u

/* Names of the report; an index out of range gives the table's last name (the sample-rate
 * table gives an empty name from 7 on). */
const char *AudsDbgProtocolName(uint32_t protocol);
const char *AudsDbgSampleRateName(uint32_t index);
const char *AudsDbgChannelName(uint32_t count);
const char *AudsDbgG7221cModeName(uint32_t mode);
const char *AudsDbgAjbModeName(uint32_t mode);
const char *AudsDbgAacLdPktName(uint32_t mode);
const char *AudsDbgAacLdBandName(uint32_t mode);
const char *AudsDbgAacLdBrName(uint32_t mode);
const char *AudsDbgAacLdWinName(uint32_t type);

/* The report of one site in use from its copied state: the texts sent as they are built, then
 * one empty text; 0. port is the site's decode stream port, hasStream whether it has one. */
int32_t AudsDbgDecSiteReport(uint32_t site, const AudDecSiteView *view, uint32_t port, uint32_t hasStream, void *rc1,
                             void *rc2);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_DBG_DEC_SITE_H */
