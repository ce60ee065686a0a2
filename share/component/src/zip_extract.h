/* Extracting zip archives without letting an entry land outside the target folder. */
#ifndef VYRA_SHARE_ZIP_EXTRACT_H
#define VYRA_SHARE_ZIP_EXTRACT_H

#include <QString>
#include <QtGlobal>

#include <string>

namespace vyra {
namespace client {

/* The most one archive may unpack to, zip or tar: a small archive must not fill the disk. */
constexpr qint64 kArchiveMaxBytes = 256ll * 1024 * 1024;

/* The limit in force: kArchiveMaxBytes, or what a test set (a smaller one, 0 restores it). */
qint64 ArchiveMaxBytes();
void SetArchiveMaxBytesForTest(qint64 bytes);

/* Whether an entry name may be extracted: relative, no ".." component, no drive prefix, no
 * leading ":" (a resource path to the toolkit), no NUL; "/" and "\" both count as separators. */
bool ZipEntryNameSafe(const std::string &name);

/* Where a checked entry name lands: the target folder (made absolute against the current
 * folder), "/", then the name with "\" as "/". Plain text joining: no toolkit path rule may
 * turn the name into anything but a path below the target. */
QString ArchiveOutputPath(const QString &target, const std::string &name);

enum class ZipExtractResult { Ok, CannotOpen, UnsafeEntry, Failed, TooLarge };

/* Extracts every entry of archive below target (which must exist), keeping the folder structure.
 * The whole archive is checked first: an absolute name, a ".." component or a link entry
 * refuses it before anything is written, as do declared sizes past kArchiveMaxBytes; data
 * that grows past them while being written stops the extraction with TooLarge. */
ZipExtractResult ZipExtractAll(const QString &archive, const QString &target);

} // namespace client
} // namespace vyra

#endif
