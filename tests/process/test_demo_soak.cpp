// The demo binary run for a few hundred frames on a private X display: with a
// soundtrack that ends the run by itself a little after the switch to scene 2,
// and without one until the window is closed. Both runs end with status 0 and
// print nothing. In the sanitizer build (VESK_SANITIZE) these runs put the
// frame loop, the soundtrack player, a scene switch and the shutdown under
// AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer: any report
// ends the process with a non-zero status.
//
// Minutes long: CTest label "long".

#include "demo_screen.h"
#include "display_suite_test.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Scene 1 draws its three passes at one and a half to two frames a second on
// a software rasterizer with two cores (a traced run: 81 frames of scene 1 and
// 2 of scene 2 with this soundtrack, the cores shared with other work): the
// two runs together come to a few hundred frames.
constexpr double kSoundtrackSeconds = 64;
constexpr auto kSilentRun = 90s;
constexpr auto kStartTimeout = vesk::testing::kDemoStartTimeout;

using DemoSoakTest = vesk::testing::DisplaySuiteTest;

TEST_F(DemoSoakTest, WithASoundtrackPlaysIntoTheSecondSceneAndEndsByItself)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), kSoundtrackSeconds);
    const auto started = Clock::now();
    vesk::testing::DemoProcess run(folder_, {}, display_name());
    const std::optional<int> status = run.wait(kStartTimeout + std::chrono::seconds(int(kSoundtrackSeconds)) + 60s);
    ASSERT_TRUE(status) << "still running long after the soundtrack's end";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "") << "a normal run prints nothing";
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), kSoundtrackSeconds)
        << "the run ended before its soundtrack";
}

TEST_F(DemoSoakTest, WithoutASoundtrackRunsUntilTheWindowIsClosed)
{
    vesk::testing::DemoProcess run(folder_, {}, display_name());
    const Window window = x_->wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    const auto [width, height] = x_->size(window);
    ASSERT_TRUE(x_->wait_for_first_frame(run, window, {0, 0, width, height})) << run.err();
    // The hold starts in the frame loop: kSilentRun of frames.
    std::this_thread::sleep_for(kSilentRun);
    ASSERT_TRUE(run.running()) << "without a soundtrack the demo runs until told to stop\n" << run.err();
    x_->request_close(window);
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "closing the window did not end the run";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "");
}

}  // namespace
