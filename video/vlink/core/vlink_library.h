// What lives as long as the library: the node pool (10 workers) and the node registry. At unload
// the registry goes first, so nodes destroyed then can still wait for their pool tasks, and the
// pool after it.
#ifndef VLINK_LIBRARY_H
#define VLINK_LIBRARY_H

#include <cstdint>

#include "instance_manager.h"
#include "thread_pool.h"

class VideoVlinkNode;

constexpr uint32_t kVlinkPoolWorkers = 10;

ThreadPool &VlinkLibraryPool();
InstanceManager<VideoVlinkNode> &VlinkLibraryRegistry();

// Marks the calling thread as running a pool task of node while it lives.
class VlinkLibraryTaskScope {
public:
    explicit VlinkLibraryTaskScope(const VideoVlinkNode *node);
    ~VlinkLibraryTaskScope();

private:
    const VideoVlinkNode *m_previous;
};
// True when the calling thread is running a pool task of node.
bool VlinkLibraryRunningTaskOf(const VideoVlinkNode *node);

// Gives the memory the process has freed back to the system, once a capture's frames or a
// node's picture pool are gone (megabytes each, which the allocator would otherwise keep resident
// for the process's life). Returns the calls made so far.
uint32_t VlinkReleaseFreedMemory();

#endif
