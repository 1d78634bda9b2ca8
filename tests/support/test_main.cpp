#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

// One main for every test program: unit tests get the offscreen platform so they never
// need a display; X11 tests use the display that the test script provides.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#ifndef VELLUMO_X11_TEST
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "X11 tests need DISPLAY (run them through scripts/test.sh)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
