/* The eight share configuration values the SDK keeps for the client. They are reached through
 * the SDK's inner controller, so the process registers with the configuration service once,
 * under the SDK's name, whoever asks first. */
#ifndef VYRA_SHARE_SETTINGS_H
#define VYRA_SHARE_SETTINGS_H

#include <string>

#include "corvalink_inner_controller.h"

namespace vyra {
namespace client {

/* The value text; empty on any failure. */
std::string GetShareConfig(ShareConfigId id);
/* 0 when stored, -1 otherwise. */
int SetShareConfig(ShareConfigId id, const std::string &value);

} // namespace client
} // namespace vyra

#endif
