// Nothing on the frame path allocates once a scene has drawn its first frame:
// FrameCapture::render_screen (the export's and the benchmark's render call,
// through the demo's pass chains) on the real driver, and the demo's frame
// loop with the timeline.
//
// This program replaces the global operator new and the C library's malloc,
// calloc and realloc with versions that count the calls made on the calling
// thread and forward to glibc's allocator. Calls of operator new are counted
// wherever they come from (the project's code and the C++ library on its
// behalf); calls of the malloc family are counted separately for the calls
// made from this program's own code (the project is linked in statically)
// and for all of them, which includes the OpenGL driver's own.

#include "frame_loop.h"
#include "frame_stats.h"
#include "gpu_resources.h"
#include "live_shaders.h"
#include "overlay.h"
#include "scene_render.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "timeline.h"
#include "transport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define VESK_COUNT_ALLOCATIONS 1
#endif

namespace {

// Allocation calls made on this thread so far.
struct Allocations {
    long news = 0;            // operator new, any form
    long own_mallocs = 0;     // malloc, calloc, realloc called from this program's code
    long all_mallocs = 0;     // malloc, calloc, realloc called from anywhere

    Allocations operator-(const Allocations& earlier) const
    {
        return {news - earlier.news, own_mallocs - earlier.own_mallocs, all_mallocs - earlier.all_mallocs};
    }
};

thread_local Allocations t_allocations;

}  // namespace

#ifdef VESK_COUNT_ALLOCATIONS

// The bounds of this program's code, from the linker.
extern "C" char __executable_start;
extern "C" char etext;

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

void count_malloc(const void* caller)
{
    ++t_allocations.all_mallocs;
    if (caller >= &__executable_start && caller < &etext)
        ++t_allocations.own_mallocs;
}

void* counted_new(std::size_t size)
{
    ++t_allocations.news;
    return __libc_malloc(size == 0 ? 1 : size);
}

void* counted_aligned_new(std::size_t size, std::align_val_t alignment)
{
    ++t_allocations.news;
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    count_malloc(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    count_malloc(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    count_malloc(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}
}

void* operator new(std::size_t size)
{
    if (void* memory = counted_new(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = counted_aligned_new(size, alignment))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment);
}
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }

#endif  // VESK_COUNT_ALLOCATIONS

namespace {

// Keeps the compiler from proving an allocation unused and removing it.
void escape(void* pointer)
{
    asm volatile("" : : "g"(pointer) : "memory");
}

class FrameAllocations : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef VESK_COUNT_ALLOCATIONS
        GTEST_SKIP() << "allocations are counted only with glibc's allocator and without a sanitizer";
#endif
    }
};

TEST_F(FrameAllocations, TheCountersSeeAllocationsOfEveryKind)
{
    // Without this, a zero below could mean that the counting is not in place.
    const Allocations before = t_allocations;
    std::vector<int>* vector = new std::vector<int>(64);
    escape(vector);
    delete vector;
    void* block = std::malloc(100);
    escape(block);
    std::free(block);
    const Allocations made = t_allocations - before;
    EXPECT_EQ(made.news, 2) << "the vector and its elements";
    EXPECT_EQ(made.own_mallocs, 1);
    EXPECT_GE(made.all_mallocs, made.own_mallocs);
}

TEST_F(FrameAllocations, RenderScreenAllocatesNothingAfterASceneFirstFrame)
{
    constexpr int kFrames = 3;
    vesk::FrameCapture& capture = vesk::testing::capture();
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const vesk::SceneStretch stretch = vesk::scene_stretch(scene);
        vesk::ScenePoint points[kFrames];
        for (int i = 0; i < kFrames; ++i)
            points[i] = vesk::scene_at(stretch.start + (i + 0.5) / kFrames * stretch.length());
        capture.prepare(scene);
        capture.render_screen(scene, points[0].time);  // the driver sets itself up for the scene's draws
        glFinish();

        const Allocations before = t_allocations;
        for (const vesk::ScenePoint& point : points) {
            capture.render_screen(point.scene, point.time);
            glFinish();
        }
        const Allocations made = t_allocations - before;
        EXPECT_EQ(made.news, 0);
        EXPECT_EQ(made.own_mallocs, 0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The driver's own use of malloc is its affair; shown for the record.
        RecordProperty("driver_mallocs_scene" + std::to_string(scene), std::to_string(made.all_mallocs));
        std::printf("scene %d: %ld mallocs by the driver in %d frames\n", scene, made.all_mallocs, kFrames);
    }
}

// A window, soundtrack and clock whose every call is a few arithmetic steps:
// the soundtrack moves on 1/60 s and the clock 16 ms a frame.
class ScriptedHost final : public vesk::FrameLoopHost {
public:
    static constexpr std::int64_t kStep = vesk::kTicksPerSecond / 60;
    bool close_requested() override { return false; }
    bool escape_pressed() override { return false; }
    std::int64_t position() override { return position_; }
    void play_music() override { ++music_started_; }
    void render(int scene, float time) override
    {
        ++frames_in_scene_[scene - 1];
        last_time_ = time;
    }
    void present() override { position_ += kStep; }

    long frames_in_scene(int scene) const { return frames_in_scene_[scene - 1]; }
    int music_started() const { return music_started_; }

private:
    std::int64_t position_ = 0;
    long frames_in_scene_[vesk::kSceneCount] = {};
    int music_started_ = 0;
    float last_time_ = 0.0f;
};

class FrameClock final : public vesk::Clock {
public:
    std::int32_t now_ms() override { return now_ += 16; }

private:
    std::int32_t now_ = 0;
};

// The loop as the demo runs it, with and without the frame-time report.
class FrameLoopAllocations : public FrameAllocations, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameLoopAllocations, TheFrameLoopAllocatesNothingThroughTheWholeProduction)
{
    const bool with_stats = GetParam();
    ScriptedHost host;
    FrameClock clock;
    vesk::Timeline timeline;
    timeline.start(clock);
    const auto duration = static_cast<std::int64_t>(vesk::kSoundtrackSeconds * vesk::kTicksPerSecond);
    vesk::FrameStats stats;
    stats.create(vesk::frame_capacity_for(duration), std::chrono::steady_clock::now());

    const Allocations before = t_allocations;
    const long frames = vesk::run_frame_loop(host, timeline, clock, duration, with_stats ? &stats : nullptr);
    const Allocations made = t_allocations - before;

    EXPECT_EQ(made.news, 0);
    EXPECT_EQ(made.all_mallocs, 0);
    // It did run through every scene.
    EXPECT_EQ(frames, (duration + ScriptedHost::kStep - 1) / ScriptedHost::kStep);
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene)
        EXPECT_GT(host.frames_in_scene(scene), 0) << "scene " << scene;
    EXPECT_EQ(host.music_started(), 1);
    // And the report saw every frame.
    EXPECT_EQ(stats.frames(), with_stats ? frames : 0);
    EXPECT_EQ(stats.unstored(), 0);
}

INSTANTIATE_TEST_SUITE_P(Report, FrameLoopAllocations, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithStats") : std::string("Plain");
                         });

// The live mode between frames while no shader file changes: the check of
// the files' times, the transport's position, and the status line's text,
// timer and drawing.
class LiveModeAllocations : public FrameAllocations {
protected:
    void SetUp() override
    {
        FrameAllocations::SetUp();
        folder_.SetUp();
    }
    void TearDown() override { folder_.TearDown(); }

    struct Folder : vesk::testing::TempFolderTest {
        void TestBody() override {}
        using TempFolderTest::SetUp;
        using TempFolderTest::TearDown;
        using TempFolderTest::folder_;
    } folder_;
};

TEST_F(LiveModeAllocations, NothingIsAllocatedBetweenFramesWhileNoFileChanged)
{
    vesk::testing::capture();  // a current context
    const std::filesystem::path shaders = folder_.folder_ / "shaders";
    std::filesystem::copy(VESK_SHADER_SOURCE_DIR, shaders, std::filesystem::copy_options::recursive);
    vesk::GpuResources gpu;
    gpu.create_quad();
    vesk::LiveShaders live;
    std::string error;
    ASSERT_TRUE(live.open(shaders, error)) << error;
    live.build_all(gpu);
    vesk::Overlay overlay;
    overlay.create(gpu.quad(), 5);

    vesk::SoundtrackPlayer player;  // none: the transport's own position
    FrameClock steady;
    vesk::PausableClock clock(steady);
    vesk::Timeline timeline;
    timeline.start(clock);
    vesk::Transport transport(player, timeline, clock, steady);
    transport.seek_to(150.0);

    auto now = std::chrono::steady_clock::now();
    bool rebuilt = false;
    const auto between_frames = [&] {
        now += vesk::LiveShaders::kInterval;  // every frame checks the files
        rebuilt = live.poll(gpu, now) || rebuilt;
        const vesk::Timeline::Frame shown =
            timeline.begin_frame(transport.frame_position(), transport.duration(), clock);
        if (timeline.music_due(shown.time))
            transport.play_music();
        overlay.begin_gpu_timer();
        char line[vesk::Overlay::kColumns + 1];
        std::snprintf(line, sizeof line, "scene %d  %7.3f s  gpu %6.1f ms", shown.scene,
                      static_cast<double>(shown.time), overlay.gpu_ms());
        overlay.set_text(line);
        overlay.draw(1920, 1080, 0);
        overlay.end_gpu_timer();
        glFinish();
    };
    between_frames();  // the driver sets itself up for the status line's draw
    const Allocations before = t_allocations;
    for (int frame = 0; frame < 50; ++frame)
        between_frames();
    const Allocations made = t_allocations - before;
    EXPECT_FALSE(rebuilt);
    EXPECT_EQ(made.news, 0);
    EXPECT_EQ(made.own_mallocs, 0);

    // The check is not idle: a touched file is seen and its program rebuilt.
    const std::filesystem::path pass = shaders / "scene7_rings.frag";
    std::filesystem::last_write_time(pass, std::filesystem::last_write_time(pass) + std::chrono::seconds(1));
    EXPECT_FALSE(live.poll(gpu, now + vesk::LiveShaders::kInterval))
        << "the same text is not built again";
    {
        std::FILE* file = std::fopen(pass.c_str(), "a");
        ASSERT_NE(file, nullptr);
        std::fputs("// an edit\n", file);
        std::fclose(file);
    }
    std::filesystem::last_write_time(pass, std::filesystem::last_write_time(pass) + std::chrono::seconds(2));
    EXPECT_TRUE(live.poll(gpu, now + 2 * vesk::LiveShaders::kInterval)) << "an edited text is rebuilt";

    overlay.release();
    gpu.release_programs_and_quad();
}

}  // namespace
