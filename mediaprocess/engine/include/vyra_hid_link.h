/*
 * The USB HID link to the projection key, as the media-process service and its stream layer
 * use it: the callbacks, the stream task's readiness, client messages and switch status, and
 * a stream's media send and receive binding.
 *
 * The key exchanges 1024-byte reports: byte 0 the report id (1 towards the key), bytes 1..23
 * the message header, bytes 24..1023 the payload. Inside the engine a message is held as 1024
 * bytes with the header at bytes 0..22 and the payload at 24.
 */
#ifndef VYRA_HID_LINK_H
#define VYRA_HID_LINK_H

#include <stdint.h>

#include "libvyra_mediaprocess_server_export.h"

typedef struct QueueBuffer QueueBuffer;

#define HID_REPORT_LEN 1024u
#define HID_PAYLOAD_OFFSET 24u
#define HID_PAYLOAD_LEN 1000u
#define HID_REASSEMBLY_LEN 2048u

/* Message ids. */
#define HID_MSG_OPEN 1u
#define HID_MSG_CLOSE 2u
#define HID_MSG_STREAM_RTP 2500u      /* media type 1: the whole RTP packet */
#define HID_MSG_STREAM_PAYLOAD 2501u  /* media type 2: without the 12-byte fixed header */
#define HID_MSG_TIME 2505u
#define HID_MSG_FREQUENT 2610u
#define HID_MSG_STREAM_RECV 2612u
#define HID_MSG_MAX 2624u

/* The configuration items of the key's ids; 0 leaves the link disabled. */
#define HID_CONFIG_VENDOR_ID "MediaProcess.hid.vendorId"
#define HID_CONFIG_PRODUCT_ID "MediaProcess.hid.productId"

#ifdef __cplusplus
extern "C" {
#endif

/* callback(7, 0, message of 1024 bytes) for each message passed up from the key. */
typedef void (*HidNotifyCallback)(uint32_t type, uint32_t strmNo, void *data);
/* callback(switch status). */
typedef void (*HidSwitchStatusCallback)(uint8_t status);

/* Stores the client callback, installs the receive handling and tries to open. */
void HidSetNotifyCallback(HidNotifyCallback callback);
void SetHidSwitchStatusNotifyCallback(HidSwitchStatusCallback callback);
/* The stream task runs (result 1): tries to open. */
void HidSetStreamTaskResult(uint32_t result);

/* A client message of at least 1024 bytes: 1 open request, 2 close request, any other id is
 * sent to the key. 0 done, 1 refused, otherwise the id of a message that could not be sent. */
int32_t HidDispatchWriteData(const uint8_t *message, uint32_t length);
/* As HidDispatchWriteData; a message that could not be sent while the switch status is 0 is
 * kept for resending. */
int32_t HidDispatchCheckWriteDataRet(const uint8_t *message, uint32_t length);
/* The first byte is the new switch status; 0, or 1 for a null record. */
uint32_t HidSwitchStatusMsg(const uint8_t *status);

/* A stream's media over the link with media type = stream number >> 16; 0 sent, else non-zero
 * (the buffer stays the caller's either way). */
uint32_t HidSendPacket(uint32_t strmNo, const QueueBuffer *buf);
/* Delivers the key's stream messages into the queue (0: none), or stops doing so. */
void StartHidStreamRecv(uint32_t queueId);
void StopHidStreamRecv(uint32_t queueId);

/* The service's entries for messages 0x7F001B and 0x7F001D. */
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessDispatchMsg(const void *message, uint32_t length);
VYRA_MEDIAPROCESS_SERVER_API uint32_t MediaProcessHidSwitchStatusMsg(const void *status);

#ifdef __cplusplus
}
#endif

#endif
