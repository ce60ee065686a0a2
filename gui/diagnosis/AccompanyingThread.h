/* The diagnosis's worker threads: the pausable base that runs a subclass's pass again and again,
 * the five check threads that report one item per pass to the diagnosis dialog, and the resource
 * monitor that logs the PC's and the client's CPU and memory use. */
#ifndef CORVALINK_ACCOMPANYING_THREAD_H
#define CORVALINK_ACCOMPANYING_THREAD_H

#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>

class CheckDeviceInfo;

/* A thread whose body calls process() pass after pass until stop(); pause() holds it between two
 * passes until resume(). None of the controls blocks; a caller that needs the thread finished
 * calls wait() after stop(). Never destroy one whose loop still runs. */
class QVThread : public QThread {
    Q_OBJECT
public:
    explicit QVThread(QObject *parent = nullptr);
    ~QVThread() override;

protected:
    void run() override;

public slots:
    /* Starts the loop at the given priority; on a thread whose loop is leaving it waits for the
     * loop to end and starts afresh, so a start is never swallowed. */
    virtual void start(Priority pri = InheritPriority);
    void stop();
    void pause();
    void resume();

protected:
    /* One pass of the subclass's job, on the worker thread. */
    virtual void process() = 0;

    /* Waits up to slices times 100 ms; returns at once when a stop or a pause is asked. */
    void interruptibleSleep(int slices);

    /* The start of a subclass: reset runs under the loop's lock together with the clearing of the
     * stop flag, and a new run generation begins, then the thread is started. */
    void startFresh(Priority pri, const std::function<void()> &reset);

    /* One pass of a check thread: the item index it checks and the run it belongs to. A start
     * while the pass runs begins a new run; the old pass then reports nothing and moves nothing. */
    struct Pass {
        int index;
        uint64_t generation;
    };
    Pass beginPass(const std::atomic<int> &index);
    /* Whether the pass may report its item: no stop came and no new run began. */
    bool mayReport(const Pass &pass) const;
    /* The end of a check pass: report unless stopped or restarted, wait the item pause, move
     * on; false when a new run began during the pass. */
    bool completePass(const Pass &pass, std::atomic<int> &index, const std::function<void()> &report);
    /* The pass of a check of one item: item 0 is checked and reported, the pass after it ends
     * the run. */
    void singleItemPass(std::atomic<int> &index, const std::function<QStringList(CheckDeviceInfo *)> &check,
                        const std::function<void(int, const QStringList &)> &report);
    /* Moves the index on when the pass's run still runs; false when a new run began. */
    bool advance(const Pass &pass, std::atomic<int> &index);
    /* Ends the pass's run: through stop() (logged) or by setting the stop flag alone; nothing
     * when a new run began meanwhile. */
    void endRun(const Pass &pass, bool logged);

    std::atomic<bool> m_isPause{false};
    std::atomic<bool> m_isStop{false};
    QMutex m_mutex;
    QWaitCondition m_waitCondition;

private:
    void stopLocked();

    std::atomic<bool> m_exiting{false};     // changed under m_mutex: the loop decided to end
    std::atomic<uint64_t> m_generation{0};  // one more at every start
};

class CheckBasicInfoThead : public QVThread {
    Q_OBJECT
public:
    explicit CheckBasicInfoThead(QObject *parent = nullptr);
    void start(Priority pri = InheritPriority) override;
signals:
    void signalInfoResult(int, QStringList);

protected:
    void process() override;

private:
    std::atomic<int> m_index{0};
};

class CheckNetInfoThead : public QVThread {
    Q_OBJECT
public:
    explicit CheckNetInfoThead(QObject *parent = nullptr);
    void start(Priority pri = InheritPriority) override;
    void setIpList(const QStringList &list);
    void setProjectCode(const QString &code);
    bool stopNetCapability();
    bool stopOmNetCapability();
signals:
    void signalInfoResult(int, QStringList);

protected:
    void process() override;

private:
    std::atomic<int> m_index{0};
    QStringList m_ipList;
    QString m_projectCode;
    mutable QReadWriteLock m_lock;
};

class CheckBYOMInfoThead : public QVThread {
    Q_OBJECT
public:
    explicit CheckBYOMInfoThead(QObject *parent = nullptr);
    void start(Priority pri = InheritPriority) override;
signals:
    void signalInfoResult(int, QStringList);

protected:
    void process() override;

private:
    std::atomic<int> m_index{0};
};

class CheckUltrasoundInfoThead : public QVThread {
    Q_OBJECT
public:
    explicit CheckUltrasoundInfoThead(QObject *parent = nullptr);
    void start(Priority pri = InheritPriority) override;
signals:
    void signalInfoResult(int, QStringList);

protected:
    void process() override;

private:
    std::atomic<int> m_index{0};
};

class CheckMulticast : public QVThread {
    Q_OBJECT
public:
    explicit CheckMulticast(QObject *parent = nullptr);
    void start(Priority pri = InheritPriority) override;
signals:
    void signalInfoResult(int, QStringList);

protected:
    void process() override;

private:
    std::atomic<int> m_index{0};
};

namespace diagnosis {
/* The wait after each item of a check thread in 100 ms slices (tests); 0 gives back one second. */
void SetItemPauseSlices(int slices);
/* The shell of the resource monitor's scripts (tests); null gives back "/bin/sh". */
void SetScriptShell(const char *path);
} // namespace diagnosis

/* Logs the PC's and this process's CPU and memory figures every three minutes, running four
 * short POSIX shell scripts over procfs. */
class ResMonitor : public QVThread {
    Q_OBJECT
public:
    /* intervalSlices: the wait after each sample in 100 ms slices (three minutes unless a test
     * shortens it). */
    explicit ResMonitor(QObject *parent = nullptr, int intervalSlices = 1800);

    /* Runs one script with /bin/sh and logs its answer after the label (or only its error
     * output); a script running past timeoutMs is terminated, then killed; a stop ends it too. */
    void runPowerShellCommand(const QString &script, QString label, int timeoutMs = 20000);

protected:
    void process() override;

private:
    void initCommands();

    QString m_systemCpuCommand;
    QString m_systemMemoryCommand;
    QString m_processCpuCommand;
    QString m_processMemoryCommand;
    int m_intervalSlices;
};

#endif
