#include "soundtrack_player.h"

#include <gst/gst.h>

#include <sys/stat.h>

namespace vesk {
namespace {

constexpr gint kPlayAudioOnly = 1 << 1;  // playbin's "audio" flag alone: no video, no subtitles
constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;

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

// How a pipeline came to be prerolled.
enum class Preroll {
    Failed,       // not at all: the file cannot be played
    Output,       // on the automatic audio sink
    SilentClock,  // on a sink that plays nothing, in real time
};

// Prerolls the pipeline on its automatic audio sink or, where that fails,
// on a silent one. Perhaps the file is fine but there is no audio output:
// the music's clock then still runs in real time. Failed leaves the
// pipeline in the NULL state.
Preroll preroll_or_silent(GstElement* pipeline)
{
    if (preroll(pipeline))
        return Preroll::Output;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstElement* silent = gst_element_factory_make("fakesink", nullptr);
    if (silent != nullptr) {
        g_object_set(silent, "sync", TRUE, nullptr);
        g_object_set(pipeline, "audio-sink", silent, nullptr);
        if (preroll(pipeline))
            return Preroll::SilentClock;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return Preroll::Failed;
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
    GstElement* pipeline = nullptr;
    GstQuery* position_query = nullptr;
    bool ended = false;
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
    platform_->pipeline = make_playbin(file_name);
    if (platform_->pipeline == nullptr)
        return;
    const Preroll prerolled = preroll_or_silent(platform_->pipeline);
    if (prerolled == Preroll::Failed)
        return;
    loaded_ = true;
    platform_->ended = false;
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
    if (!loaded_ || platform_->position_query == nullptr)
        return -1;

    // The end of the stream counts as the full duration even where the last
    // reported position falls a little short of it.
    if (!platform_->ended) {
        GstBus* bus = gst_element_get_bus(platform_->pipeline);
        while (GstMessage* message = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
                platform_->ended = true;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

    if (!gst_element_query(platform_->pipeline, platform_->position_query))
        return platform_->ended ? duration_ : -1;
    gint64 nanoseconds = -1;
    gst_query_parse_position(platform_->position_query, nullptr, &nanoseconds);
    if (nanoseconds < 0)
        return platform_->ended ? duration_ : -1;
    const std::int64_t position = nanoseconds / 100;
    return platform_->ended && position < duration_ ? duration_ : position;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || position < 0)
        return;
    // The pipeline is prerolled (paused) since open(), or playing: a flushing
    // seek, then the wait for the preroll at the new place, after which
    // position() reports it. A stream that had ended plays again.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(platform_->pipeline, GST_FORMAT_TIME, flags, position * 100)) {
        gst_element_get_state(platform_->pipeline, nullptr, nullptr, kPrerollTimeout);
        platform_->ended = false;
    }
}

void SoundtrackPlayer::play()
{
    if (loaded_)
        gst_element_set_state(platform_->pipeline, GST_STATE_PLAYING);
}

void SoundtrackPlayer::stop()
{
    if (loaded_)
        gst_element_set_state(platform_->pipeline, GST_STATE_PAUSED);
}

void SoundtrackPlayer::pause()
{
    // PAUSED keeps the position; stop() does the same on this platform.
    if (loaded_)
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
    output_name_.clear();
}

}  // namespace vesk
