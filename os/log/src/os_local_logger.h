// The process's one local logger: the pending-line list, the writer thread and the open file.
#ifndef OS_LOCAL_LOGGER_H
#define OS_LOCAL_LOGGER_H

#include "vyra_os_lock.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace oslog {
// Cuts a line to OS_LOG_LINE_MAX characters and ends it with a newline when it has none and
// there is room for one.
void FinishLine(std::string *line);
} // namespace oslog

class OsLocalLogger {
public:
    // The instance, made on first use; null once it has been destroyed at process exit.
    static OsLocalLogger *GetInstance();

    // Queues one line built from the caller's text. Returns the characters of the queued
    // line, 0 when the line was filtered or recording is off.
    int OsLogPrintBuffer(uint32_t level, const char *module, const char *text);

    // Starts the writer (Init) and closes the file (Stop); Uninit stops the writer without
    // waiting for it and closes the file.
    int Init();
    int Start();
    void Stop();
    void Uninit();
    void LogRecordSwitch(bool on);

    int SetLogLevel(uint32_t level);
    uint32_t LogLevel() const { return minLevel_.load(std::memory_order_relaxed); }
    bool Recording() const { return record_.load(std::memory_order_relaxed); }
    // Makes the path "<absolute dir>/os_log.txt"; 0, or 1 when the directory cannot be made
    // absolute or the path is too long.
    int SetLogDirectory(const std::string &dir);

    // ---- Seams for this library's tests -----------------------------------------------
    // Rotation size (0 restores the real one) and pending-line bound (0 restores it).
    void SetRotateLimitForTest(uint64_t bytes);
    void SetPendingLimitForTest(size_t lines);
    // While held the writer takes no line, as if the disk had stalled.
    void HoldWriterForTest(bool hold);
    // Waits until every queued line has been handled; false when time ran out.
    bool WaitIdleForTest(uint32_t timeoutMs);
    uint64_t DroppedLinesForTest();
    // The system thread id of the running writer, 0 when none runs.
    int WriterTidForTest();
    std::string LogPathForTest();

    OsLocalLogger(const OsLocalLogger &) = delete;
    OsLocalLogger &operator=(const OsLocalLogger &) = delete;

private:
    OsLocalLogger();
    ~OsLocalLogger();

    static void *OsLogLoopProcess(void *arg);
    static OsLocalLogger *Alive();
    static void ForkPrepare();
    static void ForkParent();
    static void ForkChild();
    void WriterLoop();
    int StartLocked();
    void StopRunningLocked();
    void MakeDefaultPath();
    // Writer side, under the file mutex.
    bool WriteLine(const std::string &line, bool *putBack);
    bool OpenFile();
    bool RotateAndWrite(const std::string &line);
    bool WriteAll(const char *data, size_t len);
    void CloseFile();

    // Instance mutex: pending list, flags, counters and the start of the writer.
    OsMutex mutex_ = OS_MUTEX_INITIALIZER;
    pthread_cond_t workCond_;  // the writer waits here for lines
    pthread_cond_t stateCond_; // waiters for the previous writer to end
    pthread_t writer_{};
    bool writerJoinable_ = false;
    bool writerAlive_ = false;
    bool starting_ = false;
    bool writerBusy_ = false;
    bool writerWaiting_ = false; // callers signal only a writer that sleeps
    bool held_ = false;
    int writerTid_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> record_{true};
    std::atomic<uint32_t> minLevel_;
    std::deque<std::string> pending_;
    size_t pendingLimit_;
    uint64_t logCount_ = 0; // lines formatted since the process started
    uint64_t dropped_ = 0;
    uint64_t droppedReported_ = 0;

    // File mutex: the path, the open file and its position.
    OsMutex fileMutex_ = OS_MUTEX_INITIALIZER;
    std::string path_;
    std::atomic<bool> pathSet_{false};
    int fd_ = -1;
    uint64_t position_ = 0;
    std::atomic<uint64_t> rotateLimit_;
};

#endif // OS_LOCAL_LOGGER_H
