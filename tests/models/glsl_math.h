#pragma once
// The small pieces of GLSL arithmetic the CPU models are written in: the
// three-component vector and the scalar built-ins whose definitions differ
// from (or are missing in) the C++ library.
//
// Vec3 is templated on the scalar so that a model can run in double for the
// prediction and in float where a test repeats the driver's single-precision
// arithmetic. Every operation is written out component by component in the
// order the models have always used, so the numbers they give do not depend
// on this header.

#include <algorithm>
#include <cmath>

namespace vesk::testing {

template <class T>
struct Vec3 {
    T x = 0, y = 0, z = 0;

    Vec3() = default;
    constexpr Vec3(T a, T b, T c) : x(a), y(b), z(c) {}
    // All three components the same.
    constexpr explicit Vec3(T a) : x(a), y(a), z(a) {}

    // Component 0, 1 or 2 (x, y, z), for models that loop over channels.
    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

using Vec3d = Vec3<double>;

// clang-format off
template <class T> Vec3<T> operator+(Vec3<T> a, Vec3<T> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <class T> Vec3<T> operator-(Vec3<T> a, Vec3<T> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <class T> Vec3<T> operator-(Vec3<T> a) { return {-a.x, -a.y, -a.z}; }
// Component-wise product and quotient.
template <class T> Vec3<T> operator*(Vec3<T> a, Vec3<T> b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
template <class T> Vec3<T> operator/(Vec3<T> a, Vec3<T> b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
template <class T> Vec3<T> operator*(Vec3<T> a, T s) { return {a.x * s, a.y * s, a.z * s}; }
template <class T> Vec3<T> operator*(T s, Vec3<T> a) { return a * s; }

template <class T> T dot(Vec3<T> a, Vec3<T> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class T> T length(Vec3<T> a) { return std::sqrt(dot(a, a)); }
template <class T> Vec3<T> normalize(Vec3<T> a) { return a * (T(1) / length(a)); }
template <class T> Vec3<T> cross(Vec3<T> a, Vec3<T> b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The incident direction i mirrored at the plane of unit normal n.
template <class T> Vec3<T> reflect(Vec3<T> i, Vec3<T> n) { return i - n * (T(2) * dot(n, i)); }

// Component-wise absolute value, and maximum with a scalar.
template <class T> Vec3<T> abs3(Vec3<T> a) { return {std::abs(a.x), std::abs(a.y), std::abs(a.z)}; }
// clang-format on
template <class T>
Vec3<T> max3(Vec3<T> a, T m)
{
    return {std::max(a.x, m), std::max(a.y, m), std::max(a.z, m)};
}

}  // namespace vesk::testing

// GLSL's scalar built-ins, spelled as the shaders spell them and computed as
// the GLSL definitions state them.
namespace vesk::glsl {

// clang-format off
// Floored modulo x - y floor(x / y): in [0, y) also for negative x, unlike
// std::fmod.
template <class T> T mod(T x, T y) { return x - y * std::floor(x / y); }

// x - floor(x), in [0, 1).
template <class T> T fract(T x) { return x - std::floor(x); }

template <class T> T clamp(T x, T lo, T hi) { return std::min(std::max(x, lo), hi); }

// Linear blend x (1 - a) + y a.
template <class T> T mix(T x, T y, T a) { return x * (T(1) - a) + y * a; }
// clang-format on

// Hermite step between the edges e0 and e1.
template <class T>
T smoothstep(T e0, T e1, T x)
{
    const T c = clamp((x - e0) / (e1 - e0), T(0), T(1));
    return c * c * (T(3) - T(2) * c);
}

}  // namespace vesk::glsl
