// The resource monitor with real processes: one pass's four records, the script runner's rules
// (error output alone, folded lines, a script past its time-out, a missing program), and stops
// during the wait and during a running script.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "AccompanyingThread.h"
#include "diagnosis_test_util.h"

namespace {

// A line counts when it starts with one of the two prefixes, since rfind(prefix, 0) can match only
// at position 0. Error lines count too, so a script that wrote to its error output still adds its
// one record.
std::vector<std::string> Records()
{
    std::vector<std::string> out;
    for (const std::string &l : diagtest::LogLines()) {
        if (l.rfind("[Detect >", 0) == 0 || l.rfind("Error:", 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

// The children of this process that are still around (zombies included).
int ChildCount()
{
    int n = 0;
    DIR *d = opendir("/proc");
    const std::string self = std::to_string(getpid());
    // With /proc not opened, the condition is null at once and the count stays 0.
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // Entries that are no process have no readable stat file, and a process may end between
        // readdir and the open; both are passed over.
        if (!std::getline(stat, line)) {
            continue;
        }
        // The program name stands in parentheses and may itself hold spaces or ')', so the fields
        // are read after the last one. From "42 (a) b) S 7" the text after ") " gives state S and
        // parent 7.
        size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        n += ppid == self ? 1 : 0;
    }
    if (d) {
        closedir(d);
    }
    return n;
}

class Monitor : public ResMonitor {
public:
    explicit Monitor(int slices) : ResMonitor(nullptr, slices) {}
    // A failed ASSERT leaves the test body early, so the thread is stopped and joined here before
    // the base class goes; destroying a QThread that still runs aborts the program.
    ~Monitor() override
    {
        stop();
        wait();
    }
};

TEST(ResMonitorTest, OnePassLogsTheFourFiguresInOrder)
{
    Monitor m(2);
    diagtest::ClearLog();
    m.start();
    // With a wait of only two slices a second pass may begin before the stop, so at least four
    // records are awaited and only the first four are checked.
    ASSERT_TRUE(diagtest::WaitFor([] { return Records().size() >= 4u; }, 30000));
    m.stop();
    ASSERT_TRUE(m.wait(10000));
    const std::vector<std::string> r = Records();
    const char *labels[] = {"[Detect > System CPU Info(%)] ", "[Detect > System Memory Info(MB)] ",
                            "[Detect > Current process Cpu Info(%)] ", "[Detect > Current Process Memory Usage(MB)] "};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(r[i].rfind(labels[i], 0), 0u) << r[i];
    }
    // Both CPU figures share the bound of 100 % for each online core, for example 400 on four
    // cores.
    const double cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (int i : {0, 2}) {
        bool ok = false;
        const double v = QString::fromStdString(r[i].substr(std::strlen(labels[i]))).trimmed().toDouble(&ok);
        EXPECT_TRUE(ok) << r[i];
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 100.0 * cores);
    }
    const QString mem = QString::fromStdString(r[1].substr(std::strlen(labels[1]))).trimmed();
    // Anchored at both ends, so the whole figure must have this form, as in "37.5%|6000 MB|10000
    // MB|16000 MB".
    EXPECT_TRUE(QRegularExpression("^\\d+(\\.\\d+)?%\\|\\d+ MB\\|\\d+ MB\\|\\d+ MB$").match(mem).hasMatch()) << r[1];
    const QString own = QString::fromStdString(r[3]);
    EXPECT_TRUE(QRegularExpression("RSS\\(MB\\) : \\d+\\.\\d+ PSS\\(MB\\) : \\d+\\.\\d+ VSS\\(MB\\) : \\d+\\.\\d+").match(own).hasMatch())
        << r[3];
}

TEST(ResMonitorTest, ScriptRunnerRules)
{
    struct Case {
        const char *script;
        int timeoutMs;
        const char *want;
    } cases[] = {
        {"printf 'a\\r\\nb\\r\\nc\\r\\n'", 20000, "[L] a b c "},
        {"echo out; echo oops >&2", 20000, "Error: oops\n"},
        {"printf ''", 20000, "[L] "},
        {"echo early; sleep 30", 300, "[L] early "},
        {"printf 'x\\000y'", 20000, "[L] x"},
    };
    // Never started: the scripts run on the test's own thread, so the log is complete when each
    // call returns.
    Monitor m(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        diagtest::ClearLog();
        QElapsedTimer t;
        t.start();
        m.runPowerShellCommand(c.script, "[L]", c.timeoutMs);
        EXPECT_LT(t.elapsed(), 15000);
        const std::vector<std::string> lines = diagtest::LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.want);
    }
    // Without the shell the label is logged with an empty output.
    diagnosis::SetScriptShell("/nonexistent/sh");
    diagtest::ClearLog();
    m.runPowerShellCommand("echo never", "[L]");
    // Reset before the assertions, as a failing ASSERT returns and would leave the missing shell
    // set for later tests.
    diagnosis::SetScriptShell(nullptr);
    const std::vector<std::string> lines = diagtest::LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[L] ");
    // Zombies count, so this also demands that each ended shell was reaped, the timed-out one
    // included.
    EXPECT_EQ(ChildCount(), 0);
}

TEST(ResMonitorTest, StopEndsTheWaitAndARunningScript)
{
    {
        // At 100 ms a slice, 1800 slices make a wait of 180 s, so a quick end can only come from
        // the stop.
        Monitor m(1800);
        diagtest::ClearLog();
        m.start();
        ASSERT_TRUE(diagtest::WaitFor([] { return Records().size() >= 4u; }, 30000));
        QElapsedTimer t;
        t.start();
        m.stop();
        ASSERT_TRUE(m.wait(10000));
        EXPECT_LT(t.elapsed(), 1000); // not three minutes
    }
    {
        Monitor m(1);
        diagtest::ClearLog();
        m.start();
        // Inside the first script (one second of CPU sampling).
        ASSERT_TRUE(diagtest::WaitFor([] { return ChildCount() > 0; }, 10000));
        // Taken before the stop: with 0 records here, at most 1 may stand at the end, that of the
        // interrupted script.
        const size_t before = Records().size();
        QElapsedTimer t;
        t.start();
        m.stop();
        ASSERT_TRUE(m.wait(10000));
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_EQ(ChildCount(), 0);
        // Only the script that was running reports: no later script of the pass starts.
        EXPECT_LE(Records().size(), before + 1);
    }
}

} // namespace
