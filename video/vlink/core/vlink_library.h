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

#endif
