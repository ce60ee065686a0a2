/* The room device's cast-permission and activity bits, shared by the mirror windows. Permission
 * values (a cast client's castAuthValue, the local client's mirror authorisation value): 1 mirror
 * permission, 2 projection permission, 4 host role; the moderator holds both 1 and 4. Activity
 * bits of a cast client (serviceStatus): 1 projecting, 2 BYOM in use, 4 mirroring. */
#ifndef VYRA_SHARE_CAST_PERMISSION_H
#define VYRA_SHARE_CAST_PERMISSION_H

namespace vyra::component {

constexpr int kMirrorPermission = 1;
constexpr int kProjectionPermission = 2;
constexpr int kHostRole = 4;
constexpr int kModeratorBits = kMirrorPermission | kHostRole;

constexpr int kProjecting = 1;
constexpr int kByomInUse = 2;
constexpr int kMirroring = 4;

/* SetCastAuth's action types. */
constexpr int kCastAuthMirror = 0;
constexpr int kCastAuthHost = 1;
constexpr int kCastAuthProjection = 2;

/* The device reports at most this many screens; the status record's table is larger. */
constexpr int kMaxMirrorScreens = 32;

constexpr bool IsModerator(int value) { return (value & kModeratorBits) == kModeratorBits; }

/* SetCastAuth's value: grant (1) while the bit is clear, revoke (0) while it is set. */
constexpr int Toggle(int value, int bit) { return (value & bit) == 0 ? 1 : 0; }

}  // namespace vyra::component

#endif
