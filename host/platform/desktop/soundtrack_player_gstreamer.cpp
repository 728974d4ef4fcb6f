#include "soundtrack_player.h"

#include "silent_music_clock.h"

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

// Sets `element` to the NULL state and lets it go, off this thread: an
// element whose audio output does not answer holds up its state change (and
// with it the thread that asks for it) until the output gives up.
void let_go(GstElement* element)
{
    gst_element_call_async(
        element, [](GstElement* going, gpointer) { gst_element_set_state(going, GST_STATE_NULL); }, nullptr, nullptr);
    gst_object_unref(element);
}

// The automatic audio sink, with its output open (the READY state) within
// kOutputOpenTimeout; null when it failed or did not answer in time. The
// opening runs off this thread: one that does not answer in time finishes
// there, and the sink is then let go.
GstElement* open_audio_output(std::string& error)
{
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (sink == nullptr)
        return nullptr;
    gst_object_ref_sink(sink);
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool given_up = false;  // by the caller: the sink is let go once it has opened
        bool opened = false;
    };
    auto* opening = new std::shared_ptr<Opening>(std::make_shared<Opening>());
    const std::shared_ptr<Opening> state = *opening;
    gst_element_call_async(
        sink,
        [](GstElement* element, gpointer data) {
            const std::shared_ptr<Opening>& state = *static_cast<std::shared_ptr<Opening>*>(data);
            const bool opened = gst_element_set_state(element, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            std::unique_lock<std::mutex> lock(state->mutex);
            state->finished = true;
            state->opened = opened;
            if (state->given_up) {
                lock.unlock();
                gst_element_set_state(element, GST_STATE_NULL);
                return;
            }
            state->done.notify_all();
        },
        opening, [](gpointer data) { delete static_cast<std::shared_ptr<Opening>*>(data); });

    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, kOutputOpenTimeout, [&] { return state->finished; })) {
        state->given_up = true;
        lock.unlock();
        gst_object_unref(sink);
        error = "the audio output did not answer within " + std::to_string(kOutputOpenTimeout.count()) + " s";
        return nullptr;
    }
    if (!state->opened) {
        lock.unlock();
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

}  // namespace

struct SoundtrackPlayer::Platform {
    GstElement* pipeline = nullptr;  // null once the output failed: the silent clock runs
    GstQuery* position_query = nullptr;
    bool ended = false;
    bool playing = false;            // since play(), until stop() or pause()
    std::int64_t last_position = 0;  // the pipeline's last report
    SilentMusicClock silent;
};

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
            failed_at_ = platform_->last_position;
            output_error_ = error;
            platform_->silent.start(platform_->last_position, duration_, platform_->playing,
                                    std::chrono::steady_clock::now());
            let_go(platform_->pipeline);
            platform_->pipeline = nullptr;
            return platform_->silent.position(std::chrono::steady_clock::now());
        }
    }

    if (!gst_element_query(platform_->pipeline, platform_->position_query))
        return platform_->ended ? duration_ : -1;
    gint64 nanoseconds = -1;
    gst_query_parse_position(platform_->position_query, nullptr, &nanoseconds);
    if (nanoseconds < 0)
        return platform_->ended ? duration_ : -1;
    const std::int64_t position = nanoseconds / 100;
    platform_->last_position = platform_->ended && position < duration_ ? duration_ : position;
    return platform_->last_position;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || position < 0)
        return;
    if (platform_->pipeline == nullptr) {
        platform_->silent.seek(position, std::chrono::steady_clock::now());
        return;
    }
    // The pipeline is prerolled (paused) since open(), or playing: a flushing
    // seek, then the wait for the preroll at the new place, after which
    // position() reports it. A stream that had ended plays again.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(platform_->pipeline, GST_FORMAT_TIME, flags, position * 100)) {
        gst_element_get_state(platform_->pipeline, nullptr, nullptr, kPrerollTimeout);
        platform_->ended = false;
        platform_->last_position = position;
    }
}

void SoundtrackPlayer::play()
{
    if (!loaded_)
        return;
    platform_->playing = true;
    if (platform_->pipeline == nullptr)
        platform_->silent.play(std::chrono::steady_clock::now());
    else
        gst_element_set_state(platform_->pipeline, GST_STATE_PLAYING);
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
    if (platform_->pipeline == nullptr)
        platform_->silent.pause(std::chrono::steady_clock::now());
    else
        gst_element_set_state(platform_->pipeline, GST_STATE_PAUSED);
}

void SoundtrackPlayer::release()
{
    if (platform_->pipeline != nullptr) {
        gst_element_set_state(platform_->pipeline, GST_STATE_NULL);
        gst_object_unref(platform_->pipeline);
        platform_->pipeline = nullptr;
    }
    if (platform_->position_query != nullptr) {
        gst_query_unref(platform_->position_query);
        platform_->position_query = nullptr;
    }
    loaded_ = false;
    platform_->ended = false;
    platform_->playing = false;
    output_name_.clear();
    failed_at_ = -1;
    output_error_.clear();
}

}  // namespace vesk
