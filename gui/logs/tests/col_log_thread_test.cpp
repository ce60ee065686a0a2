// The log collection thread on real files: the user archive's layout (entries below "log/",
// hidden files and symbolic links left out, a leftover working copy removed), the upload
// archive of the archive folder, the large-file split, the end signal on the GUI thread, and
// the memory a large file costs when it is archived.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ColLogThread.h"
#include "ZipArchiveWriter.h"
#include "aids_test_util.h"
#include "logs_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

using namespace logs_test;

namespace {

// Runs one collection and waits for its end signal on this (the GUI) thread.
void RunOnce(ColLogThread &thread, int mode, bool *onGuiThread)
{
    QObject receiver;
    bool gui = false;
    QObject::connect(&thread, &ColLogThread::signalCollectFinish, &receiver,
                     [&] { gui = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    QSignalSpy spy(&thread, &ColLogThread::signalCollectFinish);
    thread.setCollectMode(mode);
    thread.start();
    ASSERT_TRUE(spy.wait(60000));
    ASSERT_TRUE(thread.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(1, spy.count());
    *onGuiThread = gui;
}

std::string Bytes(const std::string &path)
{
    QFile f(Q(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

class UserArchive : public DataFolderTest {
protected:
    // One user collection; the entries of the one archive it wrote.
    void CollectUserArchive(std::map<std::string, std::string> *entries)
    {
        ColLogThread thread;
        bool onGui = false;
        RunOnce(thread, 0, &onGui);
        const QStringList zips = FilesIn(Q(Data("CorvalinkLog")));
        ASSERT_EQ(1, zips.size());
        ASSERT_TRUE(ReadZip(Data("CorvalinkLog/") + zips[0].toStdString(), entries));
    }
};

TEST_F(UserArchive, HoldsTheLogFolderBelowLogWithoutHiddenFilesOrLinks)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    WriteFile(Data("log/sub/sdk.log"), "sdk log");
    WriteFile(Data("log/.hidden"), "hidden");
    WriteFile(tmp_ / "secret/key.pem", "private");
    ASSERT_EQ(0, symlink((tmp_ / "secret/key.pem").c_str(), Data("log/link.log").c_str()));
    ASSERT_EQ(0, symlink((tmp_ / "secret").c_str(), Data("log/linkdir").c_str()));
    WriteFile(Data("tmplog/stale.log"), "left over from an aborted run");

    ColLogThread thread;
    bool onGui = false;
    RunOnce(thread, 0, &onGui);
    EXPECT_TRUE(onGui);

    const QStringList zips = FilesIn(Q(Data("CorvalinkLog")));
    ASSERT_EQ(1, zips.size());
    EXPECT_TRUE(QRegExp(QStringLiteral("CorvalinkLog_\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}\\.zip"))
                    .exactMatch(zips[0]))
        << zips[0].toStdString();
    std::map<std::string, std::string> entries;
    ASSERT_TRUE(ReadZip(Data("CorvalinkLog/") + zips[0].toStdString(), &entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"log/Corvalink.log", "log/sub/sdk.log"}));
    EXPECT_EQ("main log", entries["log/Corvalink.log"]);
    EXPECT_EQ("sdk log", entries["log/sub/sdk.log"]);
    EXPECT_FALSE(QFileInfo::exists(Q(Data("tmplog"))));
    // The source is untouched.
    EXPECT_TRUE(QFileInfo::exists(Q(Data("log/.hidden"))));
}

// Entry name → the date and time the entry carries (local time, as zip dates are).
std::map<std::string, QDateTime> EntryDates(const std::string &path)
{
    std::map<std::string, QDateTime> dates;
    unzFile zf = unzOpen64(path.c_str());
    if (zf == nullptr) {
        return dates;
    }
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        const tm_unz &t = info.tmu_date;
        dates[name] = QDateTime(QDate(static_cast<int>(t.tm_year), static_cast<int>(t.tm_mon) + 1, static_cast<int>(t.tm_mday)),
                                QTime(static_cast<int>(t.tm_hour), static_cast<int>(t.tm_min), static_cast<int>(t.tm_sec)));
    }
    unzClose(zf);
    return dates;
}

void SetModified(const std::string &path, const QDateTime &when)
{
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::Append)) << path;
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime)) << path;
}

// The services write their own logs in the log service's custom-log folder beside the program's
// log: the user archive holds them below "log/vyralog/logout/" (their "*.log" files only), and
// every entry is dated with its file's own time.
TEST_F(UserArchive, HoldsTheServicesLogsAndEachEntryCarriesItsFilesTime)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    WriteFile(Data("sdklog/vyralog/logout/Video.log"), "video log");
    WriteFile(Data("sdklog/vyralog/logout/MediaProServer.log"), "media-process log");
    WriteFile(Data("sdklog/vyralog/logout/notes.txt"), "not a log");
    const QDateTime mainTime(QDate(2026, 3, 5), QTime(14, 7, 8));
    const QDateTime videoTime(QDate(2025, 11, 30), QTime(23, 59, 58));
    SetModified(Data("log/Corvalink.log"), mainTime);
    SetModified(Data("sdklog/vyralog/logout/Video.log"), videoTime);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    std::map<std::string, std::string> entries;
    CollectUserArchive(&entries);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"log/Corvalink.log", "log/vyralog/logout/MediaProServer.log",
                                                        "log/vyralog/logout/Video.log"}));
    EXPECT_EQ("video log", entries["log/vyralog/logout/Video.log"]);
    EXPECT_EQ("media-process log", entries["log/vyralog/logout/MediaProServer.log"]);
    const QStringList zips = FilesIn(Q(Data("CorvalinkLog")));
    ASSERT_EQ(1, zips.size());
    std::map<std::string, QDateTime> dates = EntryDates(Data("CorvalinkLog/") + zips[0].toStdString());
    EXPECT_EQ(mainTime, dates["log/Corvalink.log"]) << dates["log/Corvalink.log"].toString().toStdString();
    EXPECT_EQ(videoTime, dates["log/vyralog/logout/Video.log"]);
    // A file written just now is dated now (zip dates count in steps of two seconds).
    EXPECT_GE(dates["log/vyralog/logout/MediaProServer.log"], before);
}

// The full check's results, kept by the diagnostics service in its log root beside the services'
// logs, go into the user archive as "log/IntelligentDiagnosisResult.json"; a link in its place is
// left out like every other link.
TEST_F(UserArchive, HoldsTheDiagnosisResultFileAndNoLinkInItsPlace)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    const std::string result = R"({"diagnosis":[{"result":"success","name":"cpu_usage"}]})";
    WriteFile(Data("sdklog/IntelligentDiagnosisResult.json"), result);
    std::map<std::string, std::string> entries;
    CollectUserArchive(&entries);
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"log/Corvalink.log", "log/IntelligentDiagnosisResult.json"}));
    EXPECT_EQ(result, entries["log/IntelligentDiagnosisResult.json"]);

    ASSERT_TRUE(QFile::remove(Q(Data("sdklog/IntelligentDiagnosisResult.json"))));
    WriteFile(Data("secret.json"), "not for the archive");
    ASSERT_EQ(0, ::symlink(Data("secret.json").c_str(), Data("sdklog/IntelligentDiagnosisResult.json").c_str()));
    ASSERT_TRUE(QDir(Q(Data("CorvalinkLog"))).removeRecursively());
    entries.clear();
    CollectUserArchive(&entries);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"log/Corvalink.log"}));
}

TEST_F(UserArchive, HiddenFilesReachTheWorkingCopyButNotTheArchive)
{
    WriteFile(Data("log/.hidden"), "hidden");
    ColLogThread thread;
    thread.copyRecursively(Q(Data("log")), Q(Data("tmplog")), true);
    EXPECT_TRUE(QFileInfo::exists(Q(Data("tmplog/log/.hidden"))));
    {
        ZipArchiveWriter writer(Q(tmp_ / "t.zip"));
        thread.zipWriter(&writer, Q(Data("tmplog")), QString());
    }
    std::map<std::string, std::string> entries;
    ASSERT_TRUE(ReadZip(tmp_ / "t.zip", &entries));
    EXPECT_TRUE(entries.empty());
}

// Overwriting the working copy never changes a mode: a link at a target name is replaced by the
// copy while the file it pointed to (outside the copy) keeps its mode and bytes, and a folder
// standing at a file's name keeps its mode.
TEST_F(UserArchive, OverwritingTheWorkingCopyChangesNoModeThroughLinksOrOnFolders)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    WriteFile(Data("log/sdk.log"), "sdk log");
    WriteFile(tmp_ / "outside/keep.txt", "not ours");
    const std::string outside = tmp_ / "outside/keep.txt";
    ASSERT_EQ(0, chmod(outside.c_str(), 0644));
    ASSERT_EQ(0, mkdir(Data("tmplog").c_str(), 0755));
    ASSERT_EQ(0, mkdir(Data("tmplog/log").c_str(), 0755));
    ASSERT_EQ(0, symlink(outside.c_str(), Data("tmplog/log/Corvalink.log").c_str()));
    ASSERT_EQ(0, mkdir(Data("tmplog/log/sdk.log").c_str(), 0755));

    ColLogThread thread;
    thread.copyRecursively(Q(Data("log")), Q(Data("tmplog")), true);

    struct stat st {};
    ASSERT_EQ(0, stat(outside.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777u) << "the file behind the link changed mode";
    EXPECT_EQ("not ours", Bytes(outside));
    ASSERT_EQ(0, lstat(Data("tmplog/log/Corvalink.log").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was not replaced by the copy";
    EXPECT_EQ("main log", Bytes(Data("tmplog/log/Corvalink.log")));
    ASSERT_EQ(0, lstat(Data("tmplog/log/sdk.log").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0755u, st.st_mode & 07777u) << "the folder at the file's name changed mode";
}

TEST_F(UserArchive, MissingLogFolderGivesAnEmptyArchiveAndStillEnds)
{
    QDir(Q(Data("log"))).removeRecursively();
    std::map<std::string, std::string> entries;
    ASSERT_NO_FATAL_FAILURE(CollectUserArchive(&entries));
    EXPECT_TRUE(entries.empty());
}

class UploadArchive : public DataFolderTest {};

TEST_F(UploadArchive, HoldsTheArchiveFolderFilesAtTopLevel)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    WriteFile(Data("CorvalinkLog/CorvalinkLog_2024-03-05_14_07_09_042.zip"), "an archive");
    ColLogThread thread;
    const std::string upload = Data("CorvalinkLog2Upload/CorvalinkLog_up.zip");
    thread.setUploadZipPath(Q(upload));
    bool onGui = false;
    RunOnce(thread, 1, &onGui);
    std::map<std::string, std::string> entries;
    ASSERT_TRUE(ReadZip(upload, &entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"CorvalinkLog_2024-03-05_14_07_09_042.zip"}));
    EXPECT_EQ("an archive", entries.begin()->second);
    EXPECT_FALSE(QFileInfo::exists(Q(Data("tmplog"))));
}

TEST_F(UploadArchive, WithoutAPathNothingIsWrittenAndTheRunEnds)
{
    WriteFile(Data("CorvalinkLog/a.zip"), "an archive");
    ColLogThread thread;
    bool onGui = false;
    RunOnce(thread, 1, &onGui);
    EXPECT_TRUE(QDir(Q(Data("CorvalinkLog2Upload"))).isEmpty());
}

// Large files: split into parts of at most 15 MiB named <base>_<n>.<suffix>; at most 20 MiB
// stays whole.
struct SplitCase {
    qint64 size;
    std::vector<qint64> parts; // empty: not split
};

class LargeFiles : public UserArchive, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LargeFiles, SplitIntoPartsOfFifteenMebibytes)
{
    const SplitCase &c = GetParam();
    const std::string dir = Data("big");
    QDir().mkpath(Q(dir));
    std::string pattern(1 << 20, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    {
        std::ofstream out(dir + "/app.log", std::ios::binary);
        for (qint64 left = c.size; left > 0; left -= static_cast<qint64>(pattern.size())) {
            out.write(pattern.data(), static_cast<std::streamsize>(std::min<qint64>(left, pattern.size())));
        }
    }
    ColLogThread thread;
    ASSERT_TRUE(thread.dealLargeFiles(Q(dir)));
    const QStringList files = FilesIn(Q(dir));
    if (c.parts.empty()) {
        EXPECT_EQ(files, QStringList{QStringLiteral("app.log")});
        return;
    }
    ASSERT_EQ(static_cast<int>(c.parts.size()), files.size()) << files.join(QLatin1Char(' ')).toStdString();
    qint64 offset = 0;
    for (size_t i = 0; i < c.parts.size(); ++i) {
        const QString name = QStringLiteral("app_%1.log").arg(i + 1);
        QFile part(Q(dir) + QLatin1Char('/') + name);
        ASSERT_TRUE(part.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(c.parts[i], part.size()) << name.toStdString();
        // The parts put together are the file: spot-check the first bytes of each.
        const QByteArray head = part.read(64);
        for (int k = 0; k < head.size(); ++k) {
            const size_t at = static_cast<size_t>((offset + k) % static_cast<qint64>(pattern.size()));
            ASSERT_EQ(pattern[at], head[k]) << name.toStdString() << " byte " << k;
        }
        offset += c.parts[i];
    }
}

constexpr qint64 kMiB = 1 << 20;
INSTANTIATE_TEST_SUITE_P(Sizes, LargeFiles,
                         ::testing::Values(SplitCase{40 * kMiB, {15 * kMiB, 15 * kMiB, 10 * kMiB}},
                                           SplitCase{20971520, {}},
                                           SplitCase{20971521, {15 * kMiB, 5 * kMiB + 1}}));

TEST_F(LargeFiles, LogFilesBelowTheCopiedFolderStayWholeInTheArchive)
{
    // The pass looks at the working copy's top level, which only holds "log/".
    const std::string big(21 * kMiB, 'x');
    WriteFile(Data("log/big.log"), big);
    std::map<std::string, std::string> entries;
    ASSERT_NO_FATAL_FAILURE(CollectUserArchive(&entries));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"log/big.log"}));
    EXPECT_EQ(big.size(), entries["log/big.log"].size());
}

class ArchiveMemory : public DataFolderTest {};

long MaxRssKiB()
{
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// A 300 MiB file is archived in a child process whose memory may not grow by the file's size:
// the address-space limit where the build allows one (the address sanitizer reserves terabytes
// of address space), and the peak resident size in every build.
TEST_F(ArchiveMemory, ALargeFileIsArchivedInBlocks)
{
    const std::string dir = Data("big");
    QDir().mkpath(Q(dir));
    {
        std::ofstream out(dir + "/huge.log", std::ios::binary);
        out.seekp(300 * kMiB - 1);
        out.put('z');
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        struct rlimit lim = {};
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 200 * kMiB;
        setrlimit(RLIMIT_AS, &lim);
#endif
        const long before = MaxRssKiB();
        ColLogThread thread;
        {
            ZipArchiveWriter writer(Q(tmp_ / "huge.zip"));
            thread.zipWriter(&writer, Q(dir), QString());
            if (!writer.close()) {
                _exit(2);
            }
        }
        const long grownMiB = (MaxRssKiB() - before) / 1024;
        _exit(grownMiB < 100 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(0, WEXITSTATUS(status)) << "2: the archive failed, 3: memory grew by the file's size";
    unzFile zf = unzOpen64((tmp_ / "huge.zip").c_str());
    ASSERT_NE(nullptr, zf);
    ASSERT_EQ(UNZ_OK, unzGoToFirstFile(zf));
    unz_file_info64 info;
    char name[64];
    ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0));
    EXPECT_STREQ("huge.log", name);
    EXPECT_EQ(static_cast<uint64_t>(300 * kMiB), info.uncompressed_size);
    unzClose(zf);
}

TEST(ColLogThreadMeta, OneSignal)
{
    aids_test::ExpectMethods(&ColLogThread::staticMetaObject, {{"signalCollectFinish()", QMetaMethod::Signal}});
}

} // namespace
