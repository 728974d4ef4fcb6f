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

void SoundtrackPlayer::open(const std::string& file_name)
{
    release();
    loaded_ = false;
    if (!is_regular_file(file_name) || !ensure_gstreamer())
        return;

    gchar* uri = gst_filename_to_uri(file_name.c_str(), nullptr);
    if (uri == nullptr)
        return;
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (pipeline_ == nullptr) {
        g_free(uri);
        return;
    }
    g_object_set(pipeline_, "uri", uri, "flags", kPlayAudioOnly, nullptr);
    g_free(uri);

    bool ready = preroll(pipeline_);
    bool silent_clock = false;
    if (!ready) {
        // Perhaps the file is fine but there is no audio output: keep the
        // music's clock running in real time on a sink that plays nothing.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstElement* silent = gst_element_factory_make("fakesink", nullptr);
        if (silent != nullptr) {
            g_object_set(silent, "sync", TRUE, nullptr);
            g_object_set(pipeline_, "audio-sink", silent, nullptr);
            ready = preroll(pipeline_);
            silent_clock = true;
        }
    }
    if (!ready) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        return;
    }
    loaded_ = true;
    ended_ = false;
    // Where no audio output opens, the automatic sink itself may settle on a
    // fake sink: that is the silent clock too.
    if (!silent_clock)
        output_name_ = audio_sink_name(pipeline_);
    if (output_name_ == "fakesink")
        output_name_.clear();
    position_query_ = gst_query_new_position(GST_FORMAT_TIME);

    gint64 nanoseconds = 0;
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &nanoseconds) && nanoseconds >= 0)
        duration_ = nanoseconds / 100;
}

std::int64_t SoundtrackPlayer::position()
{
    if (!loaded_ || position_query_ == nullptr)
        return -1;

    // The end of the stream counts as the full duration even where the last
    // reported position falls a little short of it.
    if (!ended_) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        while (GstMessage* message = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
                ended_ = true;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

    if (!gst_element_query(pipeline_, position_query_))
        return ended_ ? duration_ : -1;
    gint64 nanoseconds = -1;
    gst_query_parse_position(position_query_, nullptr, &nanoseconds);
    if (nanoseconds < 0)
        return ended_ ? duration_ : -1;
    const std::int64_t position = nanoseconds / 100;
    return ended_ && position < duration_ ? duration_ : position;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || position < 0)
        return;
    // The pipeline is prerolled (paused) since open(), or playing: a flushing
    // seek, then the wait for the preroll at the new place, after which
    // position() reports it. A stream that had ended plays again.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, position * 100)) {
        gst_element_get_state(pipeline_, nullptr, nullptr, kPrerollTimeout);
        ended_ = false;
    }
}

void SoundtrackPlayer::play()
{
    if (loaded_)
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void SoundtrackPlayer::stop()
{
    if (loaded_)
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void SoundtrackPlayer::pause()
{
    // PAUSED keeps the position; stop() does the same on this platform.
    if (loaded_)
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void SoundtrackPlayer::release()
{
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    if (position_query_ != nullptr) {
        gst_query_unref(position_query_);
        position_query_ = nullptr;
    }
    loaded_ = false;
    ended_ = false;
    output_name_.clear();
}

}  // namespace vesk
