// Entry names of archives: a name taken as safe never leads outside the target folder.
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "zip_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    if (!vyra::client::ZipEntryNameSafe(name)) {
        return 0;
    }
    // Where the extractors write it, seen after every "." and ".." is resolved.
    const QString target = QStringLiteral("/target/folder");
    const QString path = QDir::cleanPath(vyra::client::ArchiveOutputPath(target, name));
    if (path != target && !path.startsWith(target + QLatin1Char('/'))) {
        std::abort();
    }
    return 0;
}
