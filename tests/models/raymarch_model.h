#pragma once
// CPU twin of the ray-marching framework (shaders/lib/raymarch.glsl): the
// sphere-tracing renderer of the traced scenes (marcher, two-material Phong
// lighting, occlusion, shadows, reflections, fog, vignette), its distance
// helpers, camera and the warped background coordinate. Written straight
// from the rendering rules, independently of the shader text, so the tests
// can predict single pixels of the rendered frames. Templated on the scalar
// type: double gives the prediction, jittered evaluations tell whether a
// pixel is stable enough (far from silhouettes and from on/off decisions of
// shadow and occlusion rays) to be compared with the driver's float maths
// (tests/support/traced_compare.h).

#include "frame_geometry.h"
#include "glsl_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace vesk::raymarch {

using vesk::testing::Vec3;
using vesk::testing::Vec3d;

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;

// The point in a frame turned by the three angles, z first, then y, then x.
template <class T>
Vec3<T> rotate(Vec3<T> p, T ax, T ay, T az)
{
    const T sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    const T sz = std::sin(az), cz = std::cos(az);
    const T x1 = cz * p.x + sz * p.y, y1 = -sz * p.x + cz * p.y, z1 = p.z;
    const T x2 = cy * x1 - sy * z1, y2 = y1, z2 = sy * x1 + cy * z1;
    return {x2, cx * y2 + sx * z2, -sx * y2 + cx * z2};
}

template <class T>
T sdfBox(Vec3<T> p, Vec3<T> b)
{
    const Vec3<T> q = abs3(p) - b;
    return length(max3(q, T(0))) + std::min(std::max(q.x, std::max(q.y, q.z)), T(0));
}

template <class T>
T smoothUnion(T a, T b, T k)
{
    return -std::log(std::max(T(0.0001), std::exp(-k * a) + std::exp(-k * b))) / k;
}

template <class T>
T smoothUnionRG(T a, int groupA, T b, int groupB, T k, int& group, T& ratio)
{
    const T dist = smoothUnion(a, b, k);
    const T dA = std::abs(dist - a), dB = std::abs(dist - b);
    ratio = (dA + dB == T(0)) ? T(0) : T(1) - dA / (dA + dB);
    group = dA <= dB ? groupA : groupB;
    return dist;
}

// 1 / (r^2 + 1)^2 with r the aspect-corrected distance from the centre in
// half-heights, times the falloff.
template <class T>
T vignette(T fx, T fy, T falloff)
{
    const T qx = (fx / T(kWidth) - T(0.5)) * (T(kWidth) / T(kHeight)) * T(2);
    const T qy = (fy / T(kHeight) - T(0.5)) * T(2);
    const T r = std::sqrt(qx * qx + qy * qy) * falloff;
    return T(1) / ((r * r + T(1)) * (r * r + T(1)));
}

// The flowing coordinate warp of the grey backgrounds; (fx, fy) is the
// pixel-centre coordinate.
template <class T>
std::array<T, 2> warpedCoord(T fx, T fy, T t)
{
    T u = fx / T(kWidth), v = fy / T(kHeight);
    const T a1 = T(5.1823) * ((u + T(0.07365) * t) * T(1.836) + (v + T(0.8434) * t) * T(0.354));
    const T a2 = T(4.2846) * ((u + T(0.08635) * t) * T(1.5836) + (v + T(0.9316) * t) * T(0.7354));
    const T a3 = T(3.3741) * ((u + T(0.06734) * t) * T(1.5436) + (v + T(0.8904) * t) * T(0.9785));
    u += T(0.25) * (std::sin(a1) + std::sin(a2) + std::sin(a3));
    v += T(0.125) * (std::cos(a1) + std::cos(a2) + std::cos(a3));
    u += T(0.125) * std::sin(T(4.7364) * (u + T(0.335) * std::sin(T(0.6345) * t)));
    v += T(0.125) * std::sin(T(9.3457) * (u + T(0.1535) * std::sin(T(0.2846) * t)));
    return {u, v};
}

// Camera: normalized view ray of a pixel centre with the 60-degree argument
// (the z term uses the full height), then turned to look at the origin.
template <class T>
Vec3<T> worldRay(Vec3<T> eye, T fx, T fy)
{
    const T pi = std::acos(T(-1));
    const Vec3<T> d = normalize(
        Vec3<T>(fx - T(kWidth) / 2, fy - T(kHeight) / 2, -T(kHeight) / std::tan(T(60) * pi / T(180) / T(2))));
    const Vec3<T> f = normalize(Vec3<T>(0) - eye);
    const Vec3<T> s = normalize(cross(f, Vec3<T>(0, 1, 0)));
    const Vec3<T> u = cross(s, f);
    return s * d.x + u * d.y - f * d.z;
}

// The pixel-centre coordinate (x from the left, y from the bottom) that the
// ray from `eye` towards the world point `p` passes through.
template <class T>
std::array<T, 2> project(Vec3<T> eye, Vec3<T> p)
{
    const T pi = std::acos(T(-1));
    const Vec3<T> f = normalize(Vec3<T>(0) - eye);
    const Vec3<T> s = normalize(cross(f, Vec3<T>(0, 1, 0)));
    const Vec3<T> u = cross(s, f);
    const Vec3<T> w = p - eye;
    const T focal = T(kHeight) / std::tan(T(60) * pi / T(180) / T(2));
    const T along = dot(w, f);
    return {T(kWidth) / 2 + focal * dot(w, s) / along, T(kHeight) / 2 + focal * dot(w, u) / along};
}

template <class T>
struct TracedScene {
    std::function<T(Vec3<T>, int&, T&)> sdf;
    T epsilon = T(0.001);
    int maxReflectionDepth = 5;
    T vignetteFalloff = T(1);
    T lightIntensity = T(1);
    Vec3<T> color1, color2;  // material colours as used (already raised where a scene does that)
    Vec3<T> light2;
    bool fog = true;
    // Colour of a primary miss, before the vignette.
    std::function<Vec3<T>(T, T)> background;
};

// What the trace of one pixel gives: the output colour before the final
// power step, and how the primary ray ended.
template <class T>
struct Trace {
    Vec3<T> color;
    bool primaryHit = false;
    int hits = 0;
};

template <class T>
class Tracer {
public:
    explicit Tracer(const TracedScene<T>& scene) : s_(scene) {}

    T march(Vec3<T> ori, Vec3<T> dir, T end, int& group, T& ratio) const
    {
        T depth = 0;
        group = -1;
        for (int i = 0; i < 200; ++i) {
            const T d = s_.sdf(ori + dir * depth, group, ratio);
            if (d < s_.epsilon)
                return depth;
            depth += d * T(0.65);
            if (depth >= end)
                return end;
        }
        return end;
    }

    Vec3<T> normal(Vec3<T> p) const
    {
        int g;
        T r;
        const T e = s_.epsilon;
        const T d0 = s_.sdf(p, g, r);
        return normalize(Vec3<T>(s_.sdf(p + Vec3<T>(e, 0, 0), g, r) - d0, s_.sdf(p + Vec3<T>(0, e, 0), g, r) - d0,
                                 s_.sdf(p + Vec3<T>(0, 0, e), g, r) - d0));
    }

    Vec3<T> phongLight(Vec3<T> kd, Vec3<T> ks, T alpha, Vec3<T> p, Vec3<T> eye, Vec3<T> n, Vec3<T> lightPos) const
    {
        const Vec3<T> L = normalize(lightPos - p);
        const Vec3<T> V = normalize(eye - p);
        const Vec3<T> R = normalize(reflect(-L, n));
        const T ln = dot(L, n), rv = dot(R, V);
        const Vec3<T> intensity(s_.lightIntensity);
        if (ln < 0)
            return Vec3<T>(0);
        if (rv < 0)
            return intensity * (kd * ln);
        return intensity * (kd * ln + ks * std::pow(rv, alpha));
    }

    Vec3<T> phong(Vec3<T> color, T alpha, Vec3<T> p, Vec3<T> eye, Vec3<T> n) const
    {
        return Vec3<T>(T(0.5)) * (color * T(0.5)) +
               phongLight(color, Vec3<T>(1), alpha, p, eye, n, Vec3<T>(8, 14, 18)) +
               phongLight(color, Vec3<T>(1), alpha, p, eye, n, s_.light2);
    }

    Trace<T> render(Vec3<T> eye, T fx, T fy) const
    {
        const T maxDist = 50;
        const T vig = vignette(fx, fy, s_.vignetteFalloff);
        Vec3<T> dir = worldRay(eye, fx, fy);
        Vec3<T> color(0);
        Trace<T> out;
        for (int pass = 0; pass <= s_.maxReflectionDepth; ++pass) {
            int group = -1;
            T ratio = 0;
            T dist = march(eye, dir, maxDist, group, ratio);
            if (dist > maxDist - s_.epsilon) {
                out.color = (pass == 0 ? s_.background(fx, fy) : color) * vig;
                return out;
            }
            if (pass == 0)
                out.primaryHit = true;
            ++out.hits;
            dist -= s_.epsilon;
            const Vec3<T> p = eye + dir * dist;
            const Vec3<T> n = normal(p);
            const Vec3<T> c1 = phong(s_.color1, T(1000), p, eye, n);
            const Vec3<T> c2 = phong(s_.color2, T(20), p, eye, n);
            const Vec3<T> blended = c1 * ratio + c2 * (T(1) - ratio);
            color = pass == 0 ? blended : color * T(0.75) + blended * T(0.25);
            if (s_.fog)
                color = color * std::exp(T(-0.0008) * dist * dist * dist);
            int g;
            T r;
            if (pass == 0) {
                const T a = march(p, n, T(1), g, r);
                if (a < T(1) - s_.epsilon)
                    color = color * glsl::smoothstep(T(0), T(1), a / (T(1) - s_.epsilon));
            }
            for (const Vec3<T>& light : {Vec3<T>(8, 14, 18), s_.light2}) {
                const Vec3<T> v = light - p;
                const T len = length(v);
                if (march(p, v * (T(1) / len), maxDist, g, r) < len)
                    color = color * T(0.8);
            }
            eye = p;
            dir = reflect(dir, n);
        }
        out.color = color * vig;
        return out;
    }

private:
    const TracedScene<T>& s_;
};

}  // namespace vesk::raymarch
