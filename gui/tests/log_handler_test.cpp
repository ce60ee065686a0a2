// The client log: line format, names out of the message context, whole lines from many threads,
// and the file's size rule at start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <fstream>
#include <thread>

#include "LogHandler.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace {

using namespace vyra::client;

// Calls LogLine directly with fixed values for process number, date and time, so the whole line
// can be compared exactly, down to the space before the line break.
TEST(LogLine, PrefixAndLayoutPerMessageType)
{
    const struct {
        QtMsgType type;
        const char *prefix;
    } cases[] = {{QtDebugMsg, "Debug: "},
                 {QtWarningMsg, "Error: "},
                 {QtCriticalMsg, "Critical Error: "},
                 {QtFatalMsg, "Fatal Error: "},
                 {QtInfoMsg, "INFO: "}};
    for (const auto &c : cases) {
        // The message carries "%1 %2" on purpose: these must come out untouched, which fails if
        // the message is put in first and later values are then filled into its markers.
        EXPECT_EQ(LogLine(c.type, "/src/gui/main.cpp", 42, "void Window::show(int)", "hello %1 %2", 1234,
                          "2024/03/07", "09:05:03:042"),
                  QString(c.prefix) + "[2024/03/07 09:05:03:042][1234][main.cpp:42 show]--> hello %1 %2 \n");
    }
    // 77 is no QtMsgType value; an unknown type gives an empty string rather than a line without a
    // prefix.
    EXPECT_TRUE(LogLine(static_cast<QtMsgType>(77), "f", 1, "g", "m", 1, "d", "t").isEmpty());
}

// Whichever separator comes last decides, so "a\b/c.cpp" and "a/b\c.cpp" both give "c.cpp", and a
// path ending in a separator gives an empty name.
TEST(LogLine, SourceFileNameAfterTheLastSeparatorOfEitherKind)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"a/b/c.cpp", "c.cpp"}, {"a\\b\\c.cpp", "c.cpp"}, {"a\\b/c.cpp", "c.cpp"},
                 {"a/b\\c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"},       {"dir/", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(LogSourceName(c.in), QString(c.out)) << c.in;
    }
    EXPECT_EQ(LogSourceName(nullptr), QString());
}

// The expected names fit one rule: take what follows the last "::", then cut at the next "(".
// "void Foo::bar(int)" leaves "bar(int)", then "bar". Without "::" the return type stays, as in
// "int main", and a "::" among the parameters wins, giving "string)".
TEST(LogLine, FunctionNameOutOfTheSignature)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"void Foo::bar(int)", "bar"},
                 {"virtual void ns::Foo::bar(const QString&) const", "bar"},
                 {"int main(int, char**)", "int main"},
                 {"void f(std::string)", "string)"},
                 {"plain", "plain"},
                 {"", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(LogFunctionName(c.in), QString(c.out)) << c.in;
    }
    EXPECT_EQ(LogFunctionName(nullptr), QString());
}

// Sends this process's log to a temporary folder for the length of one test; the log path is set
// before the handler is installed, so the first message already goes there.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogFilePrepare(QString::fromStdString(tmp_ / "log"), QString::fromStdString(tmp_ / "log/Corvalink.log"));
        old_ = qInstallMessageHandler(outputMessage);
    }
    void TearDown() override
    {
        // The earlier handler returns before the log path moves, so messages logged in between do
        // not reach the client log.
        qInstallMessageHandler(old_);
        LogFilePrepare(QString::fromStdString(tmp_ / "closed"), QString::fromStdString(tmp_ / "closed/none.log"));
    }
    // Reads the file with the handler still installed, so a line must have reached the file when
    // the logging call returns. Empty pieces are dropped, among them the one after the last line
    // break.
    QStringList Lines() const
    {
        QString text = QString::fromStdString(vyra::test::ReadFile(tmp_ / "log/Corvalink.log"));
        QStringList lines = text.split('\n');
        lines.removeAll(QString());
        return lines;
    }
    vyra::test::TempDir tmp_;
    QtMessageHandler old_ = nullptr;
};

TEST_F(LogFile, LinesFromTwoThreadsStayWhole)
{
    const int kPerThread = 300;
    auto writer = [](const char *who) {
        for (int i = 0; i < kPerThread; ++i) {
            qWarning("%s line %d with text 测试", who, i);
        }
    };
    std::thread a(writer, "alpha");
    std::thread b(writer, "beta");
    a.join();
    b.join();
    const QStringList lines = Lines();
    // Two threads with 300 messages each must give 600 lines; a lost or joined line changes the
    // count, and mixed text fails the pattern below.
    ASSERT_EQ(lines.size(), 2 * kPerThread);
    // The function part is left open because the messages come from a lambda, whose signature text
    // differs between compilers. File and line must be present, and Qt leaves those out of release
    // builds unless QT_MESSAGELOGCONTEXT is defined.
    const QRegularExpression shape("^Error: \\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\]\\[(\\d+)\\]"
                                   "\\[log_handler_test\\.cpp:\\d+ [^\\n]*\\]--> (alpha|beta) line \\d+ with "
                                   "text 测试 $");
    for (const QString &line : lines) {
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(LogFile, MessageWithoutContextStillGetsALine)
{
    outputMessage(QtInfoMsg, QMessageLogContext(), "bare");
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("INFO: [")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("][:0 ]--> bare ")) << lines[0].toStdString();
}

// The size rule runs as the program loads, so each case starts the probe program.
TEST(LogFileAtStart, KeptUpToTenMebibytesAndStartedAnewAbove)
{
    // The sizes are exactly at the limit, one byte above it, an empty file, and -1 for no file at
    // all.
    for (qint64 size : {kLogFileKeepLimit, kLogFileKeepLimit + 1, qint64(0), qint64(-1)}) {
        SCOPED_TRACE(size);
        vyra::test::TempDir state;
        const std::string log = state / "Corvalink/log/Corvalink.log";
        // For -1 not even the folder is made, so the probe has to create both.
        if (size >= 0) {
            QDir().mkpath(QString::fromStdString(state / "Corvalink/log"));
            QFile f(QString::fromStdString(log));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(size));
        }
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child only, so the probe's log lands under the temporary folder.
        env.insert("XDG_STATE_HOME", QString::fromStdString(state.path()));
        probe.setProcessEnvironment(env);
        probe.start(CORVALINK_LOG_PROBE, QStringList());
        ASSERT_TRUE(probe.waitForFinished(60000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QFileInfo info(QString::fromStdString(log));
        // Only the file exactly at the limit keeps its old bytes; in the other cases the probe's
        // line must start at byte 0.
        const qint64 kept = size == kLogFileKeepLimit ? size : 0;
        QFile f(info.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Skips the kept filler, so the rest must be the probe's line; had the oversized file been
        // kept, the text read from 0 would begin with filler and not "INFO: [".
        ASSERT_TRUE(f.seek(kept));
        const QString tail = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(tail.startsWith("INFO: [")) << tail.toStdString();
        EXPECT_TRUE(tail.endsWith("]--> probe line \n")) << tail.toStdString();
        EXPECT_EQ(info.size(), kept + tail.toUtf8().size());
    }
}

} // namespace
