#include "share_settings.h"

#include <QDebug>

#include <cstring>
#include <mutex>

#include "vyra_om_config_client.h"

namespace vyra {
namespace client {

namespace {

const char *const kKeys[] = {"share.language",           "share.close.button", "share.hide.window",
                             "share.dataHardAccelerate", "share.cursorChoice", "AUDIO.ULTRASOUND_FIND_SWITCH",
                             "share.show.p2p.card",      "share.show.p2p.enable"};

// The client registers with the configuration service once, on first use; the values can be
// asked for either way.
void RegisterOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const uint32_t ret = VyraOmConfigInit(0, "corvalinkSdk", "corvalink");
        if (ret != 0) {
            qWarning() << "[VyraOmDiagTaskEntry]inti config client error, ret:" << ret;
        } else {
            qInfo() << "config init succ";
        }
    });
}

bool ItemForKey(ShareConfigId id, tagVyraOmConfigVal &item)
{
    const char *key = ShareConfigKey(id);
    if (key == nullptr) {
        qWarning() << "config id not support";
        return false;
    }
    std::memset(&item, 0, sizeof(item));
    const int ret = VyraOmConfigcopyStr2Key(&item, key);
    if (ret != 0) {
        qWarning() << "VyraOmConfigcopyStr2Key ret =" << ret;
        return false;
    }
    return true;
}

} // namespace

const char *ShareConfigKey(int id)
{
    if (id < 0 || id >= static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]))) {
        return nullptr;
    }
    return kKeys[id];
}

std::string GetShareConfig(ShareConfigId id)
{
    RegisterOnce();
    tagVyraOmConfigVal item;
    if (!ItemForKey(id, item)) {
        return std::string();
    }
    const uint32_t ret = VyraOmConfigStringGet(&item);
    if (ret != 0) {
        qWarning() << "VyraOmConfigStringGet ret =" << ret;
        return std::string();
    }
    return std::string(item.value.data, ::strnlen(item.value.data, sizeof(item.value.data)));
}

int SetShareConfig(ShareConfigId id, const std::string &value)
{
    RegisterOnce();
    tagVyraOmConfigVal item;
    if (!ItemForKey(id, item)) {
        return -1;
    }
    const int valRet = VyraOmConfigcopyStr2Val(&item.value, value.c_str());
    if (valRet != 0) {
        qWarning() << "VyraOmConfigcopyStr2Val ret =" << valRet;
        return -1;
    }
    const uint32_t ret = VyraOmConfigStringSet(item);
    if (ret != 0) {
        qWarning() << "VyraOmConfigStringSet ret =" << ret;
        return -1;
    }
    qInfo() << "config[" << item.key << "] set succ";
    return 0;
}

} // namespace client
} // namespace vyra
