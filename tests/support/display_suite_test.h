#pragma once
// A fixture for tests that run the demo binary: a fresh folder per test
// (TempFolderTest) and one private X display for the whole suite, named in
// DISPLAY, with an X client on it to find, watch and drive the demo's window.

#include "demo_screen.h"
#include "temp_folder.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vesk::testing {

class DisplaySuiteTest : public TempFolderTest {
public:
    // The suite's display, as DISPLAY names it.
    static std::string display_name()
    {
        const char* name = std::getenv("DISPLAY");
        return name != nullptr ? name : "";
    }

protected:
    static void SetUpTestSuite()
    {
        display_ = new VirtualDisplay;
        std::string error;
        ASSERT_TRUE(display_->start(error)) << error;
        x_ = new XClient(display_name());
        ASSERT_NE(x_->display(), nullptr);
    }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
        delete display_;
        display_ = nullptr;
    }

    static inline XClient* x_ = nullptr;

private:
    static inline VirtualDisplay* display_ = nullptr;
};

}  // namespace vesk::testing
