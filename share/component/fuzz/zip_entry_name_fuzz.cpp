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
    QString rel = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target = QStringLiteral("/target/folder");
    const QString path = QDir::cleanPath(QDir(target).filePath(rel));
    if (path != target && !path.startsWith(target + QLatin1Char('/'))) {
        std::abort();
    }
    return 0;
}
