/*
 * Reads and writes share settings as text in the configuration service, with one service key for
 * each id. The first GetInstance call builds the single object, which fills its id-to-key map and
 * then opens the configuration client. A read or write turns the id into its key, copies the key
 * into a zeroed record and passes that record to the adapter functions. A step that fails is
 * logged and ends the call, so later steps can rely on the earlier ones.
 */
#include "corvalink_inner_controller.h"

#include <cstring>

#include "corvalink_adapt.h"
#include "corvalink_sdk_log.h"

CorvalinkInnerController *CorvalinkInnerController::instance = nullptr;

CorvalinkInnerController *CorvalinkInnerController::GetInstance()
{
    if (instance == nullptr) {
        instance = new CorvalinkInnerController();
    }
    return instance;
}

CorvalinkInnerController::CorvalinkInnerController()
    : keys_{{SHARE_CONFIG_LANGUAGE, "share.language"},
            {SHARE_CONFIG_CLOSE_BUTTON, "share.close.button"},
            {SHARE_CONFIG_HIDE_WINDOW, "share.hide.window"},
            {SHARE_CONFIG_DATA_HARD_ACCELERATE, "share.dataHardAccelerate"},
            {SHARE_CONFIG_CURSOR_CHOICE, "share.cursorChoice"},
            {SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, "AUDIO.ULTRASOUND_FIND_SWITCH"},
            {SHARE_CONFIG_SHOW_P2P_CARD, "share.show.p2p.card"},
            {SHARE_CONFIG_SHOW_P2P_ENABLE, "share.show.p2p.enable"}}
{
    // The instance stays usable without the service: every later call then fails on its own.
    uint32_t ret = VyraOmConfigInitAdapt(0u, "corvalinkSdk", "corvalink");
    if (ret != 0u) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "[VyraOmDiagTaskEntry]inti config client error, ret:%d", static_cast<int>(ret));
    } else {
        CORVALINK_LOG(CORVALINK_LOG_INFO, "config init succ");
    }
}

const char *CorvalinkInnerController::KeyOf(ShareConfigId id) const
{
    // The map is keyed by int, hence the cast. An id outside it, such as 8, is not found and
    // yields null, which callers must test before use.
    auto it = keys_.find(static_cast<int>(id));
    if (it == keys_.end()) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "config id not support");
        return nullptr;
    }
    // The pointer belongs to the string inside keys_ and stays valid because the map is not
    // changed after construction.
    return it->second.c_str();
}

std::string CorvalinkInnerController::GetShareConfig(ShareConfigId id)
{
    const char *key = KeyOf(id);
    if (key == nullptr) {
        return std::string();
    }
    tagVyraOmConfigVal item;
    memset(&item, 0, sizeof(item));
    int copied = VyraOmConfigcopyStr2KeyAdapt(&item, key);
    if (copied != 0) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "VyraOmConfigcopyStr2Key ret = %d", copied);
        return std::string();
    }
    uint32_t ret = VyraOmConfigStringGetAdapt(&item);
    if (ret != 0u) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "VyraOmConfigStringGet ret = %d", static_cast<int>(ret));
        return std::string();
    }
    // strnlen stops at the end of the array, so a value that fills it without a terminator is
    // still read within bounds.
    return std::string(item.value.data, strnlen(item.value.data, sizeof(item.value.data)));
}

int CorvalinkInnerController::SetShareConfig(ShareConfigId id, const std::string &value)
{
    const char *key = KeyOf(id);
    if (key == nullptr) {
        return -1;
    }
    tagVyraOmConfigVal item;
    memset(&item, 0, sizeof(item));
    int copied = VyraOmConfigcopyStr2KeyAdapt(&item, key);
    if (copied != 0) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "VyraOmConfigcopyStr2Key ret = %d", copied);
        return -1;
    }
    // Only the character pointer is passed, not the length, so a zero byte inside value would end
    // the text for a C-string reader.
    copied = VyraOmConfigcopyStr2ValAdapt(&item.value, value.c_str());
    if (copied != 0) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "VyraOmConfigcopyStr2Val ret = %d", copied);
        return -1;
    }
    uint32_t ret = VyraOmConfigStringSetAdapt(item);
    if (ret != 0u) {
        CORVALINK_LOG(CORVALINK_LOG_ERROR, "VyraOmConfigStringSet ret = %d", static_cast<int>(ret));
        return -1;
    }
    CORVALINK_LOG(CORVALINK_LOG_INFO, "config[%s] set succ", key);
    return 0;
}
