#include "vlink_library.h"

#include "vyra_video_vlink_node.h"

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
