/*
 * The computer's screens as the media-control service describes them (the screen-input device's
 * device list), kept in one list under a recursive lock and handed out as copies.
 */
#ifndef PROJECTION_CLIENT_MONITOR_H
#define PROJECTION_CLIENT_MONITOR_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "corvalink_projection_records.h"

/* One screen (60 bytes). */
struct ScreenRecord {
    uint8_t reserved[16];
    uint32_t deviceId;
    uint32_t linkState;
    uint32_t posX;
    uint32_t posY;
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t screenId;        /* 2 an extended display; else the listed id without device-kind bits, or 0 */
    uint8_t cursorCapture;
    uint8_t spare1[3];
    uint32_t capability;      /* the sixth word of the video capability, the same for every screen */
    uint8_t connected;
    uint8_t spare2[3];
};
static_assert(sizeof(ScreenRecord) == 60, "screen record size");
static_assert(offsetof(ScreenRecord, deviceId) == 16 && offsetof(ScreenRecord, screenId) == 44 &&
                  offsetof(ScreenRecord, cursorCapture) == 48 && offsetof(ScreenRecord, capability) == 52 &&
                  offsetof(ScreenRecord, connected) == 56,
              "screen record layout");

#define SCREEN_DEVICE_IN 0x1170000u
#define SCREEN_ID_EXTENDED 2u
/* The largest number of screens a device list may describe. */
#define SCREEN_LIST_MAX 32u
#define SCREEN_INFO_TEXT_LEN 2048u

/* Reads the screen-input device's list into records; false (and *out untouched) when the text is
 * not a list ("deviceNum" a non-zero number, "deviceInfo" an array). At most SCREEN_LIST_MAX
 * entries, and no more than the array holds. */
bool ScreenListParse(const char *text, size_t len, uint32_t capability, std::vector<ScreenRecord> *out);

class ScreenInfoManager {
public:
    static ScreenInfoManager &GetInstance();
    /* Asks the media-control service for the screens; a failed query keeps the list. */
    void Refresh();
    /* The same with a list text and capability word already read (false keeps the list). */
    bool RefreshFrom(const char *text, size_t len, uint32_t capability);
    std::vector<ScreenRecord> GetScreenList();
    /* The connected screens: an extended display with any link, others with link state 1. */
    std::vector<ScreenRecord> CopyScreenList();
    /* The first screen with that screen id, or an all-zero record. */
    ScreenRecord GetScreenById(uint32_t screenId);
    std::recursive_mutex &Lock() { return lock_; }
    void ClearForTest();

private:
    ScreenInfoManager() = default;
    std::recursive_mutex lock_;
    std::vector<ScreenRecord> screens_;
    bool firstRefreshDone_ = false;
};

/* The SDK's entry of one screen: plug state, geometry, screen type, cursor capture, connected. A
 * screen of type 2 listed with plug state 5 while no share runs is given plug state 3. */
void ProjectionClientScreenEntry(const ScreenRecord &screen, bool sharing, CorvalinkScreenCaptureEntry *out);
/* Up to three screens of the list for the SDK, the count after the records; 1 for a null list. */
uint32_t ProjectionClientCapGetScreenInfo(void *screenList);
/* The entry of the screen with that device id; 1 when none. */
uint32_t ProjectionClientGetScreenInfoById(uint32_t deviceId, CorvalinkScreenCaptureEntry *out);

#endif /* PROJECTION_CLIENT_MONITOR_H */
