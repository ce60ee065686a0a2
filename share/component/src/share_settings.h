/* The eight share configuration values the SDK keeps for the client, reached through the
 * configuration service by their keys. */
#ifndef VYRA_SHARE_SETTINGS_H
#define VYRA_SHARE_SETTINGS_H

#include <string>

#include "ShareSdkTypes.h"

namespace vyra {
namespace client {

/* The configuration key of a value; null for an id outside 0..7. */
const char *ShareConfigKey(int id);

/* The value text; empty on any failure. */
std::string GetShareConfig(ShareConfigId id);
/* 0 when stored, -1 otherwise. */
int SetShareConfig(ShareConfigId id, const std::string &value);

} // namespace client
} // namespace vyra

#endif
