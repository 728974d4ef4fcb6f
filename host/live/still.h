#pragma once
// The live mode's S key: the frame on screen as a 1920x1080 PNG file, the
// picture vesk-capture makes of the same scene and time. The pass chain is
// drawn again into an offscreen picture of its own, read back top row first
// and written with the capture tool's writer (png_file.h), so the window's
// size and the status line do not show in it.

#include "pass_chain.h"

#include <string>

namespace vesk {

// The file name of the still of `scene` at scene time `time` (seconds) with
// the music at `music` seconds: "vesk-scene7-7.250s-157.250.png".
std::string still_name(int scene, float time, double music);

// `time` as still_name() writes it, read back: what `vesk-capture --time`
// takes from the name.
float still_time(float time);

// Draws `scene` at `time` with `resources`' programs and targets into a
// 1920x1080 picture and writes it as the PNG file `path`. False when the
// picture or the file could not be made. Binds `resources`' screen
// framebuffer again, with the frame's viewport. Needs the context.
bool write_still(int scene, float time, const PassResources& resources, const std::string& path);

}  // namespace vesk
