// Paths of the build that a test program needs (its photographs' folder, a library it opens, a
// program it starts, the shipped configuration) are compiled in relative to the folder of the
// program itself and made absolute when the program runs. A path that names the checkout would
// make every object of a test program differ between two checkouts, so a second checkout could
// never reuse the compiler cache of the first.
#ifndef VYRA_TEST_PATHS_H
#define VYRA_TEST_PATHS_H

#ifdef __cplusplus
extern "C" {
#endif

// The absolute, lexically normalised path of <relative> taken from the folder of the running
// program. The text stays valid until the program ends (the same path gives the same pointer).
const char *vyra_test_path(const char *relative);

#ifdef __cplusplus
}
#endif

#endif
