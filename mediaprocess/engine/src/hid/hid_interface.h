// What the key's device side asks of the link's interface state.
#ifndef HID_INTERFACE_H
#define HID_INTERFACE_H

#include <stdint.h>

// The key's ids: the configuration items, 0 when unset.
void HidLinkIds(uint16_t *vendorId, uint16_t *productId);
bool HidSwitchCallbackSet();
void HidCallSwitchCallback(uint8_t status);
// Passes a received message (1024 bytes, engine form) to the client callback.
void HidPassUp(const uint8_t *message);
int64_t HidWallSeconds();

#endif
