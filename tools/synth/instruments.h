#pragma once
// The instruments, found by name (the name a track gives in song.cpp).

#include <memory>
#include <string_view>

#include "score.h"
#include "voice.h"

namespace vesk::synth {

// Makes the voice that plays one note.
using MakeVoice = std::unique_ptr<Voice> (*)(const Note&);

// The instrument called `name`; throws std::logic_error if there is none.
MakeVoice instrument(std::string_view name);

}  // namespace vesk::synth
