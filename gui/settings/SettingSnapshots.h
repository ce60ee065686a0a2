/* The screen thumbnails of the settings window's screen choice. The main window writes each
 * picture the SDK delivers as a PNG file; the settings window reads it into its screen button
 * and deletes it. Both sides use these names: the files lie in the user's own settings folder,
 * never in the process's current folder, which may be shared or read-only. */
#ifndef CORVALINK_SETTINGS_SETTING_SNAPSHOTS_H
#define CORVALINK_SETTINGS_SETTING_SNAPSHOTS_H

#include <QPixmap>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "corvalink_sdk_types.h"

namespace vyra::client {

/* The folder of the thumbnail files, ending with "/". */
QString SettingSnapshotFolder();

/* "setting-primary.png" in that folder for the primary desktop, "setting-extend.png" for any
 * other screen. */
QString SettingSnapshotPath(device::vyra::ShareAppScreenType type);

/* Writes a delivered picture (32-bit ARGB, width × 4 bytes a line) as the type's PNG file,
 * replacing what is there (a link there is replaced, never followed). False, with a log line,
 * for a size above 3840 × 2160, a zero size, too few bytes or a failed write. */
bool SaveSettingSnapshot(device::vyra::ShareAppScreenType type, const uint8_t *data, size_t dataLen, uint32_t width,
                         uint32_t height);

/* The picture of the type's file; null when there is none, when it is a link or not a regular
 * file, or when it cannot be read as a picture. With remove the file goes afterwards, whatever
 * it held. */
QPixmap ReadSettingSnapshot(device::vyra::ShareAppScreenType type, bool remove);

}  // namespace vyra::client

#endif
