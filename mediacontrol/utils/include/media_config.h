// Media-control settings in the configuration service: reads as text, as range-tested
// integers and as service defaults, writes, and listeners per key that are called on the
// media-control server task when a watched key changes.
#ifndef MEDIA_CONFIG_H
#define MEDIA_CONFIG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libvyra_mediacontrol_utils_export.h"

// Base of every configuration listener. The registry only points to listeners: a listener
// stays alive until its destructor has removed it from every key. The base destructor runs
// after a derived listener's members are gone, so a listener whose callbacks use its own
// members removes itself (MediaConfigRemoveListener) in its own destructor; the removal waits
// for a dispatch in progress.
class VYRA_MEDIACONTROL_UTILS_API ConfigListener {
public:
    ConfigListener();
    // One key of this listener changed.
    virtual void OnValueChange(std::string key, std::string value);
    // Several keys of this listener changed in one notification, in notification order.
    virtual void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> changes);
    virtual ~ConfigListener();

    // Parts of the per-port keys, for listeners that build them.
    const std::string voPortPrefix;
    const std::string extendModeSuffix;
    const std::string widthSuffix;
    const std::string heightSuffix;
    const std::string frameRateSuffix;
    const std::string isProgressiveSuffix;
    const std::string viPortPrefix;
    const std::string camSpeedSuffix;
    const std::string adaptModeSuffix;
    const std::string resetPrePosSuffix;
    const std::string isMirrorSuffix;
};

// Starts the configuration client module and registers the change callback (only when the
// start succeeded); keeps logId for this module's log records. The client's result.
VYRA_MEDIACONTROL_UTILS_API int MediaConfigInit(const char *process, const char *module, uint16_t logId);
// The value text (the cached one for watched keys); "" when it cannot be read.
VYRA_MEDIACONTROL_UTILS_API std::string MediaConfigGetValue(const std::string &key);
// The value as an integer; keys of the media-control key table are range-tested.
VYRA_MEDIACONTROL_UTILS_API int MediaConfigGetIntValue(const std::string &key);
// The service's default as an integer, range-tested; -1 when it cannot be read.
VYRA_MEDIACONTROL_UTILS_API int MediaConfigGetDefaultValue(const std::string &key);
// Writes the value; the client's result. A watched key's cached text follows at once.
VYRA_MEDIACONTROL_UTILS_API int MediaConfigSetValue(const std::string &key, const std::string &value);
VYRA_MEDIACONTROL_UTILS_API void MediaConfigAddValueListener(std::string key, ConfigListener &listener);
VYRA_MEDIACONTROL_UTILS_API void MediaConfigRemoveListener(ConfigListener &listener);
// Watches every registered key again (after the configuration service started anew).
VYRA_MEDIACONTROL_UTILS_API void MediaConfigReWatchValue();

#endif
