// The scene timeline (with the entry of a run that starts further into the
// music, --start's) and the frame loop's order of events, driven by a
// scripted window, soundtrack and clock.

#include "frame_loop.h"
#include "manual_clock.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using vesk::Timeline;
using vesk::testing::ManualClock;
using vesk::testing::ticks;

// A clock that returns scripted readings; each reading moves it on by `step`.
class SteppingClock final : public vesk::Clock {
public:
    // With the default step of 0, time stands still between readings and moves only through
    // advance(), so a test decides exactly what each frame sees.
    explicit SteppingClock(std::int32_t start, std::int32_t step = 0) : now_(start), step_(step) {}
    std::int32_t now_ms() override
    {
        // The reading is taken before the step is added, so the first call returns exactly the
        // start value and a later call never affects an earlier one.
        const std::int32_t reading = now_;
        now_ += step_;
        return reading;
    }
    void advance(std::int32_t ms) { now_ += ms; }

private:
    std::int32_t now_;
    std::int32_t step_;
};

// Positions count 100-nanosecond units: 600,000,000 is the 60 s mark, so one second is 10,000,000.
struct ScenePosition {
    std::int64_t position;
    int scene;
};

TEST(SelectScene, PicksTheWindowContainingThePositionInSinglePrecision)
{
    // Near 600,000,000 neighbouring floats are 64 apart. 599,999,967 therefore rounds down to
    // 599,999,936 and stays in scene 1, while 599,999,968 lies exactly halfway and the tie goes to
    // the even neighbour, 600,000,000. Comparing as integers or doubles would fail that row. The
    // other "just below" rows stay far enough from their bounds not to round up. The last row
    // shows that scene 9 has no upper limit.
    const ScenePosition cases[] = {
        {-1, 1},  // no position
        {0, 1},
        {599'999'967, 1},  // still below 60 s as a float
        {599'999'968, 2},  // rounds to 600,000,000
        {600'000'000, 2},
        {749'999'900, 2},
        {750'000'000, 3},
        {900'000'000, 4},
        {1'199'999'900, 4},
        {1'200'000'000, 5},
        {1'350'000'000, 6},
        {1'500'000'000, 7},
        {1'649'999'800, 7},
        {1'650'000'000, 8},
        {1'799'999'800, 8},
        {1'800'000'000, 9},
        {1'970'000'000, 9},
        {INT64_MAX, 9},
    };
    for (const ScenePosition& c : cases)
        EXPECT_EQ(vesk::select_scene(c.position), c.scene) << "position " << c.position;
}

TEST(SceneAt, FollowsTheSceneStartsAndSceneSixLead)
{
    struct Case {
        double seconds;
        int scene;
        float time;
    };
    // Scene time is the distance from the scene's start, so 170.0 s is 5 s into scene 8, which
    // starts at 165. Scene 6 is the exception: it starts at 135 but counts zero at 140, giving -5
    // on entry and 9 at 149.
    const Case cases[] = {
        {0.0, 1, 0.0f},   {59.5, 1, 59.5f}, {60.0, 2, 0.0f},  {74.25, 2, 14.25f}, {135.0, 6, -5.0f},
        {140.0, 6, 0.0f}, {149.0, 6, 9.0f}, {170.0, 8, 5.0f}, {180.0, 9, 0.0f},   {195.5, 9, 15.5f},
    };
    for (const Case& c : cases) {
        const vesk::ScenePoint point = vesk::scene_at(c.seconds);
        EXPECT_EQ(point.scene, c.scene) << c.seconds << " s";
        EXPECT_NEAR(point.time, c.time, 1e-4) << c.seconds << " s";
    }
}

TEST(SceneAt, FarPositionsStayInTheFirstAndLastScenes)
{
    struct Case {
        double seconds;
        int scene;
        float time;
    };
    // Huge and infinite inputs are limited to a billion seconds either way before the scene start
    // is subtracted, which is why 1e300 yields 1e9 minus scene 9's start of 180. NaN has no order
    // to compare by and is expected to act as position zero.
    const Case cases[] = {
        {1e300, 9, float(1e9 - 180.0)},
        {-1e30, 1, -1e9f},
        {std::nan(""), 1, 0.0f},
        {-std::numeric_limits<double>::infinity(), 1, -1e9f},
    };
    for (const Case& c : cases) {
        const vesk::ScenePoint point = vesk::scene_at(c.seconds);
        EXPECT_EQ(point.scene, c.scene) << c.seconds << " s";
        EXPECT_FLOAT_EQ(point.time, c.time) << c.seconds << " s";
    }
}

TEST(SceneStretch, CoversWhatSceneAtShowsFromTheStartToTheSoundtracksEnd)
{
    // The production's running order: 0-60-75-90-120-135-150-165-180-198 s.
    const double bounds[] = {0, 60, 75, 90, 120, 135, 150, 165, 180, 198};
    // Scenes count from 1 but the array from 0, so scene n runs from bounds[n - 1] to bounds[n].
    // Nine scenes need ten bounds, the last being the end of the soundtrack. Adding a scene means
    // adding a bound, or the loop reads past the array.
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene) {
        SCOPED_TRACE(scene);
        const vesk::SceneStretch stretch = vesk::scene_stretch(scene);
        EXPECT_DOUBLE_EQ(stretch.start, bounds[scene - 1]);
        EXPECT_DOUBLE_EQ(stretch.end, bounds[scene]);
        // The probes sit one millisecond inside the stretch because an end belongs to the
        // following scene: 60.0 s already shows scene 2.
        EXPECT_EQ(vesk::scene_at(stretch.start + 1e-3).scene, scene);
        EXPECT_EQ(vesk::scene_at(stretch.end - 1e-3).scene, scene);
    }
}

TEST(Timeline, EachSceneClockStartsAtZeroOnItsFirstFrameAndCountsRealTime)
{
    SteppingClock clock(1000);
    Timeline timeline;
    timeline.start(clock);

    clock.advance(250);
    // The 250 ms that passed since start() must not appear in the result, since entering a scene
    // resets its clock.
    Timeline::Frame first = timeline.begin_frame(0, 2'000'000'000, clock);
    EXPECT_FALSE(first.leave);
    EXPECT_EQ(first.scene, 1);
    EXPECT_FLOAT_EQ(first.time, 0.0f);

    // The position jumps ten seconds here while the clock moves only 40 ms, and the expected 0.040
    // shows that the position picks the scene but the clock supplies its time.
    clock.advance(40);
    EXPECT_FLOAT_EQ(timeline.begin_frame(100'000'000, 2'000'000'000, clock).time, 0.040f);

    clock.advance(60'000);
    const Timeline::Frame scene2 = timeline.begin_frame(600'000'000, 2'000'000'000, clock);
    EXPECT_EQ(scene2.scene, 2);
    EXPECT_FLOAT_EQ(scene2.time, 0.0f);
    clock.advance(1500);
    EXPECT_FLOAT_EQ(timeline.begin_frame(615'000'000, 2'000'000'000, clock).time, 1.5f);
}

TEST(Timeline, FirstFrameTimeIsSlightlyNegativeWhenTheClockTicksBetweenReadings)
{
    // The frame's own time is read before the reading that becomes the scene's start. With a step
    // of 1 the start is one millisecond later than the frame, hence -0.001.
    SteppingClock clock(0, 1);  // every reading one millisecond later
    Timeline timeline;
    timeline.start(clock);
    EXPECT_FLOAT_EQ(timeline.begin_frame(-1, 0, clock).time, -0.001f);
}

TEST(Timeline, SceneSixStartsFiveSecondsBelowZero)
{
    SteppingClock clock(0);
    Timeline timeline;
    timeline.start(clock);
    clock.advance(135'000);
    // Entry sets the clock back by five seconds, so another 5000 ms of real time bring it to zero
    // at the 140 s position.
    const Timeline::Frame entered = timeline.begin_frame(1'350'000'000, 2'000'000'000, clock);
    EXPECT_EQ(entered.scene, 6);
    EXPECT_NEAR(entered.time, -5.0f, 1e-6);
    clock.advance(5000);
    EXPECT_NEAR(timeline.begin_frame(1'400'000'000, 2'000'000'000, clock).time, 0.0f, 1e-6);
}

TEST(Timeline, AReenteredSceneKeepsItsClockRunning)
{
    SteppingClock clock(0);
    Timeline timeline;
    timeline.start(clock);
    timeline.begin_frame(600'000'000, 2'000'000'000, clock);  // scene 2 entered at 0 ms
    clock.advance(3000);
    // Back in scene 1's window (a seek): scene 1 was never entered, so it resets.
    EXPECT_FLOAT_EQ(timeline.begin_frame(0, 2'000'000'000, clock).time, 0.0f);
    // The clock now stands at 5000 ms. Scene 1 reset the start at 3000, and returning to scene 2
    // leaves that start in place, giving 2.0. A separate start for each scene would give 5.0
    // instead.
    clock.advance(2000);
    // Scene 2 again: entered before, so no reset; its time continues from scene 1's start.
    EXPECT_FLOAT_EQ(timeline.begin_frame(600'000'000, 2'000'000'000, clock).time, 2.0f);
}

TEST(Timeline, LeavesWhenThePositionReachesTheDuration)
{
    SteppingClock clock(0);
    Timeline timeline;
    timeline.start(clock);
    // The end is inclusive: 99 of 100 still draws, 100 of 100 leaves. The case further down with
    // position -1 and duration 0 goes on because -1 is still below 0.
    EXPECT_FALSE(timeline.begin_frame(99, 100, clock).leave);
    EXPECT_TRUE(timeline.begin_frame(100, 100, clock).leave);
    EXPECT_TRUE(timeline.begin_frame(101, 100, clock).leave);
    // A soundtrack whose duration could not be read ends on the first position.
    EXPECT_TRUE(timeline.begin_frame(0, 0, clock).leave);
    // No soundtrack at all (position -1, duration 0) never ends.
    EXPECT_FALSE(timeline.begin_frame(-1, 0, clock).leave);
}

TEST(Timeline, MusicIsDueOnceOnTheFirstPositiveSceneTime)
{
    Timeline timeline;
    SteppingClock clock(0);
    timeline.start(clock);
    // The calls depend on their order, because the first true answer is remembered and later ones
    // are false. Zero itself does not count as positive, so an ordinary first frame at 0.0 starts
    // no music.
    EXPECT_FALSE(timeline.music_due(-0.001f));
    EXPECT_FALSE(timeline.music_due(0.0f));
    EXPECT_TRUE(timeline.music_due(0.016f));
    EXPECT_FALSE(timeline.music_due(0.032f));
}

TEST(TimelineStartAt, TheFirstFrameShowsTheSceneThereWithItsClockWhereItWouldStand)
{
    struct Case {
        double seconds;
        int scene;
        float time;         // scene time of the first frame
        double next_start;  // the next scene's start (none after scene 9)
        float next_time;    // its clock on its first frame
    };
    // The time of a row is its start minus the scene's start, as in 125.5 - 120 = 5.5. Scene 6
    // takes another five off: 136 - 135 - 5 = -4.
    const Case cases[] = {
        {30.0, 1, 30.0f, 60.0, 0.0f},   {60.0, 2, 0.0f, 75.0, 0.0f},     {61.0, 2, 1.0f, 75.0, 0.0f},
        {125.5, 5, 5.5f, 135.0, -5.0f},  // scene 6's clock runs five seconds behind its start
        {136.0, 6, -4.0f, 150.0, 0.0f}, {152.25, 7, 2.25f, 165.0, 0.0f}, {185.5, 9, 5.5f, 0.0, 0.0f},
    };
    constexpr std::int64_t kDuration = ticks(198.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ManualClock clock;
        vesk::Timeline timeline;
        timeline.start_at(clock, c.seconds);
        // These 700 ms must not show up in the first frame's time, so the scene clock is anchored
        // when that frame begins and not when start_at() is called.
        clock.advance(700);  // start-up goes on after the music was sought
        const vesk::Timeline::Frame first = timeline.begin_frame(ticks(c.seconds), kDuration, clock);
        // A failed ASSERT returns from the whole test, so the remaining rows would not run.
        ASSERT_FALSE(first.leave);
        EXPECT_EQ(first.scene, c.scene);
        EXPECT_NEAR(first.time, c.time, 0.0005f);
        // The rows starting at 60.0 and 136.0 have first times of 0 and -4, for which a run begun
        // with start() would still hold the music back.
        EXPECT_TRUE(timeline.music_due(first.time)) << "the music plays from the first frame on, whatever its time";

        clock.advance(250);
        const vesk::Timeline::Frame second = timeline.begin_frame(ticks(c.seconds + 0.25), kDuration, clock);
        EXPECT_EQ(second.scene, c.scene);
        EXPECT_NEAR(second.time, c.time + 0.25f, 0.0005f) << "the scene clock runs on in real time";
        EXPECT_FALSE(timeline.music_due(second.time)) << "the music is started once";

        // The next scene is entered as always: its clock starts at zero (or
        // five seconds below for scene 6).
        if (c.next_start > 0.0) {
            // Only 40 ms pass while the position leaps to the next scene's start. The new clock
            // must ignore both amounts and begin at its own entry value. A next_start of 0.0 marks
            // scene 9, which has no successor.
            clock.advance(40);
            const vesk::Timeline::Frame next = timeline.begin_frame(ticks(c.next_start), kDuration, clock);
            EXPECT_EQ(next.scene, c.scene + 1);
            EXPECT_NEAR(next.time, c.next_time, 0.0005f);
        }
    }
}

// The start applies to the first frame only: if that frame shows another
// scene (the music could not be moved), the run goes on as a normal one.
TEST(TimelineStartAt, AFirstFrameInAnotherSceneStartsAsUsual)
{
    ManualClock clock;
    vesk::Timeline timeline;
    // Had the first frame shown scene 2, its time would have been 1.0, that is 61 - 60.
    timeline.start_at(clock, 61.0);
    const vesk::Timeline::Frame first = timeline.begin_frame(0, ticks(198.0), clock);
    EXPECT_EQ(first.scene, 1);
    EXPECT_EQ(first.time, 0.0f);
    clock.advance(30'000);
    // This is the very position given to start_at(), yet the result is 0.0 and not 1.0, because
    // the first frame has already used up the requested start.
    const vesk::Timeline::Frame later = timeline.begin_frame(ticks(61.0), ticks(198.0), clock);
    EXPECT_EQ(later.scene, 2);
    EXPECT_EQ(later.time, 0.0f) << "scene 2 entered later starts its clock at zero";
}

// A window, soundtrack and renderer that follow a script and record what the
// loop asked of them.
class ScriptedHost final : public vesk::FrameLoopHost {
public:
    // Must hold at least one entry before the loop runs, since position() falls back to back(),
    // which is undefined on an empty vector.
    std::vector<std::int64_t> positions;  // one per frame; the last repeats
    int escape_after_presents = -1;       // Escape reported once this many frames were presented
    bool escape_at_start = false;
    // As with escape_after_presents, a negative value means the event never happens.
    int close_after_presents = -1;
    std::vector<std::string> events;
    std::vector<int> scenes;
    std::vector<float> times;
    // Not owned; run() sets it to the clock the timeline reads. While it is null, presenting moves
    // no time.
    SteppingClock* clock = nullptr;

    bool close_requested() override { return close_after_presents >= 0 && presents_ >= close_after_presents; }
    bool escape_pressed() override
    {
        if (presents_ == 0 && escape_at_start)
            return true;
        return escape_after_presents >= 0 && presents_ >= escape_after_presents;
    }
    std::int64_t position() override
    {
        // Indexed by frames presented and not by calls, so asking twice within one frame gives the
        // same answer.
        const size_t frame = static_cast<size_t>(presents_);
        return frame < positions.size() ? positions[frame] : positions.back();
    }
    void play_music() override { events.push_back("play"); }
    void render(int scene, float time) override
    {
        events.push_back("render");
        scenes.push_back(scene);
        times.push_back(time);
    }
    void present() override
    {
        events.push_back("present");
        ++presents_;
        // Time moves only here, so every reading within one frame agrees and successive frames are
        // exactly 16 ms apart.
        if (clock)
            clock->advance(16);  // one vertical blank
    }

private:
    int presents_ = 0;
};

// Starts the timeline before entering the loop and returns the loop's count of presented frames.
// The host must outlive neither call nor clock use: its clock pointer refers to the caller's
// object.
long run(ScriptedHost& host, std::int64_t duration, SteppingClock& clock)
{
    Timeline timeline;
    timeline.start(clock);
    host.clock = &clock;
    return vesk::run_frame_loop(host, timeline, clock, duration);
}

TEST(FrameLoop, TellsTheMusicToPlayAfterTheSecondFrameIsPresented)
{
    ScriptedHost host;
    host.positions = {0};
    host.escape_after_presents = 4;
    SteppingClock clock(500);
    EXPECT_EQ(run(host, 2'000'000'000, clock), 4);
    // The first frame's time is 0, so no music is due. The second is at 0.016, which makes it due,
    // and "play" follows that frame's "present".
    const std::vector<std::string> expected = {"render", "present", "render", "present", "play",
                                               "render", "present", "render", "present"};
    EXPECT_EQ(host.events, expected);
    EXPECT_LE(host.times[0], 0.0f);
    EXPECT_GT(host.times[1], 0.0f);
}

TEST(FrameLoop, EndsBeforeDrawingOnceThePositionReachesTheDuration)
{
    ScriptedHost host;
    // Frames one to three draw at positions below the duration. The fourth reads 1,000,000, equal
    // to the duration, and leaves before rendering, so the last entry is never reached.
    host.positions = {0, 400'000, 900'000, 1'000'000, 1'100'000};
    SteppingClock clock(0);
    EXPECT_EQ(run(host, 1'000'000, clock), 3);
    EXPECT_EQ(host.scenes.size(), 3u);
}

TEST(FrameLoop, WithoutASoundtrackShowsSceneOneUntilEscape)
{
    ScriptedHost host;
    host.positions = {-1};
    host.escape_after_presents = 200;
    SteppingClock clock(0);
    EXPECT_EQ(run(host, 0, clock), 200);
    for (int scene : host.scenes)
        ASSERT_EQ(scene, 1);
    // The first frame is at time 0, so the 200th has seen 199 steps of 16 ms, about 3.184 s.
    EXPECT_NEAR(host.times.back(), 199 * 0.016f, 1e-4);  // the scene time keeps growing
}

TEST(FrameLoop, EscapeHeldAtStartDrawsNothingAndStartsNoMusic)
{
    ScriptedHost host;
    host.positions = {0};
    host.escape_at_start = true;
    SteppingClock clock(0);
    // Escape has to be checked once before the first frame for the count to be 0 here.
    EXPECT_EQ(run(host, 2'000'000'000, clock), 0);
    EXPECT_TRUE(host.events.empty());
}

TEST(FrameLoop, EscapeEndsTheLoopAtTheEndOfTheFrameThatSawIt)
{
    ScriptedHost host;
    host.positions = {0};
    host.escape_after_presents = 1;
    SteppingClock clock(0);
    EXPECT_EQ(run(host, 2'000'000'000, clock), 1);
    // No "play" appears, because the only frame had scene time 0.
    const std::vector<std::string> expected = {"render", "present"};
    EXPECT_EQ(host.events, expected);
}

TEST(FrameLoop, TheCloseFlagEndsTheLoopBeforeTheNextFrame)
{
    ScriptedHost host;
    host.positions = {0};
    host.close_after_presents = 3;
    SteppingClock clock(0);
    EXPECT_EQ(run(host, 2'000'000'000, clock), 3);
    // The music starts after the second present, so a final "present" belongs to the third frame
    // and nothing follows it.
    EXPECT_EQ(host.events.back(), "present");
}

TEST(FrameLoop, SwitchesScenesWithThePositionAndRestartsEachSceneClock)
{
    ScriptedHost host;
    // 599,999,000 is 1000 units short of scene 2, too far to round up to it. The jump from 60.05 s
    // to 135 s skips scenes 3 to 5, and scene 6 must still start at its own -5.
    host.positions = {0, 599'999'000, 600'000'000, 600'500'000, 1'350'000'000, 1'800'000'000};
    host.escape_after_presents = 6;
    SteppingClock clock(0);
    run(host, 2'000'000'000, clock);
    const std::vector<int> scenes = {1, 1, 2, 2, 6, 9};
    EXPECT_EQ(host.scenes, scenes);
    EXPECT_FLOAT_EQ(host.times[2], 0.0f);
    // The position moved 0.05 s since the previous frame but the clock only one present, so the
    // scene time is 0.016.
    EXPECT_FLOAT_EQ(host.times[3], 0.016f);
    EXPECT_FLOAT_EQ(host.times[4], -5.0f);
    EXPECT_FLOAT_EQ(host.times[5], 0.0f);
}

}  // namespace
