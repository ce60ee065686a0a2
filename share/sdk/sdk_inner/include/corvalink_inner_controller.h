/*
 * The share configuration values that the client's settings read and write, kept by the O&M
 * configuration service under fixed keys. Nothing is cached: every call asks the service.
 */
#ifndef CORVALINK_INNER_CONTROLLER_H
#define CORVALINK_INNER_CONTROLLER_H

#include <string>
#include <unordered_map>

#include "libcorvalink_sdk_inner_export.h"

enum ShareConfigId {
    SHARE_CONFIG_LANGUAGE = 0,
    SHARE_CONFIG_CLOSE_BUTTON = 1,
    SHARE_CONFIG_HIDE_WINDOW = 2,
    SHARE_CONFIG_DATA_HARD_ACCELERATE = 3,
    SHARE_CONFIG_CURSOR_CHOICE = 4,
    SHARE_CONFIG_ULTRASOUND_FIND_SWITCH = 5,
    SHARE_CONFIG_SHOW_P2P_CARD = 6,
    SHARE_CONFIG_SHOW_P2P_ENABLE = 7,
};

class CORVALINK_SDK_INNER_API CorvalinkInnerController {
public:
    // Created on first use (on the GUI's main thread, without a lock) and never deleted.
    static CorvalinkInnerController *GetInstance();

    // The value text; empty when the id is unknown or the service does not answer.
    std::string GetShareConfig(ShareConfigId id);
    // 0 stored, -1 refused.
    int SetShareConfig(ShareConfigId id, const std::string &value);

private:
    CorvalinkInnerController();
    const char *KeyOf(ShareConfigId id) const;

    static CorvalinkInnerController *instance;
    std::unordered_map<int, std::string> keys_;
};

#endif /* CORVALINK_INNER_CONTROLLER_H */
