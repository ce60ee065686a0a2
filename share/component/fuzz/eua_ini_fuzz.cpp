// EUAConfig.ini from outside: any file, and any values the settings reader could hand over,
// read into a valid record, and what is written back reads back the same.
//
// The first byte chooses the input's form. Even: the rest is the file itself. Odd: the rest is
// six values separated by "\n", each led by a byte choosing its kind (absent, text, list of
// texts split at ",", number, bytes), so the project's own reading of the values is reached
// without first getting through the INI syntax.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariant>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "config_files.h"
#include "vyra_test_temp_dir.h"

namespace {

const char *const kKeys[] = {"SYSTEM/upgrade-url", "SYSTEM/upgrade-url-en", "EUA/eua-address",
                             "EUA/eua-port",       "EUA/eua-unicode",       "EUA/eua-version"};

QVariant ValueOf(const std::string &field)
{
    if (field.empty()) {
        return QVariant();
    }
    const std::string rest = field.substr(1);
    const QString text = QString::fromUtf8(rest.data(), static_cast<int>(rest.size()));
    switch (static_cast<unsigned char>(field[0]) % 5) {
    case 0:
        return QVariant();
    case 1:
        return text;
    case 2:
        return text.split(QLatin1Char(','));
    case 3: {
        int32_t n = 0;
        std::memcpy(&n, rest.data(), std::min(rest.size(), sizeof n));
        return n;
    }
    default:
        return QByteArray(rest.data(), static_cast<int>(rest.size()));
    }
}

void CheckRecord(const QString &dir, const EuaData &first)
{
    if (static_cast<uint32_t>(first.euaPort) >= 1949003493u) {
        std::abort();
    }
    const QString out = dir + QStringLiteral("/out.ini");
    QFile::remove(out);
    vyra::client::WriteEuaFile(out, first);
    EuaData again;
    vyra::client::ReadEuaFile(out, again);
    if (again.euaAddress != first.euaAddress || again.euaUnicode != first.euaUnicode ||
        again.euaPort != first.euaPort || again.euaVersion != first.euaVersion) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The target's folder goes when the program exits, however many inputs it took.
    static const QString dir = [] {
        const std::string made = vyra::test::MakeProgramTempDir("share_eua_ini_fuzz");
        if (made.empty()) {
            std::abort();
        }
        return QString::fromStdString(made);
    }();
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    EuaData first;
    if ((data[0] & 1) == 0) {
        const QString in = dir + QStringLiteral("/in.ini");
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        f.write(input.data(), static_cast<qint64>(input.size()));
        f.close();
        vyra::client::ReadEuaFile(in, first);
    } else {
        std::map<std::string, QVariant> values;
        size_t start = 0;
        for (const char *key : kKeys) {
            if (start > input.size()) {
                break;
            }
            size_t end = input.find('\n', start);
            if (end == std::string::npos) {
                end = input.size();
            }
            values[key] = ValueOf(input.substr(start, end - start));
            start = end + 1;
        }
        vyra::client::ReadEuaValues(
            [&values](const char *key) {
                auto it = values.find(key);
                return it == values.end() ? QVariant() : it->second;
            },
            first);
    }
    CheckRecord(dir, first);
    return 0;
}
