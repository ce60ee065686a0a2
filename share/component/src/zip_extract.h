/* Extracting zip archives without letting an entry land outside the target folder. */
#ifndef VYRA_SHARE_ZIP_EXTRACT_H
#define VYRA_SHARE_ZIP_EXTRACT_H

#include <QString>

#include <string>

namespace vyra {
namespace client {

/* Whether an entry name may be extracted: relative, no ".." component, no drive prefix, no
 * NUL; "/" and "\" both count as separators. */
bool ZipEntryNameSafe(const std::string &name);

enum class ZipExtractResult { Ok, CannotOpen, UnsafeEntry, Failed };

/* Extracts every entry of archive below target (which must exist), keeping the folder structure.
 * The whole archive is checked first: an absolute name, a ".." component or a link entry
 * refuses it before anything is written. */
ZipExtractResult ZipExtractAll(const QString &archive, const QString &target);

} // namespace client
} // namespace vyra

#endif
