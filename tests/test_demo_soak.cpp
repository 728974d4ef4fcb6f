// The demo binary run for a few hundred frames on a private X display: with a
// soundtrack that ends the run by itself a little after the switch to scene 2,
// and without one until the window is closed. Both runs end with status 0 and
// print nothing. In the sanitizer build (VESK_SANITIZE) these runs put the
// frame loop, the soundtrack player, a scene switch and the shutdown under
// AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer: any report
// ends the process with a non-zero status.
//
// Minutes long: CTest label "long".

#include "child_process.h"
#include "temp_folder.h"
#include "virtual_display.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Scene 1 draws its three passes at one and a half to two frames a second on
// a software rasterizer with two cores (a traced run: 81 frames of scene 1 and
// 2 of scene 2 with this soundtrack, the cores shared with other work): the
// two runs together come to a few hundred frames.
constexpr double kSoundtrackSeconds = 64;
constexpr auto kSilentRun = 90s;
// Start-up compiles every program on the software rasterizer.
constexpr auto kStartTimeout = 240s;

class DemoSoakTest : public vesk::testing::TempFolderTest {
protected:
    static void SetUpTestSuite()
    {
        display_ = new vesk::VirtualDisplay;
        std::string error;
        ASSERT_TRUE(display_->start(error)) << error;
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
    }
    static void TearDownTestSuite()
    {
        if (x_)
            XCloseDisplay(x_);
        delete display_;
    }

    // The demo's window once it is on screen, or 0 if the run ended before.
    Window wait_for_window(vesk::testing::ChildProcess& run)
    {
        const auto deadline = Clock::now() + kStartTimeout;
        while (Clock::now() < deadline && run.running()) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes{};
                if (XFetchName(x_, children[i], &name) && name) {
                    if (std::string(name) == "Vesk Design" && XGetWindowAttributes(x_, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children)
                XFree(children);
            if (found)
                return found;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    void request_close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, window, False, NoEventMask, &event);
        XFlush(x_);
    }

    static vesk::VirtualDisplay* display_;
    static Display* x_;
};

vesk::VirtualDisplay* DemoSoakTest::display_ = nullptr;
Display* DemoSoakTest::x_ = nullptr;

TEST_F(DemoSoakTest, WithASoundtrackPlaysIntoTheSecondSceneAndEndsByItself)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), kSoundtrackSeconds);
    const auto started = Clock::now();
    vesk::testing::ChildProcess run(folder_, {VESK_BINARY});
    const std::optional<int> status = run.wait(kStartTimeout + std::chrono::seconds(int(kSoundtrackSeconds)) + 60s);
    ASSERT_TRUE(status) << "still running long after the soundtrack's end";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "") << "a normal run prints nothing";
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), kSoundtrackSeconds)
        << "the run ended before its soundtrack";
}

TEST_F(DemoSoakTest, WithoutASoundtrackRunsUntilTheWindowIsClosed)
{
    vesk::testing::ChildProcess run(folder_, {VESK_BINARY});
    const Window window = wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    std::this_thread::sleep_for(kSilentRun);
    ASSERT_TRUE(run.running()) << "without a soundtrack the demo runs until told to stop\n" << run.err();
    request_close(window);
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "closing the window did not end the run";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "");
}

}  // namespace
