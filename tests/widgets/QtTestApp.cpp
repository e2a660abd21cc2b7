// One application object for the whole test program, made before the first test runs: the
// program's own, so that errors thrown by handlers end in its error box as they do in the program.

#include "widgets/ErrorHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_widgets";
        static char* argv[] = { name, nullptr };
        app_ = std::make_unique<jukebox::GuardedApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<jukebox::GuardedApplication> app_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
