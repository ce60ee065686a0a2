/* The pausable worker thread, the five check threads and the resource monitor. */
#include "AccompanyingThread.h"

#include <QDeadlineTimer>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QProcess>
#include <QReadLocker>
#include <QWriteLocker>

#include <utility>

#include "CheckDeviceInfo.h"
#include "Config.h"

namespace {

// A worker loop calls process() again and again until it is stopped, and holds between two calls
// while it is paused. The check threads do one numbered item per call: they take the item index
// and run generation together, query CheckDeviceInfo or Config, emit the result, sleep and move
// the index on. A start during a run resets the index and raises the generation under m_mutex, so
// a pass begun earlier neither reports nor moves the new run's index. The resource monitor shares
// the loop and the sleep, but runs shell scripts and logs their output. Sleeps are counted in
// slices of this many milliseconds.
constexpr unsigned long kSliceMs = 100;
/* Each item is followed by one second, cut short by a stop or a pause (tests shorten it). */
std::atomic<int> g_itemPauseSlices{10};

} // namespace

namespace diagnosis {
void SetItemPauseSlices(int slices)
{
    // Zero or a negative count restores the default of 10 slices, which is 10 * 100 ms = 1 second;
    // a count of 1 gives 100 ms.
    g_itemPauseSlices.store(slices > 0 ? slices : 10);
}
} // namespace diagnosis

// ---- QVThread ------------------------------------------------------------------------------

QVThread::QVThread(QObject *parent) : QThread(parent) {}

QVThread::~QVThread()
{
    if (isRunning()) {
        requestInterruption();
        quit();
    }
}

// m_isStop is not cleared on entry, so a stop that arrives after the thread started but before the
// first check still ends the run without a call to process().
void QVThread::run()
{
    qInfo() << "Enter QVThread : " << objectName();
    {
        QMutexLocker hold(&m_mutex);
        m_exiting.store(false);
    }
    for (;;) {
        {
            // The decision to leave is taken under the lock a start takes too, so a start
            // either comes before it (and the loop goes on) or finds the loop leaving.
            QMutexLocker hold(&m_mutex);
            if (m_isStop.load()) {
                // All three flags change before the lock is released: a start that gets the lock
                // next sees m_exiting and waits for the thread, and the next run begins neither
                // paused nor stopped.
                m_exiting.store(true);
                m_isPause.store(false);
                m_isStop.store(false);
                break;
            }
        }
        process();
        QMutexLocker hold(&m_mutex);
        // A pause takes effect only here, after process() has returned, so the item in hand is
        // finished first. A stop overrides the pause, otherwise a paused thread could not end. The
        // loop tests the flags again because the condition is also woken by calls that do not end
        // the pause.
        while (m_isPause.load() && !m_isStop.load()) {
            m_waitCondition.wait(&m_mutex);
        }
    }
    qInfo() << "Exit QVThread Success ,Name : " << objectName();
}

void QVThread::start(Priority pri)
{
    startFresh(pri, [] {});
}

// Begins a new run whether the thread is idle, looping or just leaving. reset runs under m_mutex
// together with the generation change, so it must not take that mutex itself, and a pass sees
// either both old values or both new ones.
void QVThread::startFresh(Priority pri, const std::function<void()> &reset)
{
    bool leaving = false;
    {
        QMutexLocker hold(&m_mutex);
        // m_exiting stays true after a run has ended, so it is isRunning() that tells a thread
        // still on its way out from one that is already finished.
        leaving = m_exiting.load() && isRunning();
        if (!leaving) {
            reset();
            m_isStop.store(false);
            m_exiting.store(false);
            m_generation.fetch_add(1);
            // Ends a sleep between items at once, so a loop that is still running goes on to the
            // new run without serving the rest of the old delay.
            m_waitCondition.wakeAll();
        }
    }
    if (leaving) {
        // The loop has decided to end and only logs now: let it, then start afresh.
        wait();
        QMutexLocker hold(&m_mutex);
        reset();
        m_isStop.store(false);
        m_exiting.store(false);
        m_generation.fetch_add(1);
    }
    // QThread::start does nothing while the thread runs; in that case the existing loop carries
    // the new run. Otherwise this launches the thread.
    QThread::start(pri);
}

void QVThread::stop()
{
    if (!isRunning()) {
        return;
    }
    {
        QMutexLocker hold(&m_mutex);
        stopLocked();
    }
    requestInterruption();
    quit();
}

// The caller must hold m_mutex. Waiters test the flags under the same mutex, so the wake-up cannot
// fall between their test and their wait and be lost.
void QVThread::stopLocked()
{
    qInfo() << "stop()";
    m_isStop.store(true);
    m_waitCondition.wakeAll();
}

void QVThread::pause()
{
    if (!isRunning()) {
        return;
    }
    QMutexLocker hold(&m_mutex);
    // The wake-up that follows cuts short a sleep between items; the thread then reaches the wait
    // in run() and stays there until a resume or a stop.
    m_isPause.store(true);
    m_waitCondition.wakeAll();
}

void QVThread::resume()
{
    if (!isRunning()) {
        return;
    }
    QMutexLocker hold(&m_mutex);
    m_isPause.store(false);
    m_waitCondition.wakeAll();
}

// Sleeps for slices * 100 ms at most and must be called without m_mutex, which it takes itself.
// The wait releases the mutex, so stop, pause and start can get in meanwhile.
void QVThread::interruptibleSleep(int slices)
{
    QMutexLocker hold(&m_mutex);
    // Remembered on entry, as a restart clears m_isStop and would otherwise leave nothing in the
    // flags to show that it happened.
    const uint64_t generation = m_generation.load();
    // One wait for the whole time: a stop, a pause, a resume and a restart wake the condition,
    // so the thread sleeps through the pause between items instead of waking every slice.
    QDeadlineTimer deadline(static_cast<qint64>(slices) * kSliceMs);
    for (;;) {
        // A restart during the wait ends it too: the new run begins with its first item.
        if (m_isStop.load() || m_isPause.load() || m_generation.load() != generation || deadline.hasExpired()) {
            return;
        }
        m_waitCondition.wait(&m_mutex, deadline);
    }
}

QVThread::Pass QVThread::beginPass(const std::atomic<int> &index)
{
    // startFresh changes the index and the generation under this lock, so the pair cannot mix an
    // old index with a new generation.
    QMutexLocker hold(&m_mutex);
    return Pass{index.load(), m_generation.load()};
}

// A result counts only for the run it was made in: a pass taken at generation 4 is dropped once a
// restart has made it 5. A pause does not hold a result back.
bool QVThread::mayReport(const Pass &pass) const
{
    return !m_isStop.load() && pass.generation == m_generation.load();
}

// Returns whether the pass still belongs to the current run, not whether it reported: after a stop
// the report is left out, yet the index still moves on and the result is true. The report runs
// with m_mutex free, so a directly connected slot can call pause() or stop() without a deadlock.
bool QVThread::completePass(const Pass &pass, std::atomic<int> &index, const std::function<void()> &report)
{
    if (mayReport(pass)) {
        report();
    }
    interruptibleSleep(g_itemPauseSlices.load());
    return advance(pass, index);
}

// Takes two calls of process() for each run: the first finds index 0, checks, reports and raises
// the index to 1; the second finds 1 and sets the stop flag, which run() sees on its next turn.
void QVThread::singleItemPass(std::atomic<int> &index, const std::function<QStringList(CheckDeviceInfo *)> &check,
                              const std::function<void(int, const QStringList &)> &report)
{
    const Pass pass = beginPass(index);
    if (pass.index != 0) {
        // The pass after the item ends the run by the flag alone: no log, no report, no wait.
        endRun(pass, false);
        return;
    }
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    // Without a device object the item is still reported, with an empty list.
    const QStringList list = info != nullptr ? check(info) : QStringList();
    (void)completePass(pass, index, [&] { report(pass.index, list); });
}

bool QVThread::advance(const Pass &pass, std::atomic<int> &index)
{
    QMutexLocker hold(&m_mutex);
    // The restart has already set the index to 0; adding to it here would make it 1 and skip the
    // new run's first item.
    if (pass.generation != m_generation.load()) {
        return false;
    }
    index.fetch_add(1);
    return true;
}

// Ends the run from inside process(), but only if no restart has come since the pass began. With
// logged false just the flag is set; no wake-up is needed, as the loop itself is the caller and
// tests the flag next.
void QVThread::endRun(const Pass &pass, bool logged)
{
    {
        // Under the lock a start takes: a start that came first keeps its run going.
        QMutexLocker hold(&m_mutex);
        if (pass.generation != m_generation.load()) {
            return;
        }
        if (!logged) {
            m_isStop.store(true);
            return;
        }
        stopLocked();
    }
    requestInterruption();
    quit();
}

// ---- The check threads ----------------------------------------------------------------------

namespace {

QStringList Utf8List(const std::vector<std::string> &names)
{
    QStringList out;
    for (const std::string &n : names) {
        out << QString::fromUtf8(n.c_str());
    }
    return out;
}

// Without a Config object the record is a default-built one, so callers need no null check.
TempData RunTimeRecord()
{
    Config *config = Config::getInstance();
    return config != nullptr ? config->getTempData() : TempData();
}

} // namespace

// The parent is not handed to QThread, here and in the other constructors below, so deleting it
// does not delete this object; whoever creates the thread must delete it.
CheckBasicInfoThead::CheckBasicInfoThead(QObject *parent) : QVThread(nullptr)
{
    (void)parent;
    setObjectName("CheckBasicInfoThead ");
}

void CheckBasicInfoThead::start(Priority pri)
{
    // The index goes back to 0 inside startFresh and not before it, since a pass of the old run
    // could otherwise still add to it.
    startFresh(pri, [this] { m_index.store(0); });
}

void CheckBasicInfoThead::process()
{
    const Pass pass = beginPass(m_index);
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    QStringList list;
    if (info != nullptr) {
        switch (pass.index) {
        case 0: {
            const QString os = info->GetOsVersion();
            // Only this exact text has a translation; another version string is shown as it came.
            list << (os == "Windows 10 or later" ? tr("Windows 10 or later") : os);
            break;
        }
        case 1:
            list = Utf8List(info->GetAdapters());
            break;
        case 2:
            for (const QString &gpu : info->GetGraphicsCard()) {
                list << gpu;
            }
            break;
        case 3:
            list << info->GetClientVersion();
            break;
        default:
            break;
        }
    }
    // Items 0 to 3 make up a run. The run ends after the delay that follows item 3, and a restart
    // during that delay makes completePass false, so the new run is left alone.
    if (completePass(pass, m_index, [&] { emit signalInfoResult(pass.index, list); }) && pass.index >= 3) {
        endRun(pass, true);
    }
}

CheckNetInfoThead::CheckNetInfoThead(QObject *parent) : QVThread(nullptr)
{
    (void)parent;
    setObjectName("CheckNetInfoThead ");
}

void CheckNetInfoThead::start(Priority pri)
{
    startFresh(pri, [this] { m_index.store(0); });
}

// May be called from another thread while the checks run. Items 1 and 2 each read the list when
// their turn comes, so a change between them shows only in the second.
void CheckNetInfoThead::setIpList(const QStringList &list)
{
    QWriteLocker hold(&m_lock);
    m_ipList = list;
}

void CheckNetInfoThead::setProjectCode(const QString &code)
{
    QWriteLocker hold(&m_lock);
    m_projectCode = code;
}

// Acts on the shared device object in the caller's thread and leaves this thread's flags and index
// alone; false also when there is no such object.
bool CheckNetInfoThead::stopNetCapability()
{
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    return info != nullptr && info->StopNetCapability();
}

bool CheckNetInfoThead::stopOmNetCapability()
{
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    return info != nullptr && info->StopOmNetCapability();
}

void CheckNetInfoThead::process()
{
    const Pass pass = beginPass(m_index);
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    QStringList list;
    if (info != nullptr) {
        switch (pass.index) {
        case 0:
            list = info->GetLocalIp();
            break;
        case 1: {
            QReadLocker hold(&m_lock);
            list = m_ipList;
            break;
        }
        case 2: {
            QStringList ips;
            {
                QReadLocker hold(&m_lock);
                // Copied so that the lock is free during the query below, and setIpList does not
                // have to wait for it.
                ips = m_ipList;
            }
            // Only the first address is queried. With no address, or with an empty answer, the
            // item reports an empty list.
            if (!ips.isEmpty()) {
                const QString answer = info->GetNetCapability(ips.first());
                if (!answer.isEmpty()) {
                    list << answer;
                }
                qInfo() << "CHECK_ITEM_IDX_2 Times " << pass.index;
            }
            break;
        }
        case 3: {
            const bool p2p = info->GetOsVersionIsSupportP2P();
            // The first entry is a code in which "0" means supported and "1" not supported; the
            // version text follows it.
            list << (p2p ? "0" : "1") << info->GetOsVersionForP2P();
            break;
        }
        case 4:
            // Here and in the other yes-or-no items below, a negative outcome adds nothing, so the
            // receiver gets an empty list for it.
            if (info->IsSupportWirelessNetwork()) {
                list << tr("Exist");
            }
            break;
        case 5:
            list = Utf8List(info->GetAdapters());
            break;
        case 6:
            if (info->GetIsWiFiNetworkOpen()) {
                list << tr("On");
            }
            break;
        case 7:
            if (info->IsCompatibleNetworkadapter()) {
                list << tr("No exceptions detected, but compatibility issues may exist.");
            }
            break;
        case 8: {
            // Guards m_projectCode, which setProjectCode may change from another thread.
            QReadLocker hold(&m_lock);
            if (RunTimeRecord().projectCodes.contains(m_projectCode)) {
                list << tr("Yes");
            }
            break;
        }
        case 9: {
            QReadLocker hold(&m_lock);
            if (info->IsSupportP2P() && RunTimeRecord().projectCodes.contains(m_projectCode)) {
                list << tr("Available");
            }
            break;
        }
        default:
            break;
        }
    }
    const bool running = completePass(pass, m_index, [&] {
        qInfo() << "isStop Times " << pass.index;
        emit signalInfoResult(pass.index, list);
    });
    // The last item is 9. A new item needs its case above and a higher limit here, or the run ends
    // before reaching it.
    if (running && pass.index >= 9) {
        endRun(pass, true);
    }
}

CheckBYOMInfoThead::CheckBYOMInfoThead(QObject *parent) : QVThread(nullptr)
{
    (void)parent;
    setObjectName("CheckBYOMInfoThead ");
}

void CheckBYOMInfoThead::start(Priority pri)
{
    startFresh(pri, [this] { m_index.store(0); });
}

void CheckBYOMInfoThead::process()
{
    const Pass pass = beginPass(m_index);
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    QStringList list;
    if (info != nullptr) {
        switch (pass.index) {
        case 0: {
            const bool byom = info->GetOsVersionIsSupportBYOM();
            list << (byom ? "0" : "1") << info->GetOsVersion();
            break;
        }
        case 1:
            list << QString::number(info->GetBYOMStatus());
            break;
        case 2:
            // As in the first item, "0" stands for yes and "1" for no.
            list << (RunTimeRecord().isSupportBYOM ? "0" : "1");
            break;
        case 3:
            list << (RunTimeRecord().isSwitchOpen ? "0" : "1");
            break;
        default:
            break;
        }
    }
    (void)completePass(pass, m_index, [&] { emit signalInfoResult(pass.index, list); });
}

CheckUltrasoundInfoThead::CheckUltrasoundInfoThead(QObject *parent) : QVThread(nullptr)
{
    (void)parent;
    setObjectName("CheckUltrasoundInfoThead ");
}

void CheckUltrasoundInfoThead::start(Priority pri)
{
    // Needed for a second run: the index is left at 1 after the first, and singleItemPass would
    // end the run at once without a check.
    startFresh(pri, [this] { m_index.store(0); });
}

void CheckUltrasoundInfoThead::process()
{
    singleItemPass(m_index, [](CheckDeviceInfo *info) { return QStringList{info->GetMicrophonePickUp()}; },
                   [this](int index, const QStringList &list) { emit signalInfoResult(index, list); });
}

CheckMulticast::CheckMulticast(QObject *parent) : QVThread(nullptr)
{
    (void)parent;
    setObjectName("CheckMulticast ");
}

void CheckMulticast::start(Priority pri)
{
    startFresh(pri, [this] { m_index.store(0); });
}

void CheckMulticast::process()
{
    singleItemPass(m_index, [](CheckDeviceInfo *info) { return info->GetMulticastCapability(); },
                   [this](int index, const QStringList &list) { emit signalInfoResult(index, list); });
}

// ---- Resource monitor -----------------------------------------------------------------------

namespace {

/* The shell the scripts run in, by absolute path (tests point it elsewhere). */
const char kShell[] = "/bin/sh";
std::atomic<const char *> g_shell{kShell};
// A script still running after its time or after a stop gets this long to end on the terminate
// request, then it is killed.
constexpr int kTerminateWaitMs = 1000;
constexpr int kKillWaitMs = 30000;

/* Busy share of all CPUs over one second, from the "cpu" line of procfs stat. */
const char kSystemCpuScript[] =
    "PATH=/usr/bin:/bin; export PATH\n"
    "s() { awk '/^cpu /{t=0; for(i=2;i<=NF;i++) t+=$i; print t, $5, $6; exit}' /proc/stat; }\n"
    "a=$(s); sleep 1; b=$(s)\n"
    "echo \"$a $b\" | awk '{dt=$4-$1; di=($5-$2)+($6-$3); if (dt>0) printf \"%.2f\\n\", 100*(dt-di)/dt; "
    "else print \"0.00\"}'\n";

/* Used share, used, total and available memory. */
const char kSystemMemoryScript[] =
    "PATH=/usr/bin:/bin; export PATH\n"
    "awk '/^MemTotal:/{t=$2} /^MemAvailable:/{a=$2} END{t=int(t/1024); a=int(a/1024); u=t-a; "
    "printf \"%.2f%%|%d MB|%d MB|%d MB\\n\", (t>0?100*u/t:0), u, t, a}' /proc/meminfo\n";

/* The process's CPU share of all online CPUs over one second; nothing when it is gone. The
 * fields are counted after the last ')' as the command name may hold blanks and brackets. */
const char kProcessCpuScript[] =
    "PATH=/usr/bin:/bin; export PATH\n"
    "pid=%1; hz=$(getconf CLK_TCK); n=$(getconf _NPROCESSORS_ONLN)\n"
    "t() { [ -r /proc/$pid/stat ] && sed 's/.*) //' /proc/$pid/stat | awk '{print $12+$13}'; }\n"
    "a=$(t); [ -n \"$a\" ] || exit 0; sleep 1; b=$(t); [ -n \"$b\" ] || exit 0\n"
    "awk -v a=\"$a\" -v b=\"$b\" -v hz=\"$hz\" -v n=\"$n\" 'BEGIN{printf \"%.2f\\n\", (b-a)/hz/n*100}'\n";

/* Resident, proportional and virtual size of the process in MB, one per line. */
const char kProcessMemoryScript[] =
    "PATH=/usr/bin:/bin; export PATH\n"
    "pid=\"%1\"; [ -r /proc/$pid/status ] || exit 0\n"
    "rss=$(awk '/^VmRSS:/{print $2}' /proc/$pid/status); vss=$(awk '/^VmSize:/{print $2}' /proc/$pid/status)\n"
    "pss=$(awk '/^Pss:/{print $2}' /proc/$pid/smaps_rollup 2>/dev/null)\n"
    "awk -v r=\"$rss\" -v p=\"$pss\" -v v=\"$vss\" "
    "'BEGIN{printf \"RSS(MB) : %.2f\\nPSS(MB) : %.2f\\nVSS(MB) : %.2f\\n\", r/1024, p/1024, v/1024}'\n";

// Cuts the bytes at the first NUL, so "ab\0cd" gives "ab"; without a NUL the whole array is
// decoded as UTF-8.
QString UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
}

} // namespace

namespace diagnosis {
// Only the pointer is kept, so the string must stay valid as long as scripts may start. Null
// restores the default shell.
void SetScriptShell(const char *path)
{
    g_shell.store(path != nullptr ? path : kShell);
}
} // namespace diagnosis

ResMonitor::ResMonitor(QObject *parent, int intervalSlices) : QVThread(nullptr), m_intervalSlices(intervalSlices)
{
    (void)parent;
    setObjectName("ResMonitorThread");
    initCommands();
}

void ResMonitor::initCommands()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    m_systemCpuCommand = kSystemCpuScript;
    m_systemMemoryCommand = kSystemMemoryScript;
    // The process number is put in once, when the object is built: for process 4711, "pid=%1"
    // becomes "pid=4711".
    m_processCpuCommand = QString(kProcessCpuScript).replace("%1", pid);
    m_processMemoryCommand = QString(kProcessMemoryScript).replace("%1", pid);
}

void ResMonitor::process()
{
    // The scripts run one after another, and both CPU scripts sleep for a second between their two
    // readings, so a round lasts longer than the interval added after it.
    const std::pair<const QString *, const char *> samples[] = {
        {&m_systemCpuCommand, "[Detect > System CPU Info(%)]"},
        {&m_systemMemoryCommand, "[Detect > System Memory Info(MB)]"},
        {&m_processCpuCommand, "[Detect > Current process Cpu Info(%)]"},
        {&m_processMemoryCommand, "[Detect > Current Process Memory Usage(MB)]"},
    };
    for (const auto &sample : samples) {
        // Once a stop is asked no further script is started: the program is ending, and each
        // start forks the whole client.
        if (m_isStop.load()) {
            return;
        }
        runPowerShellCommand(*sample.first, sample.second);
    }
    interruptibleSleep(m_intervalSlices);
}

void ResMonitor::runPowerShellCommand(const QString &script, QString label, int timeoutMs)
{
    QProcess child;
    child.setProgram(QString::fromLocal8Bit(g_shell.load()));
    // The script goes to the shell as one argument, so its quotes and newlines need no further
    // escaping.
    child.setArguments({"-c", script});
    child.start(QIODevice::ReadWrite);
    // Waited for in slices that also watch for a stop, so the program's exit is never held up
    // by a script.
    QElapsedTimer clock;
    clock.start();
    // Ends when the script finishes, when timeoutMs has passed or when a stop is asked; a stop is
    // noticed within about one slice of 100 ms.
    while (child.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs && !m_isStop.load()) {
        (void)child.waitForFinished(static_cast<int>(kSliceMs));
    }
    // Read before the child is ended, so what a slow script has printed so far is still logged.
    const QString output = UpToNul(child.readAllStandardOutput());
    const QString error = UpToNul(child.readAllStandardError());
    if (child.state() != QProcess::NotRunning) {
        child.terminate();
        if (!child.waitForFinished(kTerminateWaitMs)) {
            child.kill();
            (void)child.waitForFinished(kKillWaitMs);
        }
    }
    // Any text on standard error replaces the sample: the error is logged and the output dropped.
    if (!error.isEmpty()) {
        qInfo() << "Error:" << error.toUtf8().constData();
        return;
    }
    QString folded = output;
    folded.remove('\r');
    // Puts a sample of several lines, such as the three memory sizes of the process, on one log
    // line; the final newline becomes a trailing blank.
    folded.replace('\n', ' ');
    qInfo() << label.toUtf8().constData() << folded.toUtf8().constData();
}
