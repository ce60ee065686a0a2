// The end of a benchmark program whose services live until it ends: their threads still run, so
// the program ends without exit handlers, once its output is out and its files are gone.
#ifndef VYRA_BENCH_END_H
#define VYRA_BENCH_END_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vyra_test_temp_dir.h"

namespace vyra::bench {

[[noreturn]] inline void EndWithoutExitHandlers(const std::string &files, int result)
{
    std::fflush(stdout);
    std::fflush(stderr);
    vyra::test::RemoveTree(files);
    std::_Exit(result);
}

}  // namespace vyra::bench

#endif  // VYRA_BENCH_END_H
