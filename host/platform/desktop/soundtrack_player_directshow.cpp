#include "soundtrack_player.h"

#include "silent_music_clock.h"

#include <dshow.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk {
namespace {

template <typename T>
void give_back(T*& pointer)
{
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}

std::vector<wchar_t> to_wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(length > 0 ? length : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

// What a filter's pins show about its place in the graph.
struct PinSummary {
    int connected_inputs = 0;
    int outputs = 0;
    int connected_outputs = 0;
    bool takes_only_sound = true;  // every connected input carries audio
};

PinSummary summarize_pins(IBaseFilter* filter)
{
    PinSummary summary;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr)
        return summary;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        IPin* peer = nullptr;
        const bool connected = SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr;
        give_back(peer);
        if (direction == PINDIR_OUTPUT) {
            ++summary.outputs;
            summary.connected_outputs += connected ? 1 : 0;
        } else if (connected) {
            ++summary.connected_inputs;
            AM_MEDIA_TYPE type{};
            if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
                if (type.majortype != MEDIATYPE_Audio)
                    summary.takes_only_sound = false;
                CoTaskMemFree(type.pbFormat);
                give_back(type.pUnk);
            }
        }
        give_back(pin);
    }
    give_back(pins);
    return summary;
}

// RenderFile builds a branch for every stream in the file, pictures too, and
// a video renderer opens a window of its own. The soundtrack plays sound
// only: every renderer fed with anything but audio leaves the graph, then
// every filter left with no connected output, until none is left to remove.
// The splitter keeps its sound branch; its picture pin stays unconnected and
// carries nothing.
void keep_sound_only(IGraphBuilder* graph)
{
    std::vector<IBaseFilter*> dropped;
    do {
        dropped.clear();
        IEnumFilters* filters = nullptr;
        if (FAILED(graph->EnumFilters(&filters)) || filters == nullptr)
            return;
        IBaseFilter* filter = nullptr;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
            const PinSummary pins = summarize_pins(filter);
            const bool picture_renderer = pins.outputs == 0 && pins.connected_inputs > 0 && !pins.takes_only_sound;
            const bool dead_end = pins.outputs > 0 && pins.connected_outputs == 0 && pins.connected_inputs > 0;
            if (picture_renderer || dead_end)
                dropped.push_back(filter);
            else
                give_back(filter);
        }
        give_back(filters);
        // Removed only after the walk: the graph's enumerator does not
        // survive changes to the graph.
        for (IBaseFilter*& gone : dropped) {
            graph->RemoveFilter(gone);
            give_back(gone);
        }
    } while (!dropped.empty());
}

// Only a file on disk can be the soundtrack: RenderFile's reader would wait
// without a bound on a pipe or a device that never delivers. Opening one
// here does not wait (a busy pipe fails at once); a directory fails too.
bool is_disk_file(const std::vector<wchar_t>& name)
{
    const HANDLE file = CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

// The graph's events that end its playing for good: the music's clock then
// goes on silently.
struct FaultEvent {
    long code;
    const char* text;
    bool with_result;  // the first parameter is the HRESULT that ended it
};
// clang-format off
constexpr FaultEvent kFaultEvents[] = {
    {EC_ERRORABORT,   "the graph stopped on an error",   true},
    {EC_ERRORABORTEX, "the graph stopped on an error",   true},
    {EC_USERABORT,    "playback was ended from outside", false},
    {EC_DEVICE_LOST,  "the audio device was lost",       false},
};
// clang-format on

// What an event says when it ends the graph's playing; empty for any other
// event, and for a device that comes back (EC_DEVICE_LOST's second
// parameter is 1 then, 0 when it went).
std::string fault_text(long code, LONG_PTR first, LONG_PTR second)
{
    if (code == EC_DEVICE_LOST && second != 0)
        return "";
    for (const FaultEvent& fault : kFaultEvents) {
        if (fault.code != code)
            continue;
        std::string text = fault.text;
        if (fault.with_result) {
            char result[32];
            std::snprintf(result, sizeof result, " (0x%08lX)", static_cast<unsigned long>(first));
            text += result;
        }
        return text;
    }
    return "";
}

}  // namespace

struct SoundtrackPlayer::Platform {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicAudio* audio = nullptr;
    IMediaSeeking* seeking = nullptr;
    bool com_initialized = false;
    bool failed = false;             // the graph stopped for good: the silent clock runs
    bool playing = false;            // since play(), until stop() or pause()
    std::int64_t last_position = 0;  // the graph's last report
    double rate = 1.0;               // since set_rate(); the graph keeps it over seeks
    SilentMusicClock silent;

    // Plays or holds the music: the silent clock once the graph has failed,
    // else the graph through `command` (Run, Stop or Pause).
    void set_playing(bool on, HRESULT (*command)(IMediaControl*))
    {
        playing = on;
        if (failed) {
            if (on)
                silent.play(std::chrono::steady_clock::now());
            else
                silent.pause(std::chrono::steady_clock::now());
        } else if (control != nullptr) {
            command(control);
        }
    }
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
    // The graph needs COM on this thread; a thread that already has it (in
    // any apartment) keeps what it has.
    if (!platform_->com_initialized) {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        platform_->com_initialized = result == S_OK || result == S_FALSE;
    }
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&platform_->graph)))) {
        platform_->graph = nullptr;
        return;
    }
    platform_->graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&platform_->control));
    platform_->graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&platform_->events));
    platform_->graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&platform_->audio));
    platform_->graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&platform_->seeking));

    const std::vector<wchar_t> name = to_wide(file_name);
    if (!is_disk_file(name))
        return;
    const HRESULT rendered = platform_->graph->RenderFile(name.data(), nullptr);
    if (FAILED(rendered))
        return;
    keep_sound_only(platform_->graph);
    loaded_ = true;
    // Without audio hardware RenderFile still succeeds, and the graph runs on
    // the system clock, silently.
    if (rendered != VFW_S_AUDIO_NOT_RENDERED)
        output_name_ = "DirectShow's default audio renderer";
    if (platform_->seeking != nullptr) {
        platform_->seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        LONGLONG length = 0;
        if (SUCCEEDED(platform_->seeking->GetDuration(&length)))
            duration_ = length;
    }
}

std::int64_t SoundtrackPlayer::position()
{
    if (!loaded_)
        return -1;
    if (platform_->failed)
        return platform_->silent.position(std::chrono::steady_clock::now());

    // An error that stopped the graph, or its audio device gone: the silent
    // clock goes on from the position last reported.
    if (platform_->events != nullptr) {
        long code = 0;
        LONG_PTR first = 0, second = 0;
        std::string error;
        while (platform_->events->GetEvent(&code, &first, &second, 0) == S_OK) {
            if (error.empty())
                error = fault_text(code, first, second);
            platform_->events->FreeEventParams(code, first, second);
        }
        if (!error.empty()) {
            failed_at_ = platform_->last_position;
            output_error_ = error;
            platform_->failed = true;
            const auto now = std::chrono::steady_clock::now();
            platform_->silent.start(platform_->last_position, duration_, platform_->playing, now);
            platform_->silent.set_rate(platform_->rate, now);
            if (platform_->control != nullptr)
                platform_->control->Stop();
            return platform_->silent.position(std::chrono::steady_clock::now());
        }
    }

    if (platform_->seeking == nullptr)
        return -1;
    LONGLONG at = -1;
    if (FAILED(platform_->seeking->GetCurrentPosition(&at)))
        return -1;
    platform_->last_position = at;
    return at;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || platform_->graph == nullptr || position < 0)
        return;
    if (platform_->failed) {
        platform_->silent.seek(position, std::chrono::steady_clock::now());
        return;
    }
    // IMediaPosition counts in seconds (REFTIME). Stopped or paused, Run()
    // starts from here; a running graph goes on from here at once.
    IMediaPosition* media_position = nullptr;
    if (FAILED(platform_->graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&media_position))))
        return;
    media_position->put_CurrentPosition(static_cast<REFTIME>(position) / 1e7);
    media_position->Release();
    platform_->last_position = position;
}

bool SoundtrackPlayer::set_rate(double rate)
{
    if (!loaded_ || !(rate > 0.0))
        return false;
    if (platform_->failed) {
        platform_->silent.set_rate(rate, std::chrono::steady_clock::now());
        platform_->rate = rate;
        return true;
    }
    // A renderer that cannot play at the rate refuses it; the graph then
    // goes on at full speed.
    if (platform_->seeking != nullptr && SUCCEEDED(platform_->seeking->SetRate(rate))) {
        platform_->rate = rate;
        return true;
    }
    if (platform_->seeking != nullptr)
        platform_->seeking->SetRate(1.0);
    platform_->rate = 1.0;
    return rate == 1.0;
}

void SoundtrackPlayer::play()
{
    if (loaded_)
        platform_->set_playing(true, [](IMediaControl* control) { return control->Run(); });
}

void SoundtrackPlayer::stop()
{
    if (loaded_)
        platform_->set_playing(false, [](IMediaControl* control) { return control->Stop(); });
}

void SoundtrackPlayer::pause()
{
    // Pause() holds the graph where it is; Stop() would also release the
    // renderer's resources and, for some sources, rewind.
    if (loaded_)
        platform_->set_playing(false, [](IMediaControl* control) { return control->Pause(); });
}

void SoundtrackPlayer::release()
{
    if (platform_->control != nullptr)
        platform_->control->Stop();
    give_back(platform_->graph);
    give_back(platform_->control);
    give_back(platform_->events);
    give_back(platform_->audio);
    give_back(platform_->seeking);
    loaded_ = false;
    platform_->failed = false;
    platform_->playing = false;
    platform_->last_position = 0;
    platform_->rate = 1.0;
    platform_->silent.set_rate(1.0, std::chrono::steady_clock::now());
    output_name_.clear();
    failed_at_ = -1;
    output_error_.clear();
    if (platform_->com_initialized) {
        CoUninitialize();
        platform_->com_initialized = false;
    }
}

}  // namespace vesk
