// What the tests of the port-side objects of the initialiser share: the media-control log and
// trace lines, and the configuration service with the source-port keys.
#ifndef MEDIA_INIT_TEST_PORT_ENV_H
#define MEDIA_INIT_TEST_PORT_ENV_H

#include <string>

#include "vyra_test_line_log.h"

namespace port_test {

// Lines as "<level>|<function>|<text>".
vyra::test::LineLog &Log();
// Starts the configuration service once, sets both source-port keys to 255 and routes the log
// and trace lines to Log(), cleared.
void Prepare();
// Writes both source-port keys through the configuration service.
void ConfigureSourcePorts(int main, int aux);

} // namespace port_test

#endif
