#include "os_local_logger.h"

#include "os_log_path.h"
#include "vyra_os_file.h"
#include "vyra_os_log.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Written for levels 0 to 5; every level above 5 is written as the last.
const char *const kLevelNames[] = {"debug", "info", "warning", "error", "fatal", "butt"};
constexpr uint32_t kLevelNameCount = sizeof kLevelNames / sizeof kLevelNames[0];
constexpr size_t kPathBuf = 4096;

// Set when the instance is destroyed at process exit: a library that still logs from its
// own exit handlers must not touch the destroyed list.
std::atomic<bool> g_loggerDestroyed{false};
// The constructed instance, for the fork handlers (which must not wait on its construction).
std::atomic<OsLocalLogger *> g_loggerInstance{nullptr};
// The instance whose mutexes the forking thread holds (fork runs its handlers on one thread).
OsLocalLogger *g_forkLocked = nullptr;

class Lock {
public:
    explicit Lock(OsMutex *m) : m_(m) { OsMutexLock(m_); }
    ~Lock() { OsMutexUnLock(m_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    OsMutex *m_;
};

// Process and thread ids cost a system call each; a line needs both, so each thread keeps
// them, and a fork (which changes both in the child) makes every thread read them again.
std::atomic<unsigned> g_forkGeneration{1};

struct CallerIds {
    unsigned generation = 0;
    int pid = 0;
    int tid = 0;
};

const CallerIds &Ids()
{
    thread_local CallerIds ids;
    unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (ids.generation != generation) {
        ids.pid = OsGetPId();
        ids.tid = OsGetTId();
        ids.generation = generation;
    }
    return ids;
}

} // namespace

void oslog::FinishLine(std::string *line)
{
    if (line->size() > OS_LOG_LINE_MAX) {
        line->resize(OS_LOG_LINE_MAX);
    }
    if ((line->empty() || line->back() != '\n') && line->size() < OS_LOG_LINE_MAX) {
        line->push_back('\n');
    }
}

OsLocalLogger *OsLocalLogger::GetInstance()
{
    if (g_loggerDestroyed.load(std::memory_order_acquire)) {
        return nullptr;
    }
    static OsLocalLogger instance;
    return &instance;
}

OsLocalLogger::OsLocalLogger()
    : minLevel_(OS_LOG_DEFAULT_LEVEL), pendingLimit_(OS_LOG_PENDING_MAX),
      rotateLimit_(OS_LOG_FILE_MAX)
{
    OsPthreadCondInit(&workCond_, nullptr);
    OsPthreadCondInit(&stateCond_, nullptr);
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    g_loggerInstance.store(this, std::memory_order_release);
}

// A child made by fork has no writer thread and must not inherit a mutex that the writer
// held at the fork: both mutexes are held across the fork, and the child starts with no
// writer, no open file and none of the parent's waiting lines. Its first line starts a
// writer of its own. A writer in the middle of a batch makes and frees its lines outside the
// mutexes, so the fork waits until the batch is done: a child forked while the writer was
// inside the allocator would find the allocator's lock held by a thread it does not have.
void OsLocalLogger::ForkPrepare()
{
    g_forkLocked = Alive();
    if (g_forkLocked != nullptr) {
        OsMutexLock(&g_forkLocked->mutex_);
        while (g_forkLocked->writerBusy_) {
            OsMutexUnLock(&g_forkLocked->mutex_);
            const struct timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
            OsMutexLock(&g_forkLocked->mutex_);
        }
        OsMutexLock(&g_forkLocked->fileMutex_);
    }
}

void OsLocalLogger::ForkParent()
{
    if (OsLocalLogger *self = g_forkLocked) {
        OsMutexUnLock(&self->fileMutex_);
        OsMutexUnLock(&self->mutex_);
    }
}

void OsLocalLogger::ForkChild()
{
    g_forkGeneration.fetch_add(1, std::memory_order_relaxed);
    if (OsLocalLogger *self = g_forkLocked) {
        OsPthreadCondInit(&self->workCond_, nullptr);
        OsPthreadCondInit(&self->stateCond_, nullptr);
        self->running_.store(false, std::memory_order_relaxed);
        self->writerJoinable_ = false;
        self->writerAlive_ = false;
        self->writerBusy_ = false;
        self->writerWaiting_ = false;
        self->starting_ = false;
        self->writerTid_ = 0;
        self->pending_.clear();
        self->CloseFile();
        OsMutexUnLock(&self->fileMutex_);
        OsMutexUnLock(&self->mutex_);
    }
}

OsLocalLogger *OsLocalLogger::Alive()
{
    return g_loggerDestroyed.load(std::memory_order_acquire)
               ? nullptr
               : g_loggerInstance.load(std::memory_order_acquire);
}

OsLocalLogger::~OsLocalLogger()
{
    g_loggerDestroyed.store(true, std::memory_order_release);
    bool join = false;
    {
        Lock lock(&mutex_);
        record_ = false;
        StopRunningLocked();
        join = writerJoinable_;
        writerJoinable_ = false;
    }
    if (join) {
        OsPthreadJoin(writer_, nullptr);
    }
    Stop();
    pending_.clear();
    OsPthreadCondDestroy(&workCond_);
    OsPthreadCondDestroy(&stateCond_);
}

int OsLocalLogger::OsLogPrintBuffer(uint32_t level, const char *module, const char *text)
{
    if (text == nullptr || level < minLevel_.load(std::memory_order_relaxed) ||
        !record_.load(std::memory_order_relaxed)) {
        return 0;
    }
    if (!pathSet_.load(std::memory_order_acquire)) {
        MakeDefaultPath();
    }

    // Everything but the line count is formatted before the lock is taken.
    OsTimeVal now{};
    OsGetTimeOfDay(&now, nullptr);
    int64_t seconds = now.tv_sec;
    struct tm cal {};
    if (OsLocalTimeS(&cal, &seconds) == nullptr) {
        std::memset(&cal, 0, sizeof cal);
    }
    char head[64];
    std::snprintf(head, sizeof head, "%04d/%02d/%02d-%02d:%02d:%02d.%03ld", cal.tm_year + 1900,
                  cal.tm_mon + 1, cal.tm_mday, cal.tm_hour, cal.tm_min, cal.tm_sec,
                  static_cast<long>(now.tv_usec));
    char tail[OS_LOG_LINE_MAX + 1];
    const char *name = kLevelNames[level < kLevelNameCount ? level : kLevelNameCount - 1];
    const CallerIds &ids = Ids();
    std::snprintf(tail, sizeof tail, "[%s][%s][pid:%d/tid:%d] %s", name,
                  module != nullptr ? module : "", ids.pid, ids.tid, text);

    try {
        std::string line;
        line.reserve(OS_LOG_LINE_MAX + 1);
        Lock lock(&mutex_);
        if (!record_.load(std::memory_order_relaxed)) {
            return 0;
        }
        if (!running_.load(std::memory_order_relaxed) && !starting_) {
            StartLocked(); // on failure the line still waits for a later writer
            if (!record_.load(std::memory_order_relaxed)) {
                return 0; // switched off while the previous writer was ending
            }
        }
        char count[48];
        std::snprintf(count, sizeof count, " [g_logCount:%llu] ",
                      static_cast<unsigned long long>(++logCount_));
        line.append(head).append(count).append(tail);
        oslog::FinishLine(&line);
        int length = static_cast<int>(line.size());
        if (pending_.size() >= pendingLimit_) {
            pending_.pop_front();
            ++dropped_;
        }
        pending_.push_back(std::move(line));
        if (writerWaiting_) {
            OsPthreadCondSignal(&workCond_);
        }
        return length;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int OsLocalLogger::Init()
{
    return Start();
}

int OsLocalLogger::Start()
{
    Lock lock(&mutex_);
    if (running_.load(std::memory_order_relaxed) || starting_) {
        return 0;
    }
    return StartLocked();
}

int OsLocalLogger::StartLocked()
{
    starting_ = true;
    // A writer stopped by switching recording off must have ended before the next starts,
    // so two writers never share the file.
    if (writerJoinable_) {
        while (writerAlive_) {
            OsPthreadCondWait(&stateCond_, &mutex_.mutex);
        }
        OsPthreadJoin(writer_, nullptr);
        writerJoinable_ = false;
    }
    int result = 0;
    if (record_.load(std::memory_order_relaxed) && !running_.load(std::memory_order_relaxed)) {
        running_.store(true, std::memory_order_relaxed);
        int rc = OsPthreadCreate(&writer_, nullptr, OsLogLoopProcess, this);
        if (rc != 0) {
            running_.store(false, std::memory_order_relaxed);
            std::printf("<OsLocalLogger::OsLogLoopProcess> THREAD-EXCEPTION %s", std::strerror(rc));
            std::fflush(stdout);
            result = -1;
        } else {
            writerJoinable_ = true;
            writerAlive_ = true;
        }
    }
    starting_ = false;
    return result;
}

void OsLocalLogger::StopRunningLocked()
{
    running_.store(false, std::memory_order_relaxed);
    OsPthreadCondBroadcast(&workCond_);
}

void OsLocalLogger::Stop()
{
    Lock lock(&fileMutex_);
    CloseFile();
}

void OsLocalLogger::Uninit()
{
    {
        Lock lock(&mutex_);
        StopRunningLocked();
    }
    Stop();
}

void OsLocalLogger::LogRecordSwitch(bool on)
{
    {
        Lock lock(&mutex_);
        record_.store(on, std::memory_order_relaxed);
        if (!on) {
            StopRunningLocked();
        }
    }
    if (!on) {
        Stop();
    }
}

int OsLocalLogger::SetLogLevel(uint32_t level)
{
    if (level > OS_LOG_FATAL) {
        return 1;
    }
    minLevel_.store(level, std::memory_order_relaxed);
    return 0;
}

int OsLocalLogger::SetLogDirectory(const std::string &dir)
{
    char absolute[kPathBuf];
    if (OsRelPath(dir.c_str(), absolute, sizeof absolute) != 0) {
        return 1;
    }
    std::string path = absolute;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path += "os_log.txt";
    if (path.size() > OS_LOG_PATH_MAX) {
        return 1;
    }
    Lock lock(&fileMutex_);
    path_ = path;
    pathSet_.store(true, std::memory_order_release);
    return 0;
}

void OsLocalLogger::MakeDefaultPath()
{
    std::string path;
    if (!oslog::DefaultLogPath(&path)) {
        return;
    }
    Lock lock(&fileMutex_);
    if (!pathSet_.load(std::memory_order_relaxed)) {
        path_ = path;
        pathSet_.store(true, std::memory_order_release);
    }
}

void *OsLocalLogger::OsLogLoopProcess(void *arg)
{
    static_cast<OsLocalLogger *>(arg)->WriterLoop();
    return nullptr;
}

void OsLocalLogger::WriterLoop()
{
    pthread_setname_np(pthread_self(), "osLogThread");
    std::deque<std::string> batch;
    Lock lock(&mutex_);
    writerTid_ = OsGetTId();
    for (;;) {
        while (running_.load(std::memory_order_relaxed) && (pending_.empty() || held_)) {
            writerWaiting_ = true;
            OsPthreadCondWait(&workCond_, &mutex_.mutex);
            writerWaiting_ = false;
        }
        if (!running_.load(std::memory_order_relaxed)) {
            break;
        }
        // Take every waiting line at once, so callers meet the writer on the instance mutex
        // once per batch rather than once per line. Each line is still written on its own.
        batch.swap(pending_);
        writerBusy_ = true;
        uint64_t newlyDropped = dropped_ - droppedReported_;
        droppedReported_ = dropped_;

        OsMutexUnLock(&mutex_);
        if (newlyDropped != 0) {
            std::fprintf(stderr, "warn: os log dropped %llu waiting lines\n",
                         static_cast<unsigned long long>(newlyDropped));
        }
        size_t done = 0;
        for (; done < batch.size(); ++done) {
            bool putBack = false;
            try {
                WriteLine(batch[done], &putBack);
            } catch (const std::bad_alloc &) {
                std::fprintf(stderr, "warn: RecordFile failed, free mute\n");
            }
            if (putBack) {
                break;
            }
        }
        OsMutexLock(&mutex_);

        if (done < batch.size()) {
            // Recording stopped with lines in hand: the next writer takes them first.
            try {
                pending_.insert(pending_.begin(), std::make_move_iterator(batch.begin() + done),
                                std::make_move_iterator(batch.end()));
            } catch (const std::bad_alloc &) {
            }
        }
        batch.clear();
        writerBusy_ = false;
    }
    writerTid_ = 0;
    writerAlive_ = false;
    OsPthreadCondBroadcast(&stateCond_);
}

bool OsLocalLogger::WriteLine(const std::string &line, bool *putBack)
{
    Lock lock(&fileMutex_);
    if (!running_.load(std::memory_order_relaxed)) {
        *putBack = true;
        return false;
    }
    if (path_.empty()) {
        std::fprintf(stderr, "error: dfxlog open %s empty\n", path_.c_str());
        return false;
    }
    bool written = fd_ >= 0 || OpenFile();
    if (written) {
        if (position_ + line.size() <= rotateLimit_.load(std::memory_order_relaxed)) {
            written = WriteAll(line.data(), line.size());
        } else {
            written = RotateAndWrite(line);
        }
    }
    if (!written) {
        std::fprintf(stderr, "warn: RecordFile failed, free mute\n");
    }
    return written;
}

bool OsLocalLogger::OpenFile()
{
    oslog::MakeDirs(oslog::DirName(path_));
    char resolved[kPathBuf];
    if (OsRelPath(path_.c_str(), resolved, sizeof resolved) != 0) {
        std::fprintf(stderr, "error: dfxlog realpath failed %s failed\n", path_.c_str());
        return false;
    }
    int fd = OsOpen(resolved, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "error: dfxlog open %s failed\n", resolved);
        return false;
    }
    off_t end = OsLSeek(fd, 0, SEEK_END);
    fd_ = fd;
    position_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    char begin[64];
    int n = std::snprintf(begin, sizeof begin, "%s===>>> OsLog begin:\n",
                          position_ > 0 ? "\n\n" : "");
    return WriteAll(begin, static_cast<size_t>(n));
}

bool OsLocalLogger::RotateAndWrite(const std::string &line)
{
    CloseFile();
    char resolved[kPathBuf];
    if (OsRelPath(path_.c_str(), resolved, sizeof resolved) != 0) {
        std::fprintf(stderr, "error: dfxlog realpath failed %s failed\n", path_.c_str());
        return false;
    }
    std::string dir = oslog::DirName(resolved);
    std::string name = oslog::BaseName(resolved);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        name.resize(dot);
    }
    char olderPath[kPathBuf];
    int n = std::snprintf(olderPath, sizeof olderPath, "%s/%s_%d.txt", dir.c_str(), name.c_str(), 1);
    if (n < 0 || static_cast<size_t>(n) >= sizeof olderPath) {
        std::fprintf(stderr, "error: make oldpath failed\n");
        return false;
    }
    char previousPath[kPathBuf];
    n = std::snprintf(previousPath, sizeof previousPath, "%s/%s_%d.txt", dir.c_str(), name.c_str(), 0);
    if (n < 0 || static_cast<size_t>(n) >= sizeof previousPath) {
        std::fprintf(stderr, "error: make newpath failed\n");
        return false;
    }
    // current -> _0 -> _1; the former _1 goes, so at most three files exist.
    OsRemove(olderPath);
    OsRename(previousPath, olderPath);
    OsRemove(previousPath);
    OsRename(resolved, previousPath);

    if (OsRelPath(path_.c_str(), resolved, sizeof resolved) != 0) {
        std::fprintf(stderr, "error: dfxlog realpath failed %s failed\n", path_.c_str());
        return false;
    }
    int fd = OsOpen(resolved, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "error: dfxlog open new file %s failed\n", resolved);
        return false;
    }
    fd_ = fd;
    position_ = 0;
    return WriteAll(line.data(), line.size());
}

bool OsLocalLogger::WriteAll(const char *data, size_t len)
{
    while (len > 0) {
        ssize_t n = OsWrite(fd_, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The position is unknown now: reopen on the next line and measure again.
            CloseFile();
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
        position_ += static_cast<uint64_t>(n);
    }
    return true;
}

void OsLocalLogger::CloseFile()
{
    if (fd_ >= 0) {
        OsClose(fd_);
        fd_ = -1;
    }
    position_ = 0;
}

// ---- Test seams ---------------------------------------------------------------------------

void OsLocalLogger::SetRotateLimitForTest(uint64_t bytes)
{
    rotateLimit_.store(bytes != 0 ? bytes : OS_LOG_FILE_MAX, std::memory_order_relaxed);
}

void OsLocalLogger::SetPendingLimitForTest(size_t lines)
{
    Lock lock(&mutex_);
    pendingLimit_ = lines != 0 ? lines : OS_LOG_PENDING_MAX;
}

void OsLocalLogger::HoldWriterForTest(bool hold)
{
    Lock lock(&mutex_);
    held_ = hold;
    OsPthreadCondBroadcast(&workCond_);
}

bool OsLocalLogger::WaitIdleForTest(uint32_t timeoutMs)
{
    uint32_t start = OsGetSysRunTime();
    for (;;) {
        {
            Lock lock(&mutex_);
            if ((pending_.empty() || !running_.load(std::memory_order_relaxed)) && !writerBusy_) {
                return pending_.empty();
            }
        }
        if (OsGetSysRunTime() - start >= timeoutMs) {
            return false;
        }
        OsSleepMs(1);
    }
}

uint64_t OsLocalLogger::DroppedLinesForTest()
{
    Lock lock(&mutex_);
    return dropped_;
}

int OsLocalLogger::WriterTidForTest()
{
    Lock lock(&mutex_);
    return writerTid_;
}

std::string OsLocalLogger::LogPathForTest()
{
    Lock lock(&fileMutex_);
    return path_;
}
