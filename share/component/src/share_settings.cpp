/*
 * Passes each read and write straight to the object GetInstance() returns; nothing is checked,
 * cached or converted here.
 */
#include "share_settings.h"

namespace vyra {
namespace client {

std::string GetShareConfig(ShareConfigId id)
{
    return CorvalinkInnerController::GetInstance()->GetShareConfig(id);
}

int SetShareConfig(ShareConfigId id, const std::string &value)
{
    return CorvalinkInnerController::GetInstance()->SetShareConfig(id, value);
}

} // namespace client
} // namespace vyra
