#include <QCoreApplication>
#include <gtest/gtest.h>

// Test binaries get an application object so that settings, timers and
// event loops behave as they do in the client.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
