// What the log collection tests share: a data folder of their own in a temporary tree, and a
// zip reader that lists the entries of an archive with their bytes, checking every CRC.
#ifndef CORVALINK_LOGS_TEST_UTIL_H
#define CORVALINK_LOGS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QString>

#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "LogFolders.h"
#include "unzip.h"
#include "vyra_test_temp_dir.h"

namespace logs_test {

inline QString Q(const std::string &s) { return QString::fromStdString(s); }

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    QDir().mkpath(QFileInfo(Q(path)).path());
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Entry name → bytes; false when the archive cannot be read or an entry fails its CRC.
inline bool ReadZip(const std::string &path, std::map<std::string, std::string> *entries)
{
    unzFile zf = unzOpen64(path.c_str());
    if (zf == nullptr) {
        // The reader refuses an archive without entries, which is its end record alone.
        QFile f(Q(path));
        static const char kEmpty[22] = {'P', 'K', 5, 6};
        return f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray(kEmpty, sizeof(kEmpty));
    }
    bool ok = true;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zf) != UNZ_OK) {
            ok = false;
            break;
        }
        std::string data;
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(zf, buf, sizeof(buf))) > 0) {
            data.append(buf, static_cast<size_t>(n));
        }
        // Closing the entry checks its CRC against the bytes read.
        if (n < 0 || unzCloseCurrentFile(zf) != UNZ_OK) {
            ok = false;
            break;
        }
        (*entries)[name] = data;
    }
    unzClose(zf);
    return ok;
}

inline std::vector<std::string> Names(const std::map<std::string, std::string> &entries)
{
    std::vector<std::string> names;
    for (const auto &e : entries) {
        names.push_back(e.first);
    }
    return names;
}

// The files (not folders) directly in a folder, sorted.
inline QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A data folder of its own for each test, given back when it ends.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        data_ = tmp_ / "data";
        ASSERT_TRUE(QDir().mkpath(Q(data_ + "/log")));
        logs::SetDataFolderForTest(Q(data_));
    }
    void TearDown() override { logs::SetDataFolderForTest(QString()); }

    std::string Data(const std::string &rel) const { return data_ + "/" + rel; }

    vyra::test::TempDir tmp_;
    std::string data_;
};

} // namespace logs_test

#endif
