#include "media_resource_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_platform.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

namespace {
const char *const kFile = "MediaResourceManager";
const char *const kKeepAliveFile = "KeepAliveManager";
const char *const kHeartbeatThreadName = "MediaControlHbTask";
constexpr uint32_t kHeartbeatMs = 1000;
constexpr size_t kPrintLineLen = 256;

void RunOnServerTask(void (*work)(uint32_t), uint32_t streamId)
{
    SyncCallback callback;
    callback.SetCallback(work, streamId);
    callback.Run();
}

void StopStream(uint32_t streamId)
{
    MediaStreamStop(streamId);
}

void FreeStream(uint32_t streamId)
{
    (void)MediaFreeStream(streamId);
}
} // namespace

MediaResourceManager &MediaResourceManager::GetInstance()
{
    static MediaResourceManager instance;
    return instance;
}

void MediaResourceManager::RegProcess(const std::string &name, uint32_t pid)
{
    std::vector<uint32_t> orphaned;
    uint32_t oldPid = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // One entry per client process: a client may connect as often as it likes, and each
        // connection must not cost the server memory that only its exit gives back.
        auto it = std::find_if(processes_.begin(), processes_.end(),
                               [&name](const Entry &entry) { return entry.name == name; });
        if (it == processes_.end()) {
            processes_.push_back(Entry{pid, name, {}});
            return;
        }
        if (it->pid == pid) {
            return;
        }
        // The name came back with another pid: the earlier process is gone, its streams too.
        oldPid = it->pid;
        orphaned = std::move(it->streams);
        it->streams.clear();
        it->pid = pid;
    }
    ReleaseAll(orphaned, &oldPid);
    MEDIA_SRV_LOG(INFO, "RegProcess", kFile, "process:%s pid change:%u->%u!", name.c_str(), oldPid, pid);
}

void MediaResourceManager::ReleaseStream(uint32_t streamId)
{
    MEDIA_SRV_LOG(ERROR, "ReleaseStream", kFile, "Release streamId:%#x!", streamId);
    RunOnServerTask(StopStream, streamId);
    RunOnServerTask(FreeStream, streamId);
}

void MediaResourceManager::ReleaseAll(const std::vector<uint32_t> &streams, const uint32_t *crashedPid)
{
    for (uint32_t streamId : streams) {
        ReleaseStream(streamId);
        if (crashedPid != nullptr) {
            MEDIA_SRV_LOG(INFO, "DeregProcess", kFile, "pid:%u crash, free stream:%#x!", *crashedPid, streamId);
        }
    }
}

void MediaResourceManager::DeregProcess(const std::string &name)
{
    std::vector<uint32_t> streams;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        auto it = processes_.begin();
        while (it != processes_.end() && it->name != name) {
            ++it;
        }
        if (it == processes_.end()) {
            MEDIA_SRV_LOG(ERROR, "DeregProcess", kFile, "process:%s is not init!", name.c_str());
            return;
        }
        streams = std::move(it->streams);
        processes_.erase(it);
    }
    // The server task never waits for the registry while a releasing thread waits for it.
    ReleaseAll(streams, nullptr);
    MEDIA_SRV_LOG(INFO, "DeregProcess", kFile, "process:%s clean up resource!", name.c_str());
}

void MediaResourceManager::DeregProcess(uint32_t pid)
{
    std::vector<uint32_t> streams;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        auto it = processes_.begin();
        while (it != processes_.end() && it->pid != pid) {
            ++it;
        }
        if (it == processes_.end()) {
            MEDIA_SRV_LOG(ERROR, "DeregProcess", kFile, "pid:%u is not exists!", pid);
            return;
        }
        streams = std::move(it->streams);
        processes_.erase(it);
    }
    ReleaseAll(streams, &pid);
    MEDIA_SRV_LOG(INFO, "DeregProcess", kFile, "pid:%u clean up resource!", pid);
}

void MediaResourceManager::RegisterStream(uint32_t pid, uint32_t streamId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (Entry &entry : processes_) {
        if (entry.pid == pid) {
            entry.streams.push_back(streamId);
            return;
        }
    }
    MEDIA_SRV_LOG(ERROR, "RegisterStream", kFile, "%d is not init!", static_cast<int>(pid));
}

void MediaResourceManager::UnregisterStream(uint32_t pid, uint32_t streamId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (Entry &entry : processes_) {
        if (entry.pid == pid) {
            entry.streams.erase(std::remove(entry.streams.begin(), entry.streams.end(), streamId), entry.streams.end());
        }
    }
}

std::vector<std::pair<std::string, uint32_t>> MediaResourceManager::Processes() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const Entry &entry : processes_) {
        out.emplace_back(entry.name, entry.pid);
    }
    return out;
}

std::vector<MediaResourceManager::Entry> MediaResourceManager::Entries() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return processes_;
}

void MediaResourceManager::ClearForTest()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    processes_.clear();
}

KeepAliveManager &KeepAliveManager::GetInstance()
{
    static KeepAliveManager instance;
    return instance;
}

void KeepAliveManager::RegisterProcess(const Process &process)
{
    {
        // The keep-alive lock comes before the registry lock; no path takes them the other way.
        std::lock_guard<std::mutex> guard(lock_);
        auto known = names_.find(process.name);
        if (known != names_.end() && known->second != process.pid) {
            uint32_t old = known->second;
            MediaResourceManager::GetInstance().DeregProcess(old);
            MEDIA_SRV_LOG(INFO, "RegisterProcess", kKeepAliveFile, "Process[%s] pid change:%u->%u, release resource!",
                          process.name.c_str(), old, process.pid);
            names_.erase(known);
        }
        names_[process.name] = process.pid;
        table_[process.pid] = State{kCountdown, 0};
    }
    auto *block = static_cast<uint32_t *>(OsMemMallocSetCharMon(sizeof(uint32_t), OS_MEM_TYPE_DYN, 0u, 0u,
                                                                static_cast<uint32_t>(__LINE__), __FILE__));
    if (block == nullptr) {
        MEDIA_SRV_LOG(ERROR, "RegisterProcess", kKeepAliveFile, "malloc failed!");
        return;
    }
    *block = process.pid;
    // Only the master processor with a UVC output watches its client processes.
    Media *uvc = IMedia::GetMedia(static_cast<int>(kDeviceUvcOut));
    auto *uvcOut = uvc != nullptr ? static_cast<UvcOutInterface *>(uvc->Interfaces()) : nullptr;
    if (uvcOut != nullptr && uvcOut->IsMasterChip()) {
        pthread_t thread;
        int ret = OsPthreadCreate(&thread, nullptr, ThreadHeartbeat, block);
        if (ret == 0) {
            MEDIA_SRV_LOG(INFO, "RegisterProcess", kKeepAliveFile, "create pid[%u] ThreadHeartbeat succeed", process.pid);
            return;
        }
        MEDIA_SRV_LOG(ERROR, "RegisterProcess", kKeepAliveFile, "[OsPthreadCreate]reg Os monitor failed:%#x!",
                      static_cast<unsigned>(ret));
    }
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
}

void KeepAliveManager::DeregisterProcess(const Process &process)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        table_.erase(process.pid);
        names_.erase(process.name);
    }
    MEDIA_SRV_LOG(INFO, "DeregisterProcess", kKeepAliveFile, "Process[%s:%u] dereg keepalive succeed!",
                  process.name.c_str(), process.pid);
}

void KeepAliveManager::KeepAlive(const Process &process)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = table_.find(process.pid);
        if (it != table_.end()) {
            it->second.countdown = kCountdown;
            it->second.heartCnt += 1;
            return;
        }
    }
    // The pid is the sender's word: a heartbeat never makes an entry, or any sender could
    // grow the table without bound.
    MEDIA_SRV_LOG(ERROR, "KeepAlive", kKeepAliveFile, "pid:%u is not registered, heartbeat dropped!", process.pid);
}

void *KeepAliveManager::ThreadHeartbeat(void *block)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    if (block == nullptr) {
        MEDIA_SRV_LOG(ERROR, "ThreadHeartbeat", kKeepAliveFile, "heart beat thread arg is null!");
        return nullptr;
    }
    uint32_t pid = *static_cast<uint32_t *>(block);
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    (void)OsPthreadSetName(kHeartbeatThreadName);
    KeepAliveManager &self = GetInstance();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(self.lock_);
            auto it = self.table_.find(pid);
            if (it == self.table_.end() || it->second.countdown == 0) {
                break;
            }
            it->second.countdown -= 1;
        }
        MediaSrvSleepMs(kHeartbeatMs);
    }
    MediaResourceManager::GetInstance().DeregProcess(pid);
    MEDIA_SRV_LOG(INFO, "ThreadHeartbeat", kKeepAliveFile, "Process[%u] crash, clean resource succeed!", pid);
    return nullptr;
}

std::string KeepAliveManager::PrintHeartbeat()
{
    std::string text = " processId   |       processName  |  countdown  | heartCnt \n";
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &named : names_) {
        auto found = table_.find(named.second);
        const State state = found != table_.end() ? found->second : State{0, 0};
        char line[kPrintLineLen];
        int n = std::snprintf(line, sizeof(line), "%8u %25s %8u %8u\n", named.second, named.first.c_str(),
                              state.countdown, state.heartCnt);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
            break;
        }
        text += line;
    }
    return text;
}

bool KeepAliveManager::StateOf(uint32_t pid, State &state)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = table_.find(pid);
    state = it != table_.end() ? it->second : State{0, 0};
    return it != table_.end();
}

void KeepAliveManager::ClearForTest()
{
    std::lock_guard<std::mutex> guard(lock_);
    names_.clear();
    table_.clear();
}

std::string ResourceImpl::PrintHeartbeat()
{
    return KeepAliveManager::GetInstance().PrintHeartbeat();
}
