#include "vlink_library.h"

#include <malloc.h>

#include <atomic>

#include "vyra_video_vlink_node.h"

#if defined(__SANITIZE_ADDRESS__)
// The address checker's allocator keeps freed blocks aside and its pages mapped: its own call
// hands them back.
extern "C" void __sanitizer_purge_allocator(void);
#endif

namespace {

// One object, so the order of its members is the order of teardown: the registry (declared last)
// goes first, then the pool.
struct VlinkLibrary {
    ThreadPool pool{kVlinkPoolWorkers};
    InstanceManager<VideoVlinkNode> registry;
    ~VlinkLibrary() { registry.Clear(); }
};

VlinkLibrary &Library()
{
    static VlinkLibrary library;
    return library;
}

thread_local const VideoVlinkNode *t_runningTaskOf = nullptr;
std::atomic<uint32_t> g_memoryReleases{0};

// Start the pool when the library is loaded, not on the first frame.
const bool g_libraryStarted = (Library(), true);

} // namespace

ThreadPool &VlinkLibraryPool()
{
    return Library().pool;
}

InstanceManager<VideoVlinkNode> &VlinkLibraryRegistry()
{
    return Library().registry;
}

VlinkLibraryTaskScope::VlinkLibraryTaskScope(const VideoVlinkNode *node) : m_previous(t_runningTaskOf)
{
    t_runningTaskOf = node;
}

VlinkLibraryTaskScope::~VlinkLibraryTaskScope()
{
    t_runningTaskOf = m_previous;
}

bool VlinkLibraryRunningTaskOf(const VideoVlinkNode *node)
{
    return t_runningTaskOf == node;
}

uint32_t VlinkReleaseFreedMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    // After the first large block is freed the allocator stops mapping such blocks on their own,
    // so frames end in its arenas, which it does not shrink by itself.
    (void)malloc_trim(0);
#endif
    return g_memoryReleases.fetch_add(1) + 1;
}
