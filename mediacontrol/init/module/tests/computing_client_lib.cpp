// A computing client for the initialiser tests, built under the client's library name in a
// directory of its own: its queue initialisation succeeds only for the queue "MC_TEST".
#include <cstring>

extern "C" __attribute__((visibility("default"))) int VyraComputingQueueInit(const char *queueServerName)
{
    return queueServerName != nullptr && std::strcmp(queueServerName, "MC_TEST") == 0 ? 0 : 1;
}
