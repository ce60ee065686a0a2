// Archives from outside: extraction never writes outside its target folder (the current folder
// included) and never crashes.
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "extract_check.h"
#include "zip_extract.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The target's folder goes when the program exits, however many inputs it took.
    static const QString root = [] {
        const std::string made = vyra::test::MakeProgramTempDir("share_zip_extract_fuzz");
        if (made.empty()) {
            std::abort();
        }
        return QString::fromStdString(made);
    }();
    const QString archive = root + QStringLiteral("/in.zip");
    const QString target = root + QStringLiteral("/box/target");
    FreshFolders(root, target);
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    f.close();

    const vyra::client::ZipExtractResult r = vyra::client::ZipExtractAll(archive, target);
    // Only the target folder may have been written to, and no link may be there.
    AbortUnlessInsideTarget(root, target);
    if (r == vyra::client::ZipExtractResult::UnsafeEntry && !QDir(target).isEmpty()) {
        std::abort(); // a refused archive writes nothing
    }
    return 0;
}
