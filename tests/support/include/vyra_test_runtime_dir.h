// A private runtime folder for a program without the test environment (a fuzz target) that starts
// the toolkit, which otherwise makes "runtime-<user>" in the temporary folder and leaves it there.
#ifndef VYRA_TEST_RUNTIME_DIR_H
#define VYRA_TEST_RUNTIME_DIR_H

#include <errno.h>

#include <cstdlib>
#include <string>

#include "vyra_test_temp_dir.h"

namespace vyra::test {

// Points XDG_RUNTIME_DIR at a private folder (mode 0700) of this program, removed at its exit.
inline void UseProgramRuntimeDir()
{
    const std::string dir = MakeProgramTempDir(std::string(program_invocation_short_name) + "_runtime");
    if (!dir.empty()) {
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
}

}  // namespace vyra::test

#endif  // VYRA_TEST_RUNTIME_DIR_H
