// The client's archive program: "7z x <archive> -y -o<folder>" extracts a zip archive into the
// folder. An archive with an absolute or ".." entry name or a link entry is refused whole.
// Exit codes: 0 done, 2 refused or failed, 7 bad command line.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

#include "zip_extract.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString archive;
    QString out;
    bool extract = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i == 0 && a == QLatin1String("x")) {
            extract = true;
        } else if (a == QLatin1String("-y")) {
            // always answers yes: existing files are replaced
        } else if (a.startsWith(QLatin1String("-o"))) {
            out = a.mid(2);
        } else if (archive.isEmpty()) {
            archive = a;
        } else {
            extract = false;
        }
    }
    if (!extract || archive.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: 7z x <archive> -y -o<folder>\n");
        return 7;
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make the output folder\n");
        return 2;
    }
    const vyra::client::ZipExtractResult r = vyra::client::ZipExtractAll(archive, out);
    if (r != vyra::client::ZipExtractResult::Ok) {
        std::fprintf(stderr, "extraction failed (%d)\n", static_cast<int>(r));
        return 2;
    }
    return 0;
}
