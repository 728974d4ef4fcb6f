/*
 * Plays a soundtrack through a DirectShow filter graph. open() builds the graph and asks it for
 * the interfaces that position(), play() and stop() work through; until loaded_ is set these do
 * nothing or return -1. release() undoes all of it and is also open()'s first step, so opening
 * again starts afresh.
 */
#include "soundtrack_player.h"

#include <dshow.h>
#include <windows.h>

#include <vector>

namespace vesk {
namespace {

template <typename T>
void give_back(T*& pointer)
{
    // Nulling the caller's pointer as well lets release() run twice: the second time there is
    // nothing to give back.
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}

std::vector<wchar_t> to_wide(const std::string& text)
{
    // With -1 the length includes the terminator, so "a.mp3" gives 6; a failed conversion gives 0
    // and the result is an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(length > 0 ? length : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

}  // namespace

void SoundtrackPlayer::open(const std::string& file_name)
{
    release();
    loaded_ = false;
    // The graph needs COM on this thread; a thread that already has it (in
    // any apartment) keeps what it has.
    if (!com_initialized_) {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE (COM was already initialized here) also needs a matching CoUninitialize(); a
        // failed call must not get one.
        com_initialized_ = result == S_OK || result == S_FALSE;
    }
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_)))) {
        graph_ = nullptr;
        return;
    }
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
    graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_));
    graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));

    const std::vector<wchar_t> name = to_wide(file_name);
    if (FAILED(graph_->RenderFile(name.data(), nullptr)))
        return;
    loaded_ = true;
    if (seeking_ != nullptr) {
        // Media time counts in 100-nanosecond units, so lengths and positions need no conversion.
        seeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        LONGLONG length = 0;
        if (SUCCEEDED(seeking_->GetDuration(&length)))
            duration_ = length;
    }
}

std::int64_t SoundtrackPlayer::position()
{
    if (!loaded_ || seeking_ == nullptr)
        return -1;
    LONGLONG at = -1;
    if (FAILED(seeking_->GetCurrentPosition(&at)))
        return -1;
    return at;
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (!loaded_ || graph_ == nullptr || position < 0)
        return;
    // IMediaPosition counts in seconds (REFTIME); the graph is still stopped,
    // so Run() starts from here.
    IMediaPosition* media_position = nullptr;
    if (FAILED(graph_->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&media_position))))
        return;
    // For example, 15,000,000 units become 1.5 seconds.
    media_position->put_CurrentPosition(static_cast<REFTIME>(position) / 1e7);
    media_position->Release();
}

void SoundtrackPlayer::play()
{
    if (loaded_ && control_ != nullptr)
        control_->Run();
}

void SoundtrackPlayer::stop()
{
    if (loaded_ && control_ != nullptr)
        control_->Stop();
}

void SoundtrackPlayer::release()
{
    if (control_ != nullptr)
        control_->Stop();
    // Each pointer holds its own reference to the graph, so all must be given back before
    // CoUninitialize() below.
    give_back(graph_);
    give_back(control_);
    give_back(events_);
    give_back(audio_);
    give_back(seeking_);
    loaded_ = false;
    if (com_initialized_) {
        CoUninitialize();
        com_initialized_ = false;
    }
}

}  // namespace vesk
