// EUAConfig.ini from outside: any file reads into a valid record, and what is written back reads
// back the same.
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/share_eua_ini_fuzz_") + QString::number(::getpid());
        QDir().mkpath(d);
        return d;
    }();
    const QString in = dir + QStringLiteral("/in.ini");
    const QString out = dir + QStringLiteral("/out.ini");
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    f.close();
    QFile::remove(out);

    EuaData first;
    vyra::client::ReadEuaFile(in, first);
    if (static_cast<uint32_t>(first.euaPort) >= 1949003493u) {
        std::abort();
    }
    vyra::client::WriteEuaFile(out, first);
    EuaData again;
    vyra::client::ReadEuaFile(out, again);
    if (again.euaAddress != first.euaAddress || again.euaUnicode != first.euaUnicode ||
        again.euaPort != first.euaPort || again.euaVersion != first.euaVersion) {
        std::abort();
    }
    return 0;
}
