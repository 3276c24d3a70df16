// Runs the shell's tests inside the application object (with its catch point), offscreen.
#include "shell/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lup::shell::Application app(argc, argv);
    lup::shell::Application::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
