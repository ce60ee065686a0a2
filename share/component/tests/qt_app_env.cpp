// One QApplication for the whole test program, made before the first test and kept until exit.
#include <gtest/gtest.h>

#include <QApplication>

// The font library keeps caches for the life of the process; they are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

class QtAppEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "vyra_qt_test";
        static char *argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QApplication(argc, argv); // lives until the process ends
        }
    }
};

[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new QtAppEnv);

} // namespace
