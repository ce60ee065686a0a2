// The server's registry of client processes and the streams each of them created, and the
// keep-alive watch of client processes on platforms where they run apart from the server.
#ifndef MEDIA_RESOURCE_MANAGER_H
#define MEDIA_RESOURCE_MANAGER_H

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyra_os_msg.h"

class MediaResourceManager {
public:
    struct Entry {
        uint32_t pid;
        std::string name;
        std::vector<uint32_t> streams;
    };

    static MediaResourceManager &GetInstance();
    // Records a client process, one entry per name. A repeated registration under the same
    // pid changes nothing; under another pid the earlier process's streams are released.
    void RegProcess(const std::string &name, uint32_t pid);
    // Takes the first entry of the name (or pid) off the registry and stops and frees every
    // stream it held, on the server task.
    void DeregProcess(const std::string &name);
    void DeregProcess(uint32_t pid);
    void RegisterStream(uint32_t pid, uint32_t streamId);
    void UnregisterStream(uint32_t pid, uint32_t streamId);
    // Stops and frees one stream on the server task (at once when called there).
    void ReleaseStream(uint32_t streamId);

    std::vector<std::pair<std::string, uint32_t>> Processes() const;
    std::vector<Entry> Entries() const;
    void ClearForTest();

private:
    // Runs the releases of a taken stream list; the registry lock is not held.
    void ReleaseAll(const std::vector<uint32_t> &streams, const uint32_t *crashedPid);

    mutable std::recursive_mutex lock_;
    std::vector<Entry> processes_;
};

// The keep-alive watch: per registered process a countdown that each heartbeat resets; a
// watching thread cleans up after a process whose countdown ran out.
class KeepAliveManager {
public:
    struct Process {
        uint32_t pid;
        std::string name;
    };
    struct State {
        uint32_t countdown;
        uint32_t heartCnt;
    };
    static constexpr uint32_t kCountdown = 86400;

    static KeepAliveManager &GetInstance();
    void RegisterProcess(const Process &process);
    void DeregisterProcess(const Process &process);
    void KeepAlive(const Process &process);
    // The watching thread's body; block: a monitored 4-byte block holding the pid (freed here).
    static void *ThreadHeartbeat(void *block);
    std::string PrintHeartbeat();

    // For tests: the entry of a pid ({0, 0} and false when there is none).
    bool StateOf(uint32_t pid, State &state);
    void ClearForTest();

private:
    std::mutex lock_;
    std::unordered_map<std::string, uint32_t> names_;
    std::unordered_map<uint32_t, State> table_;
};

// The heartbeat message of a client process (task "MediaCtlHeart").
int MediaSrvKeepAliveHandler(TagMsgBlock *msg);

#endif
