/* Extracting tar archives, gzip-compressed or not, with the same refusals as zip archives. */
#ifndef VYRA_SHARE_TAR_EXTRACT_H
#define VYRA_SHARE_TAR_EXTRACT_H

#include <QByteArray>
#include <QString>

#include "zip_extract.h"

namespace vyra {
namespace client {

/* Checks every entry of an unpacked tar image and, with target non-empty, writes them below it:
 * regular files and folders only; any other kind of entry, an unsafe name, a bad header
 * checksum or a size past the end refuses the whole archive before anything is written.
 * Extended (pax) headers are honoured: their "path" and "size" replace the next entry's, under
 * the same checks; a "linkpath", or a global header naming a path, size or link, refuses it. */
ZipExtractResult TarExtractImage(const QByteArray &image, const QString &target);

/* Unpacks archive (gzip or plain tar) and extracts it below target; an image unpacking past
 * kArchiveMaxBytes is TooLarge. */
ZipExtractResult TarExtractAll(const QString &archive, const QString &target);

} // namespace client
} // namespace vyra

#endif
