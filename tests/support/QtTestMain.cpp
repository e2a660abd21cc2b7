// The main of every Qt test program: the tests run inside the program's own application object, so
// errors thrown by handlers reach the same error handler, and its box, that they reach in the program.

#include "services/ErrorHandler.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    jukebox::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
