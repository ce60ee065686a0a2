// Tar images from outside: checking never reads past the image, and an image taken as good
// extracts below its target only, never into the current folder.
#include <QByteArray>
#include <QDir>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "extract_check.h"
#include "tar_extract.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The target's folder goes when the program exits, however many inputs it took.
    static const QString root = [] {
        const std::string made = vyra::test::MakeProgramTempDir("share_tar_extract_fuzz");
        if (made.empty()) {
            std::abort();
        }
        return QString::fromStdString(made);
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
