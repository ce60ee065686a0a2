/* Seam of the client folders: tests point the process's folders at a temporary tree. */
#ifndef VYRA_SHARE_CLIENT_PATHS_INTERNAL_H
#define VYRA_SHARE_CLIENT_PATHS_INTERNAL_H

#include "ClientPaths.h"

namespace vyra {
namespace client {

void ClientPathsSetForTest(const ClientPaths &paths);

} // namespace client
} // namespace vyra

#endif
