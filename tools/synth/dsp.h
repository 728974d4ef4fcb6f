#pragma once
// Building blocks of the instruments and effects: noise, oscillators,
// filters, envelopes and conversions. All in single precision, computed the
// same way on every platform.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "synth.h"

namespace vesk::synth {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = float(kSampleRate);

// Decibels to a linear gain, and MIDI note numbers to hertz.
inline float db_to_gain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

inline float midi_to_hz(float m)
{
    return 440.0f * std::pow(2.0f, (m - 69.0f) / 12.0f);
}

// White noise from a 32-bit xorshift generator, in [-1, 1).
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed != 0 ? seed : 1) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(std::int32_t(state)) * (1.0f / 2147483648.0f);
    }
};

// sin(2 pi p) for a phase p in [0, 1), from a parabola with one correction
// step (error below 0.1 %): cheap, and the same on every platform.
inline float sine01(float p)
{
    const float x = p < 0.5f ? p : p - 1.0f;  // [-0.5, 0.5)
    const float y = 8.0f * x * (1.0f - 2.0f * std::fabs(x));
    return y + 0.225f * (y * std::fabs(y) - y);
}

inline float wrap01(float p)
{
    return p >= 1.0f ? p - 1.0f : p;
}

// Soft saturation shaped like tanh, reaching exactly +-1 at |x| = 3.
inline float saturate(float x)
{
    if (x >= 3.0f)
        return 1.0f;
    if (x <= -3.0f)
        return -1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Band-limited step correction for a discontinuity at phase 0.
inline float poly_blep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

struct Saw {
    float phase = 0;
    float tick(float dt)
    {
        const float v = 2.0f * phase - 1.0f - poly_blep(phase, dt);
        phase = wrap01(phase + dt);
        return v;
    }
};

struct Square {
    float phase = 0;
    float tick(float dt)
    {
        float v = phase < 0.5f ? 1.0f : -1.0f;
        v += poly_blep(phase, dt);
        v -= poly_blep(wrap01(phase + 0.5f), dt);
        phase = wrap01(phase + dt);
        return v;
    }
};

// State-variable filter (trapezoidal integration), stable under fast
// modulation of its cutoff.
struct Svf {
    float ic1 = 0, ic2 = 0;
    float a1 = 1, a2 = 0, a3 = 0, k = 2;
    float low = 0, band = 0, high = 0;

    void set(float cutoff, float resonance)
    {
        cutoff = std::clamp(cutoff, 20.0f, 0.45f * kRate);
        const float g = std::tan(float(kPi) * cutoff / kRate);
        k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.96f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void tick(float v0)
    {
        const float v3 = v0 - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

struct OnePole {
    float y = 0, a = 0;
    void set(float cutoff) { a = 1.0f - std::exp(-2.0f * float(kPi) * cutoff / kRate); }
    float lowpass(float x) { return y += a * (x - y); }
    float highpass(float x) { return x - lowpass(x); }
};

// Exponential decay from `start` at `per_second` nepers a second.
struct Decay {
    float value = 1, factor = 1;
    Decay() = default;
    explicit Decay(float per_second, float start = 1.0f) : value(start), factor(std::exp(-per_second / kRate)) {}
    float next()
    {
        const float v = value;
        value *= factor;
        return v;
    }
};

// Linear attack, held while the note is held, exponential release after.
struct Envelope {
    float attack_step;
    std::int64_t held;
    Decay release;
    Envelope(float attack_s, std::int64_t held_samples, float release_s)
        : attack_step(attack_s > 0 ? 1.0f / (attack_s * kRate) : 1.0f), held(held_samples), release(1.0f / release_s)
    {
    }
    float next(std::int64_t i)
    {
        float a = std::min(1.0f, float(i) * attack_step);
        if (i >= held)
            a *= release.next();
        return a;
    }
};

inline void pan_gains(float pan, float& l, float& r)
{
    const float angle = (pan + 1.0f) * float(kPi) * 0.25f;
    l = std::cos(angle) * float(std::sqrt(2.0));
    r = std::sin(angle) * float(std::sqrt(2.0));
}

constexpr int kControlBlock = 32;  // samples between filter coefficient updates

// Ramps a value linearly over the note's held part, and holds it after.
struct NoteRamp {
    float from, to, per_sample;
    NoteRamp(float a, float b, std::int64_t held) : from(a), to(b), per_sample(held > 0 ? 1.0f / float(held) : 0.0f)
    {
    }
    float at(std::int64_t i) const { return from + (to - from) * std::min(1.0f, float(i) * per_sample); }
};

}  // namespace vesk::synth
