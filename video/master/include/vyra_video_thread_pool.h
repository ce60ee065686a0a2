/*
 * The codec thread pool of the video service: workers "VCODEC_TP_<n>" that grow on demand up
 * to maxPoolSize, of which those above corePoolSize end after an idle keep-alive time. A job
 * is a function with one pointer argument, optionally with a thread name, a scheduling
 * priority and a CPU set that apply only while it runs. Codec plug-ins receive the pool's
 * address and call its operations.
 */
#ifndef VYRA_VIDEO_THREAD_POOL_H
#define VYRA_VIDEO_THREAD_POOL_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_thread.h"

#define JBXV_THREAD_NAME_LEN 64
#define JBXV_THREAD_CPU_NUM 10
#define JBXV_THREAD_CPU_COUNT_MAX 9u
#define JBXV_THREAD_CPU_MAX 30

/* Thread parameters of a job (the layout is shared with the code that submits jobs). */
typedef struct TagThreadParam {
    int32_t nameFlag; /* 1: the worker takes the name below while the job runs */
    char name[JBXV_THREAD_NAME_LEN];
    int32_t priority; /* above 0: the job runs with this scheduling priority */
    uint32_t cpuNum;  /* 1..9: the job runs on the first cpuNum CPUs below */
    int32_t cpus[JBXV_THREAD_CPU_NUM];
} TagThreadParam;

#ifdef __cplusplus
static_assert(sizeof(TagThreadParam) == 116, "TagThreadParam size");
static_assert(__builtin_offsetof(TagThreadParam, priority) == 68, "priority offset");
static_assert(__builtin_offsetof(TagThreadParam, cpuNum) == 72, "cpuNum offset");
static_assert(__builtin_offsetof(TagThreadParam, cpus) == 76, "cpus offset");

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>

struct JbxvThreadPoolTask {
    std::condition_variable doneCond;
    void *(*fn)(void *);
    void *arg;
    uint32_t done;
    uint64_t taskId;
    TagThreadParam param;
};

struct ThreadInfo {
    pthread_t threadId;
    std::string name;
};

class VYRA_VIDEO_MASTER_API JbxvThreadPool {
public:
    JbxvThreadPool(unsigned int corePoolSize = 12, unsigned int maxPoolSize = 40, unsigned int keepAliveTime = 10000);
    ~JbxvThreadPool();
    JbxvThreadPool(const JbxvThreadPool &) = delete;
    JbxvThreadPool &operator=(const JbxvThreadPool &) = delete;

    int initCoreWorker();
    int addWorker(unsigned int count);
    JbxvThreadPoolTask *executeTask(void *(*fn)(void *), void *arg, const TagThreadParam *param);
    JbxvThreadPoolTask *executeTask(void *(*fn)(void *), void *arg);
    void waitForTask(const JbxvThreadPoolTask **handle);
    void setKeepAliveTime(unsigned int ms);
    void shutdown();
    static void *doTaskWork(void *pool);
    void work();
    static int SetThreadAttr(TagOsThreadAttr &attr, int priority, int policy);
    static void changeThreadParam(const TagThreadParam *param, TagOsThreadAttr &attr);
    static void restoreThreadParam(const TagThreadParam *param, const char *threadName,
                                   OsSchedParam *originSchedParam, long long *originCpuset, TagOsThreadAttr &attr);

    // What a test or a report reads; each takes the pool lock.
    unsigned int WorkerCount();
    unsigned int PendingCount();
    unsigned int TaskCount();

private:
    unsigned int corePoolSize_;
    unsigned int maxPoolSize_;
    unsigned int keepAliveTime_;
    int32_t workingCount_ = 0;
    std::list<JbxvThreadPoolTask *> pending_;
    std::map<uint64_t, JbxvThreadPoolTask *> tasks_;
    std::map<pthread_t, ThreadInfo *> workers_;
    bool shutdown_ = false;
    std::mutex lock_;
    std::condition_variable wakeUp_;
    uint64_t nextTaskId_ = 0;
    uint64_t nextWorkerNo_ = 0;
};
#endif

#endif
