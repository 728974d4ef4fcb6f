// Nothing in the live mode's frames allocates while no shader file changes:
// LiveMode::run, the frame loop of `vesk --live` (the keys' actions, the
// check of the shader files, the transport's position, the status line's
// text, GPU timer and drawing, the frame-time report), on the real driver in
// a window on a private X display, around a scripted stand-in for the
// demo's own window, soundtrack and renderer, whose allocations are counted
// in test_frame_allocations. The keys reach the live mode through the
// callback it gives GLFW. After the frames counted, a saved shader is
// rebuilt by the same run. The allocations are counted by
// allocation_count.h.

#include "allocation_count.h"
#include "frame_loop.h"
#include "frame_stats.h"
#include "gpu_resources.h"
#include "live_mode.h"
#include "live_shaders.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "timeline.h"
#include "virtual_display.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::testing::Allocations;
using vesk::testing::allocations_so_far;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

// The frames' script: which key is pressed in which frame (it acts before
// the next one), and the frames whose work is counted.
constexpr long kStatusLineKey = 0;  // F: the status line is drawn from frame 1 on
constexpr long kFirstCounted = 2;   // frames 0 and 1 set the driver up for the status line and the timer
constexpr long kPauseKey = 3;       // Space: frames 4 and 5 are paused
constexpr long kResumeKey = 5;      // Space
constexpr long kSeekKey = 7;        // Right: frame 8 is 5 s further on
constexpr long kLoopKey = 9;        // L: a loop over the scene, from frame 10 on
constexpr long kLoopOffKey = 10;    // L
constexpr long kNextSceneKey = 11;  // Page Down: frame 12 starts the next scene
constexpr long kHomeKey = 13;       // Home: frame 14 starts scene 1
constexpr long kEndCounted = 16;    // the count ends as frame 16 starts; then a shader is saved
constexpr long kFrameLimit = 200;   // the saved shader must be rebuilt well before

using Programs = std::array<unsigned int, vesk::kProgramCount>;

// The demo's part of each frame, scripted: it draws nothing itself, presses
// the keys of the script, paces the frames so that every one of them checks
// the shader files, counts the allocations of the counted frames, saves an
// edited shader after them and ends the run (Escape) once the edit is built.
class ScriptedDemo final : public vesk::FrameLoopHost {
public:
    ScriptedDemo(vesk::GpuResources& gpu, fs::path edited_pass) : gpu_(gpu), edited_pass_(std::move(edited_pass))
    {
        scenes_.reserve(kFrameLimit);
        times_.reserve(kFrameLimit);
        walls_.reserve(kFrameLimit);
        status_band_.resize(static_cast<size_t>(kWidth) * 8 * 4);
    }

    bool close_requested() override { return false; }
    bool escape_pressed() override { return rebuilt_at_ >= 0 || frames_ >= kFrameLimit; }
    std::int64_t position() override { return 0; }  // the live host takes the transport's
    void play_music() override {}
    void render(int scene, float time) override
    {
        const long frame = frames_;
        if (frame == kFirstCounted) {
            programs_before_ = programs();
            before_ = allocations_so_far();
        }
        if (frame == kEndCounted) {
            made_ = allocations_so_far() - before_;
            programs_after_ = programs();
            save_edit();
        }
        if (frame > kEndCounted && rebuilt_at_ < 0 && programs()[edited()] != programs_after_[edited()])
            rebuilt_at_ = frame;
        scenes_.push_back(scene);
        times_.push_back(time);
        walls_.push_back(std::chrono::steady_clock::now());
        switch (frame) {
        case kStatusLineKey: press(GLFW_KEY_F); break;
        case kPauseKey:
        case kResumeKey: press(GLFW_KEY_SPACE); break;
        case kSeekKey: press(GLFW_KEY_RIGHT); break;
        case kLoopKey:
        case kLoopOffKey: press(GLFW_KEY_L); break;
        case kNextSceneKey: press(GLFW_KEY_PAGE_DOWN); break;
        case kHomeKey: press(GLFW_KEY_HOME); break;
        default: break;
        }
    }
    void present() override
    {
        // The status line is drawn after render(); it is read back (nothing
        // swaps here) once the count has ended.
        if (frames_ == kEndCounted)
            glReadPixels(0, kHeight - 8, kWidth, 8, GL_RGBA, GL_UNSIGNED_BYTE, status_band_.data());
        glFinish();  // the GPU timer's query is ready by the next frame
        ++frames_;
        // A display of four frames a second: every frame's check of the
        // shader files is due.
        std::this_thread::sleep_for(vesk::LiveShaders::kInterval);
    }

    long frames() const { return frames_; }
    const Allocations& made() const { return made_; }
    const Programs& programs_before() const { return programs_before_; }
    const Programs& programs_after() const { return programs_after_; }
    long rebuilt_at() const { return rebuilt_at_; }
    int scene(long frame) const { return scenes_.at(static_cast<size_t>(frame)); }
    float time(long frame) const { return times_.at(static_cast<size_t>(frame)); }
    // The wall time from the start of `from`'s frame to the start of `to`'s.
    double seconds_between(long from, long to) const
    {
        return std::chrono::duration<double>(walls_.at(static_cast<size_t>(to)) -
                                             walls_.at(static_cast<size_t>(from)))
            .count();
    }
    // The top eight rows of the window, RGBA, from the bottom row up.
    const std::vector<unsigned char>& status_band() const { return status_band_; }

private:
    static int edited() { return static_cast<int>(vesk::ProgramName::scene7_rings); }

    Programs programs() const
    {
        Programs ids{};
        std::copy_n(gpu_.pass_resources().programs, ids.size(), ids.begin());
        return ids;
    }

    // Presses and releases `key` as GLFW reports it: through the callback the
    // live mode set on the window, the one a key from the X server reaches.
    void press(int key)
    {
        GLFWwindow* window = gpu_.window();
        const GLFWkeyfun on_key = glfwSetKeyCallback(window, nullptr);
        glfwSetKeyCallback(window, on_key);
        if (on_key == nullptr) {
            ADD_FAILURE() << "the live mode set no key callback";
            return;
        }
        on_key(window, key, 0, GLFW_PRESS, 0);
        on_key(window, key, 0, GLFW_RELEASE, 0);
    }

    // An edit saved to the scene-7 pass, its time a second later than the
    // last one so that a file system with coarse times sees it too.
    void save_edit()
    {
        const fs::file_time_type saved = fs::last_write_time(edited_pass_);
        if (std::FILE* file = std::fopen(edited_pass_.c_str(), "a")) {
            std::fputs("// an edit\n", file);
            std::fclose(file);
        }
        fs::last_write_time(edited_pass_, saved + std::chrono::seconds(1));
    }

    vesk::GpuResources& gpu_;
    fs::path edited_pass_;
    long frames_ = 0;
    Allocations before_, made_;
    Programs programs_before_{}, programs_after_{};
    long rebuilt_at_ = -1;
    std::vector<int> scenes_;
    std::vector<float> times_;
    std::vector<std::chrono::steady_clock::time_point> walls_;
    std::vector<unsigned char> status_band_;
};

class LiveFrameAllocations : public vesk::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!vesk::testing::kAllocationsCounted)
            GTEST_SKIP() << "allocations are counted only with glibc's allocator and without a sanitizer";
        TempFolderTest::SetUp();
    }
};

TEST_F(LiveFrameAllocations, TheCountersSeeAllocationsOfEveryKind)
{
    vesk::testing::expect_every_kind_counted();
}

TEST_F(LiveFrameAllocations, NothingIsAllocatedInTheFramesWhileNoShaderFileChanges)
{
    // The window on a display of the test's own.
    vesk::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    const fs::path shaders = folder_ / "shaders";
    fs::copy(VESK_SHADER_SOURCE_DIR, shaders, fs::copy_options::recursive);

    vesk::LiveMode live;
    ASSERT_TRUE(live.open(shaders.string(), error)) << error;
    vesk::GpuResources gpu;
    ASSERT_EQ(gpu.open_window(vesk::WindowKind::Windowed, kWidth, kHeight), vesk::WindowStatus::Ready);
    gpu.create_quad();
    testing::internal::CaptureStdout();
    live.build_programs(gpu);
    const std::string built = testing::internal::GetCapturedStdout();
    EXPECT_EQ(built, "live: shaders from " + shaders.generic_string() + "\n");

    // As the demo starts a live run without a soundtrack (Demo::start_timeline):
    // the transport keeps its own position, here from 150 s (scene 7) on.
    vesk::SoundtrackPlayer player;
    vesk::Timeline timeline;
    timeline.start(live.clock());
    vesk::FrameStats stats;
    stats.create(vesk::frame_capacity_for(0), std::chrono::steady_clock::now());
    ScriptedDemo demo(gpu, shaders / "scene7_rings.frag");
    testing::internal::CaptureStdout();
    const long frames = live.run(demo, timeline, player, gpu, 150.0, &stats);
    const std::string said = testing::internal::GetCapturedStdout();
    live.release();
    gpu.release_programs_and_quad();
    gpu.close_window();

    ASSERT_GT(frames, kEndCounted) << "the run ended before the frames counted";
    EXPECT_EQ(demo.made().news, 0);
    EXPECT_EQ(demo.made().own_mallocs, 0);
    EXPECT_EQ(demo.programs_after(), demo.programs_before()) << "a program was rebuilt while no file changed";
    EXPECT_EQ(stats.frames(), frames) << "the report saw every frame";

    // The counted frames did the work of the keys.
    EXPECT_EQ(demo.scene(kFirstCounted), 7);
    EXPECT_EQ(demo.time(kPauseKey + 2), demo.time(kPauseKey + 1)) << "paused, the scene clock stands still";
    EXPECT_GT(demo.time(kResumeKey + 2), demo.time(kResumeKey + 1)) << "resumed, it runs again";
    // Right moves the music 5 s on from where it stood, and the seek shows
    // the scene where the music is. The music started after the first
    // frame, the scene clock with it: the music stands behind the clock by
    // no more than the first frame took.
    const float seek = demo.time(kSeekKey + 1) - demo.time(kSeekKey);
    EXPECT_LE(seek, 5.0f + 0.003f) << "Right seeks 5 s on";
    EXPECT_GE(seek, 5.0f - demo.seconds_between(0, 1) - 0.003f) << "Right seeks 5 s on";
    EXPECT_EQ(demo.scene(kNextSceneKey + 1), demo.scene(kNextSceneKey) + 1) << "Page Down starts the next scene";
    EXPECT_NEAR(demo.time(kNextSceneKey + 1), 0.0f, 0.002f);
    EXPECT_EQ(demo.scene(kHomeKey + 1), 1) << "Home starts the production again";
    EXPECT_NEAR(demo.time(kHomeKey + 1), 0.0f, 0.002f);
    // The status line was drawn on a black band: F's text in the font's ink.
    long ink = 0, black = 0;
    const std::vector<unsigned char>& band = demo.status_band();
    for (size_t i = 0; i < band.size(); i += 4) {
        ink += band[i] > 128 && band[i + 1] == band[i] && band[i + 2] == band[i];
        black += band[i] == 0 && band[i + 1] == 0 && band[i + 2] == 0;
    }
    EXPECT_GT(ink, 100) << "no status line at the top of the window";
    EXPECT_GT(black, ink) << "no band behind the status line";

    // The check is not idle: the saved edit is seen and rebuilt by the run.
    ASSERT_GE(demo.rebuilt_at(), 0) << "the saved shader was not rebuilt in " << frames << " frames\n" << said;
    EXPECT_LE(demo.rebuilt_at(), kEndCounted + 2) << "the edit was seen late: every frame checks the files";
    EXPECT_EQ(said.rfind("live: scene7_rings rebuilt (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "only the edited program is rebuilt:\n" << said;
}

}  // namespace
