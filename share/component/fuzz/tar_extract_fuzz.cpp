// Tar images from outside: checking never reads past the image, and an image taken as good
// extracts below its target only, never into the current folder.
#include <QByteArray>
#include <QDir>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "extract_check.h"
#include "tar_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString root = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/share_tar_extract_fuzz_") + QString::number(::getpid());
        QDir().mkpath(dir);
        return dir;
    }();
    // A copy of exactly the input: ASan sees any read past it.
    const QByteArray image(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString target = root + QStringLiteral("/box/target");
    FreshFolders(root, target);
    if (vyra::client::TarExtractImage(image, QString()) == vyra::client::ZipExtractResult::Ok) {
        (void)vyra::client::TarExtractImage(image, target);
    }
    AbortUnlessInsideTarget(root, target);
    return 0;
}
