// The mirror windows' test program runs offscreen.
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()
