// GoogleTest under a Qt widgets application on whatever platform the
// environment names (a real X server when run through xvfb-run), with the
// application's icon as the program sets it.
#include "app/ActionIcons.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setWindowIcon(tessaline::ApplicationIcon());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
