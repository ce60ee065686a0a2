// The program's start, run and end, each case in real processes of the client program (over a
// recording SDK controller and a configuration service of its own): one copy per user, the
// machine-wide guard, the restart the loop asks for, the languages and the first-start consent.
// What a process saw is read back from its log file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "ClientEntry.h"
#include "ClientPaths.h"
#include "vyra_desktop.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using vyra::test::QtWaitFor;

constexpr int kWaitMs = 60000;

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        static std::atomic<int> serial{0};
        const QString id = QStringLiteral("entry-test-%1-%2").arg(::getpid()).arg(serial++);
        instance = id.toUtf8();
        guard = (id + QStringLiteral("-guard")).toUtf8();
        ini = vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini");
        QFile::remove(ini);
    }
    void TearDown() override
    {
        for (auto &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kWaitMs);
            }
        }
        // A copy the test did not start is no child of it: once it ends, the init process reaps
        // it and its number goes to whatever starts next. Only a process still running the probe
        // is ended.
        for (pid_t pid : detached) {
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                QFileInfo(QString::fromUtf8(CORVALINK_ENTRY_PROBE)).canonicalFilePath()) {
                ::kill(pid, SIGKILL);
            }
        }
        QFile::remove(ini);
    }

    QProcessEnvironment Environment(const QMap<QString, QString> &extra) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
        env.insert(QStringLiteral("TMPDIR"), home.path());
        env.insert(QStringLiteral("PROBE_INSTANCE"), QString::fromUtf8(instance));
        env.insert(QStringLiteral("PROBE_GUARD"), QString::fromUtf8(guard));
        env.insert(QStringLiteral("PROBE_STOP"), StopFile());
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            env.insert(it.key(), it.value());
        }
        return env;
    }
    QProcess *Start(const QMap<QString, QString> &extra)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess *p = processes.back().get();
        p->setProcessEnvironment(Environment(extra));
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QString::fromUtf8(CORVALINK_ENTRY_PROBE), QStringList());
        EXPECT_TRUE(p->waitForStarted(kWaitMs));
        return p;
    }
    // Runs one start to its end; its exit code (-1 when it crashed or hung).
    int Run(const QMap<QString, QString> &extra)
    {
        QProcess *p = Start(extra);
        if (!p->waitForFinished(kWaitMs) || p->exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return p->exitCode();
    }
    QString StopFile() const { return home.path() + QStringLiteral("/stop"); }
    void Stop() const
    {
        QFile f(StopFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString LogFile() const { return home.path() + QStringLiteral("/state/Corvalink/log/Corvalink.log"); }
    // The log as it stands. The waits ask for it every millisecond while a copy starts, so it is
    // read again only when the file changed (another file, size or modification time).
    QString Log() const
    {
        struct stat st {};
        if (::stat(LogFile().toLocal8Bit().constData(), &st) != 0) {
            logSeen.reset();
            return QString();
        }
        const LogStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        if (!logSeen || !(*logSeen == stamp)) {
            QFile f(LogFile());
            logText = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            logSeen = stamp;
        }
        return logText;
    }
    bool Logged(const QString &text) const { return Log().contains(text); }
    int Count(const QString &text) const { return Log().count(text); }
    QByteArray Ini() const
    {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // Leaves the user's settings and the log as the first start that was agreed to leaves them.
    // That start runs once in the program; later calls put back the settings file and the log
    // it left (each test starts from no settings file and an empty folder of its own).
    void Consent()
    {
        static QByteArray settings;
        static QByteArray log;
        if (settings.isEmpty()) {
            ASSERT_EQ(Run({{"PROBE_MODAL", "accept"}, {"PROBE_EXIT", "0"}}), 0);
            ASSERT_TRUE(Logged(QStringLiteral("probe main window shown")));
            ASSERT_TRUE(Ini().contains("agree-privacy=true"));
            settings = Ini();
            log = Log().toUtf8();
            return;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(LogFile()).absolutePath()));
        for (const auto &file : {std::make_pair(ini, settings), std::make_pair(LogFile(), log)}) {
            QFile f(file.first);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(file.second), file.second.size());
        }
    }

    QTemporaryDir home;
    QByteArray instance;
    QByteArray guard;
    QString ini;
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<pid_t> detached; // copies started by a copy, not by the test

private:
    struct LogStamp {
        dev_t device;
        ino_t inode;
        off_t size;
        time_t seconds;
        long nanoseconds;
        bool operator==(const LogStamp &o) const
        {
            return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
                   nanoseconds == o.nanoseconds;
        }
    };
    mutable std::optional<LogStamp> logSeen;
    mutable QString logText;
};

TEST_F(EntryTest, SecondCopyBringsTheFirstToTheFrontAndLeaves)
{
    Consent();
    QProcess *first = Start({});
    ASSERT_TRUE(QtWaitFor([&] { return Count(QStringLiteral("probe main window shown")) == 2; }, kWaitMs));
    EXPECT_EQ(Run({}), 0);
    ASSERT_TRUE(QtWaitFor([&] { return Logged(QStringLiteral("messageReceived: \"activate_window\"")); }, kWaitMs));
    // The second copy never created the SDK: one creation per start of the first copy only.
    EXPECT_EQ(Count(QStringLiteral("probe create")), 2);
    Stop();
    ASSERT_TRUE(first->waitForFinished(kWaitMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("EndApp!")));
}

TEST_F(EntryTest, MachineWideGuardHeldShowsTheNoticeAndLeaves)
{
    Consent();
    // Another session's copy holds the machine-wide name.
    VyraDeskGuard *other = nullptr;
    ASSERT_EQ(VyraDeskGuardCreate(guard.constData(), &other), VYRA_DESK_OK);
    EXPECT_EQ(Run({{"PROBE_MODAL", "accept"}}), 0);
    VyraDeskGuardClose(other);
    EXPECT_TRUE(Logged(QStringLiteral("probe modal MultipleUserProtectionTipsDialog")));
    EXPECT_EQ(Count(QStringLiteral("probe main window shown")), 1) << "only the consent start showed the window";
}

// A copy of another user finds no copy of its own user, but the machine-wide name is taken: the
// notice, and the first user's copy is left alone.
TEST_F(EntryTest, AnotherUsersCopyShowsTheNotice)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv"))) {
        GTEST_SKIP() << "needs root and setpriv to start a copy as another user";
    }
    Consent();
    QProcess *first = Start({});
    ASSERT_TRUE(QtWaitFor([&] { return Count(QStringLiteral("probe main window shown")) == 2; }, kWaitMs));
    const QString other = home.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    for (const QString &dir : {home.path(), other}) {
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }
    processes.push_back(std::make_unique<QProcess>());
    QProcess *p = processes.back().get();
    QProcessEnvironment env = Environment({{"PROBE_MODAL", "accept"}});
    for (const char *name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
        env.insert(QLatin1String(name), other);
    }
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QStringLiteral("/usr/bin/setpriv"),
             {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
              QStringLiteral("--"), QString::fromUtf8(CORVALINK_ENTRY_PROBE)});
    ASSERT_TRUE(p->waitForFinished(kWaitMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    QFile log(other + QStringLiteral("/Corvalink/log/Corvalink.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(seen.contains(QStringLiteral("probe modal MultipleUserProtectionTipsDialog")));
    EXPECT_FALSE(seen.contains(QStringLiteral("probe main window shown")));
    EXPECT_FALSE(Logged(QStringLiteral("messageReceived"))) << "the other user's copy sent nothing";
    Stop();
    ASSERT_TRUE(first->waitForFinished(kWaitMs));
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(EntryTest, RestartResultStartsAFreshCopyThatTakesTheGuard)
{
    Consent();
    const QString marker = home.path() + QStringLiteral("/starts");
    EXPECT_EQ(Run({{"PROBE_EXIT", "9527"}, {"PROBE_MARKER", marker}}), 0);
    // The new copy: its own process, started without arguments, past the guard to its window.
    auto starts = [&] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    ASSERT_TRUE(QtWaitFor([&] { return starts().size() == 2; }, kWaitMs));
    const pid_t again = static_cast<pid_t>(starts().at(1).toLongLong());
    detached.push_back(again);
    ASSERT_TRUE(QtWaitFor([&] { return Count(QStringLiteral("probe main window shown")) == 3; }, kWaitMs));
    VyraDeskGuard *probe = nullptr;
    EXPECT_EQ(VyraDeskGuardCreate(guard.constData(), &probe), VYRA_DESK_ERR_EXISTS);
    VyraDeskGuardClose(probe);
    Stop();
    ASSERT_TRUE(QtWaitFor([&] { return Count(QStringLiteral("EndApp!")) == 3; }, kWaitMs));
    ASSERT_TRUE(QtWaitFor([&] { return ::kill(again, 0) != 0 || !QFile::exists(QStringLiteral("/proc/%1/exe").arg(again)); },
                          kWaitMs));
}

TEST_F(EntryTest, ChineseLoadsBothCataloguesOtherLanguagesNone)
{
    Consent();
    struct Case {
        const char *language;
        bool translated;
    };
    for (const Case &c : {Case{"1", true}, Case{"2", false}, Case{"0", false}}) {
        SCOPED_TRACE(c.language);
        QFile::remove(LogFile());
        ASSERT_EQ(Run({{"PROBE_LANGUAGE", c.language}, {"PROBE_EXIT", "0"}}), 0);
        const QString log = Log();
        const int at = log.indexOf(QStringLiteral("probe translated"));
        ASSERT_GE(at, 0);
        const QString line = log.mid(at, log.indexOf('\n', at) - at);
        EXPECT_EQ(line.contains(QStringLiteral("digits/letters")), !c.translated) << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("Disconnect?")), !c.translated) << line.toStdString();
    }
}

TEST_F(EntryTest, ConsentFirstThenStoredAndRefusalsLeaveNothing)
{
    for (const char *refusal : {"reject", "close"}) {
        SCOPED_TRACE(refusal);
        QFile::remove(LogFile());
        const QByteArray before = Ini();
        EXPECT_EQ(Run({{"PROBE_MODAL", refusal}}), 0);
        EXPECT_TRUE(Logged(QStringLiteral("probe modal LicenseAgreementDialog")));
        EXPECT_FALSE(Logged(QStringLiteral("probe main window shown")));
        EXPECT_TRUE(Logged(QStringLiteral("checkPrivacyAndInit is false")));
        // The window's end writes the settings as they stand, without the consent: the first
        // start makes the file, a later refusal writes the same bytes again.
        EXPECT_TRUE(Ini().contains("agree-privacy=false"));
        if (before != QByteArray("(none)")) {
            EXPECT_EQ(Ini(), before);
        }
    }
    // Escape refuses nothing (the consent stays); Return agrees.
    EXPECT_EQ(Run({{"PROBE_MODAL", "escape_then_return"}, {"PROBE_EXIT", "0"}}), 0);
    EXPECT_TRUE(Logged(QStringLiteral("probe modal after escape shown")));
    EXPECT_EQ(Count(QStringLiteral("probe main window shown")), 1);
    EXPECT_TRUE(Ini().contains("agree-privacy=true"));
    // The next start asks nothing.
    const int asked = Count(QStringLiteral("probe modal"));
    EXPECT_EQ(Run({{"PROBE_EXIT", "0"}}), 0);
    EXPECT_EQ(Count(QStringLiteral("probe modal")), asked);
    EXPECT_EQ(Count(QStringLiteral("probe main window shown")), 2);
}

TEST_F(EntryTest, FailedSdkCreationEndsQuietly)
{
    Consent();
    QFile::remove(LogFile());
    EXPECT_EQ(Run({{"PROBE_CREATE", "4"}, {"PROBE_MODAL", "accept"}}), 0);
    EXPECT_TRUE(Logged(QStringLiteral("Init sdk ret= 4")));
    EXPECT_FALSE(Logged(QStringLiteral("probe modal")));
    EXPECT_FALSE(Logged(QStringLiteral("probe main window shown")));
    EXPECT_FALSE(Logged(QStringLiteral("EndApp!"))) << "no end handling without a loop";
}

// What the program's libraries print on standard output goes to a file beside the log, not to
// the terminal that started it; asked for (CORVALINK_STDOUT), it stays on standard output.
TEST_F(EntryTest, StandardOutputGoesBesideTheLogUnlessAsked)
{
    Consent();
    const QString out = home.path() + QStringLiteral("/stdout.txt");
    const QString aside = QFileInfo(LogFile()).absolutePath() + QStringLiteral("/Corvalink.out");
    const auto text = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked for" : "as installed");
        QFile::remove(out);
        QFile::remove(aside);
        QMap<QString, QString> extra{{QStringLiteral("PROBE_CREATE"), QStringLiteral("4")}};
        if (asked) {
            extra.insert(QStringLiteral("CORVALINK_STDOUT"), QStringLiteral("1"));
        }
        processes.push_back(std::make_unique<QProcess>());
        QProcess *p = processes.back().get();
        p->setProcessEnvironment(Environment(extra));
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(out);
        p->start(QString::fromUtf8(CORVALINK_ENTRY_PROBE), QStringList());
        ASSERT_TRUE(p->waitForStarted(kWaitMs));
        ASSERT_TRUE(p->waitForFinished(kWaitMs));
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(text(out).contains(QStringLiteral("probe controller made")), asked) << text(out).toStdString();
        EXPECT_EQ(text(aside).contains(QStringLiteral("probe controller made")), !asked);
    }
}

// The window's queued rows carry "uint32_t": the entry makes it the built-in unsigned type's alias
// before the window is made (unknown when the program starts). Every start that makes the window
// logs both ids: the one agreed to tells.
TEST_F(EntryTest, UnsignedAliasKnownBeforeTheWindowIsMade)
{
    Consent();
    EXPECT_TRUE(Logged(QStringLiteral("probe uint32_t at start %1 at the window %2")
                           .arg(QMetaType::UnknownType)
                           .arg(QMetaType::UInt)))
        << Log().toStdString();
}

// Every window carries the program's icon in all its sizes, and pictures keep their own pixels on a
// screen the toolkit scales.
TEST_F(EntryTest, EveryWindowHasTheIconAndPicturesKeepTheirPixels)
{
    Consent();
    EXPECT_TRUE(Logged(QStringLiteral("probe high-density pictures true window icon sizes 10"))) << Log().toStdString();
}

TEST(EntryAppIdTest, HostNameOrTheFixedNameWhenEmpty)
{
    EXPECT_EQ(vyra::client::ClientAppId(QString()), "Corvalink Windows");
    EXPECT_EQ(vyra::client::ClientAppId(QStringLiteral("meeting-pc")), "meeting-pc");
}

} // namespace
