// The real configuration service on the real bus, started once for the test program, holding the
// share configuration keys the client reads and writes.
#ifndef VYRA_SHARE_COMPONENT_TEST_CONFIG_SERVICE_ENV_H
#define VYRA_SHARE_COMPONENT_TEST_CONFIG_SERVICE_ENV_H

namespace vyra {
namespace test {

void StartConfigService();

} // namespace test
} // namespace vyra

#endif
