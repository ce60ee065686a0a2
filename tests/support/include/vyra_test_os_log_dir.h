// Keeps the OS layer's local log of a test program in a temporary directory of its own, removed
// when the program ends. For programs that link the OS log library.
#ifndef VYRA_TEST_OS_LOG_DIR_H
#define VYRA_TEST_OS_LOG_DIR_H

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vyra_os_log.h"
#include "vyra_test_temp_dir.h"

namespace vyra::test {

class OsLogDirEnvironment : public ::testing::Environment {
public:
    // prefix names the directory; atEnd runs before it is removed.
    explicit OsLogDirEnvironment(std::string prefix, std::function<void()> atEnd = {})
        : prefix_(std::move(prefix)), atEnd_(std::move(atEnd))
    {
    }
    void SetUp() override
    {
        dir_ = MakeTempDir(prefix_);
        if (!dir_.empty()) {
            OsSetLogPath(dir_.c_str(), static_cast<uint32_t>(dir_.size()));
        }
    }
    void TearDown() override
    {
        if (atEnd_) {
            atEnd_();
        }
        // The program is ending: a line logged after this (another environment's tear-down, a
        // static object ending) would make the folder again.
        OsLogRecordSwitch(0);
        RemoveTree(dir_);
    }
    const std::string &Dir() const { return dir_; }

private:
    std::string prefix_;
    std::function<void()> atEnd_;
    std::string dir_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_OS_LOG_DIR_H
