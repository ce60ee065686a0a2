/*
 * The calls between the files of the capability negotiation and the share dialogue, and their
 * device-message handlers (registered together at library start).
 */
#ifndef PROJECTION_CLIENT_SHARE_INTERNAL_H
#define PROJECTION_CLIENT_SHARE_INTERNAL_H

#include <stdint.h>

#include "share_records.h"

/* Device-message handlers: (data or null, length, parameter 1, parameter 2). */
uint32_t CapsOnConnectResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);    /* 21000 */
uint32_t CapsOnVersionInfo(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);      /* 31000 */
uint32_t CapsOnMediaCaps(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);        /* 31005 */
uint32_t CapsOnDeviceCaps(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);       /* 40004 */
uint32_t ShareOnTokenResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);     /* 31002 */
uint32_t ShareOnSubmitResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);    /* 21004 */
uint32_t ShareOnRecreateEncoder(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2); /* 21008 */
uint32_t ShareOnAuxResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);       /* 21010 */
uint32_t ShareOnStarted(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);         /* 21006 */
uint32_t ShareOnStopped(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);         /* 21007 */
uint32_t ShareOnStopRequest(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);     /* 31003 */
uint32_t ShareOnKeyFrameRequest(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2); /* 21009 */
uint32_t ShareOnFrameCodeRate(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);   /* 21012 */
uint32_t ShareOnMtu(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);             /* 21013 */
uint32_t ShareOnMouseHidden(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);     /* 21015 */

/* Submit after the token: 20014 then 20004 (states 3 and 4 only); 0, 1 or the send error. */
uint32_t ProjectionClientSendSubmitData(void);
/* Media channel, real-time frame timer, 20005, camera in use, pending mark, 20018. */
uint32_t OpenMediaEncoder(void);
uint32_t ProjectionClientSendScreenTypeEvent(void);
/* The 21008 handling of the device's encoder setting (also for the encode-mode change). */
uint32_t ShareApplyRecreateEncoder(const uint8_t *data, uint32_t length);

/* The share time-out timer (3 s, one-shot). */
void ShareStartTimeoutTimer(void);
/* What the timer's expiry does (bad-network error, timer freed); false when no timer ran. */
bool ShareTimeoutExpired(void);

/* Test hook: runs the expiry as the timer thread would; true when a timer was running. */
bool ShareTimeoutExpireForTest(void);

#endif /* PROJECTION_CLIENT_SHARE_INTERNAL_H */
