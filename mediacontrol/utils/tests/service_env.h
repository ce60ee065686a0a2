// The configuration service of the test program: its task main on a thread of the process on
// the real bus, with a configuration file of the test's own in a temporary directory; and a
// stand-in media-control server task, a thread installed as the sync function that runs the
// handed-over call objects while the caller waits.
#ifndef MEDIA_UTILS_TEST_SERVICE_ENV_H
#define MEDIA_UTILS_TEST_SERVICE_ENV_H

#include <string>
#include <thread>

namespace svc {

// Starts everything once (the first call) and installs the server thread as sync function.
// extraDefaults: further "<cfg>" lines of the service's default file (read by the first call).
void Start(const std::string &extraDefaults = std::string());
// The server thread's id.
std::thread::id ServerThread();
// Holds the server thread before it runs the next call object (true) or lets it go.
void HoldServer(bool hold);
// Writes a value through the configuration client's own item call, as a module of another
// process (the bus's) would: the media-control module is notified.
unsigned Set(const std::string &key, const std::string &value);

} // namespace svc

#endif
