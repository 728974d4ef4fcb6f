#include "soundtrack_player.h"

#include "silent_music_clock.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace vesk {
namespace {

constexpr gint kPlayAudioOnly = 1 << 1;  // playbin's "audio" flag alone: no video, no subtitles
constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How long the audio output may take to open. A sound server that does not
// answer (stopped, or hung) holds the sink's connection for half a minute
// per sink the automatic sink tries; past this the music's clock runs
// silently instead.
constexpr auto kOutputOpenTimeout = std::chrono::seconds(3);
// How long play(), pause() and stop() wait for the pipeline's state change,
// on the frame loop's thread: about two frames. A change that takes longer
// goes on off the thread; one still under way after kOutputAnswerTimeout (or
// when the next is asked for) means an output that does not answer, and the
// music's clock then runs silently.
constexpr auto kStateChangeWait = std::chrono::milliseconds(35);
constexpr auto kOutputAnswerTimeout = std::chrono::seconds(2);
// How long a playing position may stand still before the output counts as
// one that does not answer (a sound server stopped while it played, which
// reports no error). A sound server's stream starts counting a second or so
// after it starts playing.
constexpr auto kOutputStallTimeout = std::chrono::seconds(5);
// How long release() waits for the pipeline's end before it lets it go.
constexpr auto kReleaseWait = std::chrono::seconds(1);

// Only a regular file (or a link to one) can be the soundtrack. Opening a
// FIFO waits for a writer, and a device or socket may never deliver, and
// that open happens inside the preroll's first state change, before any
// timeout applies: such a file counts as one that cannot be loaded.
bool is_regular_file(const std::string& file_name)
{
    struct stat info {};
    return stat(file_name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ensure_gstreamer()
{
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

// Takes the pipeline to PAUSED and waits until it has prerolled.
bool preroll(GstElement* pipeline)
{
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    return gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout) == GST_STATE_CHANGE_SUCCESS;
}

// A playbin for the file, playing only its audio; null when GStreamer
// cannot make one.
GstElement* make_playbin(const std::string& file_name)
{
    gchar* uri = gst_filename_to_uri(file_name.c_str(), nullptr);
    if (uri == nullptr)
        return nullptr;
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if (pipeline != nullptr)
        g_object_set(pipeline, "uri", uri, "flags", kPlayAudioOnly, nullptr);
    g_free(uri);
    return pipeline;
}

// Work on an element that runs off the calling thread (GStreamer's pool of
// threads for its elements), for the caller to wait for with a bound: an
// audio output that does not answer (a sound server stopped or hung) holds
// up state changes, seeks and its own opening, and with them the thread that
// asks, for as long as half a minute. A caller that stops waiting gives up;
// the work then goes on there to its end, and what it holds is let go there.
struct OffThread {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;
    bool given_up = false;
    int result = 0;
    std::function<int(GstElement*)> work;
    std::function<void(GstElement*, int)> after_given_up;  // runs once the work is done, if given up
};

std::shared_ptr<OffThread> run_off_thread(GstElement* element, std::function<int(GstElement*)> work,
                                          std::function<void(GstElement*, int)> after_given_up = {})
{
    auto job = std::make_shared<OffThread>();
    job->work = std::move(work);
    job->after_given_up = std::move(after_given_up);
    gst_element_call_async(
        element,
        [](GstElement* on, gpointer data) {
            OffThread& job = **static_cast<std::shared_ptr<OffThread>*>(data);
            const int result = job.work(on);
            std::unique_lock<std::mutex> lock(job.mutex);
            job.finished = true;
            job.result = result;
            job.finished_signal.notify_all();
            const bool given_up = job.given_up;
            lock.unlock();
            if (given_up && job.after_given_up)
                job.after_given_up(on, result);
        },
        new std::shared_ptr<OffThread>(job),
        [](gpointer data) { delete static_cast<std::shared_ptr<OffThread>*>(data); });
    return job;
}

// Waits up to `bound` for the work to finish: true when it did. False when
// it is still under way; it then counts as given up (its after_given_up runs
// once it is done), though the caller may still look at it with finished().
template <typename Duration>
bool finished_within(OffThread& job, Duration bound)
{
    std::unique_lock<std::mutex> lock(job.mutex);
    if (!job.finished_signal.wait_for(lock, bound, [&] { return job.finished; }))
        job.given_up = true;
    return job.finished;
}

bool finished(OffThread& job)
{
    const std::lock_guard<std::mutex> lock(job.mutex);
    return job.finished;
}

int set_state(GstElement* element, GstState state)
{
    return gst_element_set_state(element, state);
}

// Sets `element` to the NULL state and lets it go, off this thread.
void let_go(GstElement* element)
{
    run_off_thread(element, [](GstElement* going) { return set_state(going, GST_STATE_NULL); });
    gst_object_unref(element);
}

// Why the music's clock runs silently when the audio output keeps a state
// change waiting.
constexpr char kNoAnswer[] = "the audio output did not answer a change of state";

std::string no_answer_within(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "the audio output did not answer within %g s", seconds);
    return text;
}

// The automatic audio sink, with its output open (the READY state) within
// kOutputOpenTimeout; null when it failed or did not answer in time (then
// `error` says so). One that does not answer in time finishes off this
// thread, and is let go there.
GstElement* open_audio_output(std::string& error)
{
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (sink == nullptr)
        return nullptr;
    gst_object_ref_sink(sink);
    const std::shared_ptr<OffThread> opening = run_off_thread(
        sink, [](GstElement* output) { return set_state(output, GST_STATE_READY); },
        [](GstElement* output, int) { gst_element_set_state(output, GST_STATE_NULL); });
    if (!finished_within(*opening, kOutputOpenTimeout)) {
        gst_object_unref(sink);
        error = no_answer_within(static_cast<double>(kOutputOpenTimeout.count()));
        return nullptr;
    }
    if (opening->result != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        return nullptr;
    }
    return sink;
}

// A sink that plays nothing, in real time: the music's clock without an
// audio output.
GstElement* silent_sink()
{
    GstElement* silent = gst_element_factory_make("fakesink", nullptr);
    if (silent != nullptr)
        g_object_set(silent, "sync", TRUE, nullptr);
    return silent;
}

// How a pipeline came to be prerolled.
enum class Preroll {
    Failed,       // not at all: the file cannot be played
    Output,       // on the automatic audio sink
    SilentClock,  // on a sink that plays nothing, in real time
};

// A pipeline for the file, prerolled on the automatic audio sink or, where
// no output opens in time or the preroll fails there, on a silent one.
// Perhaps the file is fine but there is no audio output: the music's clock
// then still runs in real time. Null when the file cannot be played; `how`
// says which sink it prerolled on, `error` why the audio output did not
// open, where known.
GstElement* prerolled_pipeline(const std::string& file_name, Preroll& how, std::string& error)
{
    how = Preroll::Failed;
    GstElement* pipeline = make_playbin(file_name);
    if (pipeline == nullptr)
        return nullptr;
    if (GstElement* output = open_audio_output(error)) {
        g_object_set(pipeline, "audio-sink", output, nullptr);
        gst_object_unref(output);
        if (preroll(pipeline)) {
            how = Preroll::Output;
            return pipeline;
        }
        // Perhaps the output, perhaps the file: the silent sink tells.
        let_go(pipeline);
        pipeline = make_playbin(file_name);
        if (pipeline == nullptr)
            return nullptr;
    }
    if (GstElement* silent = silent_sink()) {
        g_object_set(pipeline, "audio-sink", silent, nullptr);
        if (preroll(pipeline)) {
            how = Preroll::SilentClock;
            return pipeline;
        }
    }
    let_go(pipeline);
    return nullptr;
}

// The text of an error message on the bus.
std::string error_text(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error != nullptr && error->message != nullptr ? error->message : "an unknown error";
    g_clear_error(&error);
    return text;
}

// The name of the audio sink element playing in `pipeline` (the one the
// automatic sink picked), or an empty string.
std::string audio_sink_name(GstElement* pipeline)
{
    std::string name;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (name.empty() && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (!GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && factory != nullptr)
            name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return name;
}

// What the player holds.
struct PlayerState {
    GstElement* pipeline = nullptr;  // null once the output failed: the silent clock runs
    GstQuery* position_query = nullptr;
    bool ended = false;
    bool playing = false;            // since play(), until stop() or pause()
    std::int64_t last_position = 0;  // the pipeline's last report
    // When the playing position last moved (or play() or a seek was asked for).
    std::chrono::steady_clock::time_point moved_at{};
    // A state change that went on past kStateChangeWait, and since when.
    std::shared_ptr<OffThread> changing;
    std::chrono::steady_clock::time_point changing_since{};
    SilentMusicClock silent;
    double rate = 1.0;  // since set_rate(); every seek carries it
};

// The audio output failed (`why`): the pipeline is let go, and the music's
// clock goes on silently from the position last reported, playing or not as
// the player was.
void go_silent(PlayerState& platform, std::int64_t duration, const std::string& why, std::int64_t& failed_at,
               std::string& error)
{
    failed_at = platform.last_position;
    error = why;
    const auto now = std::chrono::steady_clock::now();
    platform.silent.start(platform.last_position, duration, platform.playing, now);
    platform.silent.set_rate(platform.rate, now);
    platform.changing.reset();
    let_go(platform.pipeline);
    platform.pipeline = nullptr;
}

// Asks the pipeline for `state`, waiting kStateChangeWait for it; a change
// that takes longer goes on off this thread. False when the previous change
// is still under way: the output does not answer.
bool change_state(PlayerState& platform, GstState state)
{
    if (platform.changing && !finished(*platform.changing))
        return false;
    platform.changing =
        run_off_thread(platform.pipeline, [state](GstElement* pipeline) { return set_state(pipeline, state); });
    platform.changing_since = std::chrono::steady_clock::now();
    if (finished_within(*platform.changing, kStateChangeWait))
        platform.changing.reset();
    return true;
}

// A flushing, accurate seek to `position` at `rate`, off this thread: an
// output that does not answer holds it up, and the music's clock then goes
// on silently from there (at the rate). True when the pipeline took it.
bool seek_at(PlayerState& platform, std::int64_t position, double rate, std::int64_t duration,
             std::int64_t& failed_at, std::string& error)
{
    if (platform.pipeline == nullptr) {
        platform.silent.seek(position, std::chrono::steady_clock::now());
        return false;
    }
    if (platform.changing && !finished(*platform.changing)) {
        go_silent(platform, duration, kNoAnswer, failed_at, error);
        platform.silent.seek(position, std::chrono::steady_clock::now());
        return false;
    }
    const std::shared_ptr<OffThread> seeking =
        run_off_thread(platform.pipeline, [position, rate](GstElement* pipeline) {
            const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
            if (!gst_element_seek(pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, position * 100,
                                  GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
                return 0;
            gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
            return 1;
        });
    const auto seek_bound = std::chrono::nanoseconds(kPrerollTimeout) + kOutputAnswerTimeout;
    if (!finished_within(*seeking, seek_bound)) {
        go_silent(platform, duration, no_answer_within(std::chrono::duration<double>(seek_bound).count()), failed_at,
                  error);
        platform.silent.seek(position, std::chrono::steady_clock::now());
        return false;
    }
    if (seeking->result != 0) {
        platform.ended = false;
        platform.last_position = position;
    }
    platform.moved_at = std::chrono::steady_clock::now();
    return seeking->result != 0;
}

}  // namespace

struct SoundtrackPlayer::Platform : PlayerState {};

SoundtrackPlayer::SoundtrackPlayer() : platform_(std::make_unique<Platform>())
{
}

SoundtrackPlayer::~SoundtrackPlayer()
{
    release();
}

void SoundtrackPlayer::open(const std::string& file_name)
{
    release();
    loaded_ = false;
    if (!is_regular_file(file_name) || !ensure_gstreamer())
        return;
    Preroll prerolled = Preroll::Failed;
    std::string error;
    platform_->pipeline = prerolled_pipeline(file_name, prerolled, error);
    if (platform_->pipeline == nullptr)
        return;
    loaded_ = true;
    platform_->ended = false;
    platform_->playing = false;
    platform_->last_position = 0;
    if (prerolled == Preroll::SilentClock)
        output_error_ = error;
    // Where no audio output opens, the automatic sink itself may settle on a
    // fake sink: that is the silent clock too.
    if (prerolled == Preroll::Output)
        output_name_ = audio_sink_name(platform_->pipeline);
    if (output_name_ == "fakesink")
        output_name_.clear();
    platform_->position_query = gst_query_new_position(GST_FORMAT_TIME);

    gint64 nanoseconds = 0;
    if (gst_element_query_duration(platform_->pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds >= 0)
        duration_ = nanoseconds / 100;
}

std::int64_t SoundtrackPlayer::position()
{
    if (!loaded_)
        return -1;
    if (platform_->pipeline == nullptr)
        return platform_->silent.position(std::chrono::steady_clock::now());

    // The end of the stream counts as the full duration even where the last
    // reported position falls a little short of it. An error (the sound
    // server gone, the device lost) ends the pipeline's part: the silent
    // clock goes on from the position last reported.
    if (!platform_->ended) {
        GstBus* bus = gst_element_get_bus(platform_->pipeline);
        std::string error;
        while (GstMessage* message = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
                platform_->ended = true;
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && error.empty())
                error = error_text(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        if (!error.empty()) {
            go_silent(*platform_, duration_, error, failed_at_, output_error_);
            return platform_->silent.position(std::chrono::steady_clock::now());
        }
    }
    if (platform_->changing) {
        if (finished(*platform_->changing)) {
            platform_->changing.reset();
        } else if (std::chrono::steady_clock::now() - platform_->changing_since > kOutputAnswerTimeout) {
            go_silent(*platform_, duration_,
                      no_answer_within(std::chrono::duration<double>(kOutputAnswerTimeout).count()), failed_at_,
                      output_error_);
            return platform_->silent.position(std::chrono::steady_clock::now());
        }
    }

    if (!gst_element_query(platform_->pipeline, platform_->position_query))
        return platform_->ended ? duration_ : -1;
    gint64 nanoseconds = -1;
    gst_query_parse_position(platform_->position_query, nullptr, &nanoseconds);
    if (nanoseconds < 0)
        return platform_->ended ? duration_ : -1;
    const std::int64_t position = platform_->ended && nanoseconds / 100 < duration_ ? duration_ : nanoseconds / 100;
    const auto now = std::chrono::steady_clock::now();
    if (position != platform_->last_position || !platform_->playing || platform_->changing || position >= duration_) {
        platform_->moved_at = now;
    } else if (now - platform_->moved_at > kOutputStallTimeout) {
        go_silent(*platform_, duration_,
                  "the audio output stood still for " + std::to_string(kOutputStallTimeout.count()) + " s",
                  failed_at_, output_error_);
        return platform_->silent.position(now);
    }
    platform_->last_position = position;
    return position;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || position < 0)
        return;
    // The pipeline is prerolled (paused) since open(), or playing: a flushing
    // seek at the player's rate, then the wait for the preroll at the new
    // place, after which position() reports it. A stream that had ended plays
    // again.
    seek_at(*platform_, position, platform_->rate, duration_, failed_at_, output_error_);
}

bool SoundtrackPlayer::set_rate(double rate)
{
    if (!loaded_ || !(rate > 0.0))
        return false;
    if (rate == platform_->rate)
        return true;
    if (platform_->pipeline == nullptr) {
        platform_->silent.set_rate(rate, std::chrono::steady_clock::now());
        platform_->rate = rate;
        return true;
    }
    // A seek with the rate from where the music is: the pipeline keeps it
    // for the seeks after, which carry it too.
    const std::int64_t at = std::max<std::int64_t>(position(), 0);
    if (platform_->pipeline == nullptr)
        return set_rate(rate);
    if (seek_at(*platform_, at, rate, duration_, failed_at_, output_error_)) {
        platform_->rate = rate;
        return true;
    }
    if (platform_->pipeline == nullptr) {
        // The output failed on the way: the silent clock takes the rate.
        platform_->silent.set_rate(rate, std::chrono::steady_clock::now());
        platform_->rate = rate;
        return true;
    }
    // Refused: back to full speed, where the music plays.
    if (platform_->rate != 1.0)
        seek_at(*platform_, at, 1.0, duration_, failed_at_, output_error_);
    platform_->rate = 1.0;
    if (platform_->pipeline == nullptr)
        platform_->silent.set_rate(1.0, std::chrono::steady_clock::now());
    return false;
}

void SoundtrackPlayer::play()
{
    if (!loaded_)
        return;
    platform_->playing = true;
    platform_->moved_at = std::chrono::steady_clock::now();
    if (platform_->pipeline != nullptr && !change_state(*platform_, GST_STATE_PLAYING))
        go_silent(*platform_, duration_, kNoAnswer, failed_at_, output_error_);
    if (platform_->pipeline == nullptr)
        platform_->silent.play(std::chrono::steady_clock::now());
}

void SoundtrackPlayer::stop()
{
    // PAUSED keeps the position; pause() does the same on this platform.
    pause();
}

void SoundtrackPlayer::pause()
{
    if (!loaded_)
        return;
    platform_->playing = false;
    if (platform_->pipeline != nullptr && !change_state(*platform_, GST_STATE_PAUSED))
        go_silent(*platform_, duration_, kNoAnswer, failed_at_, output_error_);
    if (platform_->pipeline == nullptr)
        platform_->silent.pause(std::chrono::steady_clock::now());
}

void SoundtrackPlayer::release()
{
    // The pipeline's end is waited for a moment; one held up by an output
    // that does not answer comes off this thread.
    if (platform_->pipeline != nullptr) {
        const std::shared_ptr<OffThread> ending = run_off_thread(
            platform_->pipeline, [](GstElement* pipeline) { return set_state(pipeline, GST_STATE_NULL); });
        finished_within(*ending, kReleaseWait);
        gst_object_unref(platform_->pipeline);
        platform_->pipeline = nullptr;
    }
    platform_->changing.reset();
    if (platform_->position_query != nullptr) {
        gst_query_unref(platform_->position_query);
        platform_->position_query = nullptr;
    }
    loaded_ = false;
    platform_->ended = false;
    platform_->playing = false;
    platform_->rate = 1.0;
    platform_->silent.set_rate(1.0, std::chrono::steady_clock::now());
    output_name_.clear();
    failed_at_ = -1;
    output_error_.clear();
}

}  // namespace vesk
