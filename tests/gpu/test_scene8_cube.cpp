// Scene 8 textured cube (pass 4, render target B): the camera, the missed
// pixels, and which wave layer each face shows, checked against a CPU ray
// cast that reads the layers the first three passes stored.

#include "models/texture_read.h"
#include "scene_render.h"
#include "shader_program.h"
#include "shader_texts.h"
#include "test_scene8_waves_cube_model.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vesk::testing;
namespace s8 = vesk::scene8;

struct SceneShots {
    Shot layers[3];  // A (red), C (blue), D (purple-green)
    Shot cube;       // B
};

SceneShots render_scene8(float time)
{
    SceneShots s;
    for (int layer = 0; layer < 3; ++layer)
        s.layers[layer] = render(s8::kScene, time, {}, layer + 1);
    s.cube = render(s8::kScene, time, {}, s8::kCubePass);
    return s;
}

struct PixelTally {
    int misses = 0;
    int faces[3] = {0, 0, 0};
};

// Checks target B on a grid of pixels against the CPU ray cast from `camera`:
// every stable miss is exactly black, every stable hit shows the layer of its
// face pair at the face's texture coordinate. The layer read is linear, from
// the 8-bit texels of the captured layer; the driver's filtering weights are
// of limited precision, hence two 8-bit steps of tolerance. With `slack`
// texels of doubt about the texture coordinate (a camera given to four
// decimals), any value the layer takes within that distance is accepted too.
bool within_layer_range(const Shot& layer, const std::array<double, 2>& uv, double slack, int channel, int value)
{
    double lo = 1.0, hi = 0.0;
    for (int dv = -2; dv <= 2; ++dv)
        for (int du = -2; du <= 2; ++du) {
            const double v = vesk::texture::linear(layer, uv[0] + du * slack / 2 / s8::kWidth,
                                                   uv[1] + dv * slack / 2 / s8::kHeight, channel);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return value >= to8(lo) - 2 && value <= to8(hi) + 2;
}

PixelTally check_cube_picture(const SceneShots& shots, const s8::Camera& camera, float time, int step,
                              double slack = 0.0)
{
    const s8::Mat3 rotation = s8::cube_rotation(time);
    PixelTally tally;
    int failures = 0;
    for (int py = 1; py < s8::kHeight; py += step)
        for (int px = 1; px < s8::kWidth; px += step) {
            s8::CubeHit hit;
            if (!s8::stable_hit(camera, rotation, px, py, hit))
                continue;
            const Rgb got = shots.cube.frag(px, py);
            if (hit.axis < 0) {
                ++tally.misses;
                if (got != Rgb{0, 0, 0} && ++failures <= 5)
                    ADD_FAILURE() << "missed pixel (" << px << ", " << py << ") at time " << time
                                  << " is not black: " << got[0] << " " << got[1] << " " << got[2];
                continue;
            }
            ++tally.faces[hit.axis];
            const auto uv = s8::face_uv(hit.axis, hit.point);
            const s8::Vec3 want = vesk::texture::linear_rgb(shots.layers[hit.axis], uv[0], uv[1]);
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(got[ch] - to8(want[ch])) > 2 &&
                    !(slack > 0 && within_layer_range(shots.layers[hit.axis], uv, slack, ch, got[ch])) &&
                    ++failures <= 5)
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") at time " << time << " on the faces of axis "
                                  << hit.axis << ", channel " << ch << ": " << got[ch] << " vs " << to8(want[ch]);
        }
    EXPECT_EQ(failures, 0) << "time " << time;
    return tally;
}

// At scene start the camera stands at about (-0.2466, 0, 1.7544), looking at
// the origin. The picture must be the cube as seen from there.
TEST(Scene8Cube, AtSceneStartTheCubeIsSeenFromTheCameraItsOrbitStartsAt)
{
    const SceneShots shots = render_scene8(0.0f);
    vesk::testing::save_png(shots.cube, "scene8_cube_t0");
    const s8::Camera stated = s8::camera_at({-0.2466, 0.0, 1.7544});
    // Rounding the position to 1e-4 moves face points by about as much,
    // some 0.2 texels on the squeezed layers: allow half a texel.
    const PixelTally tally = check_cube_picture(shots, stated, 0.0f, 5, 0.5);
    EXPECT_GT(tally.misses, 1000);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_GT(tally.faces[axis], 500) << "faces of axis " << axis << " hardly visible";
}

// Along the scene: the camera circles and breathes (nearest about 5.15 s,
// farthest about 11.43 s), the cube spins. Every stable miss is exactly
// black, and each face pair shows its own layer: x faces the red one (A),
// y faces the blue one (C), z faces the purple-green one (D).
class Scene8CubeAtTime : public ::testing::TestWithParam<float> {};

TEST_P(Scene8CubeAtTime, MissesAreBlackAndEachFacePairShowsItsLayer)
{
    const float time = GetParam();
    const SceneShots shots = render_scene8(time);
    const PixelTally tally = check_cube_picture(shots, s8::camera_at(s8::camera_origin(time)), time, 4);
    EXPECT_GT(tally.misses, 1000);
    EXPECT_GT(tally.faces[0] + tally.faces[1] + tally.faces[2], 5000);
}

INSTANTIATE_TEST_SUITE_P(SceneTimes, Scene8CubeAtTime, ::testing::Values(2.6f, 5.15f, 8.0f, 11.43f, 14.9f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "t" + std::to_string(static_cast<int>(info.param * 100));
                         });

// The camera's own numbers: azimuth 0.4 t and distance 1.35 + 0.5 cos(0.5 t)
// on the shifted clock put it near (-0.2466, 0, 1.7544) at scene start. The
// picture check above uses the stated position; this one ties the orbit
// used for the later times to it.
TEST(Scene8Cube, TheOrbitStartsAtTheStatedPosition)
{
    const s8::Vec3 origin = s8::camera_origin(0.0f);
    EXPECT_NEAR(origin[0], -0.2466, 1e-4);
    EXPECT_NEAR(origin[1], 0.0, 1e-12);
    EXPECT_NEAR(origin[2], 1.7544, 1e-4);
    EXPECT_NEAR(length(origin), 1.7717, 1e-4);
}

// ---------------------------------------------------------------------------
// The entry test and the face colouring on chosen rays. Exact ties between
// entry planes are too rare among the frame's rays to be met there, so the
// cube pass's own functions are run on rays built to tie: the pass text with
// its main renamed, followed by a probe main that casts one ray into the
// unrotated box and writes either the face colour or the entry normal.

const char* const kProbeVertex = R"(#version 330 core
out vec2 texcoord;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    texcoord = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kProbeMain = R"(
#undef main
uniform vec3 probeOrigin;
uniform vec3 probeDirection;
uniform int probeNormal;
void main()
{
    vec4 hit = boxIntersect(probeOrigin, probeDirection, mat4(1.0), mat4(1.0), BOX_HALF_EXTENT);
    vec3 q = probeOrigin + hit.x * probeDirection;
    if (probeNormal == 1)
        fragColor = vec4(hit.yzw * 0.5 + 0.5, 1.0);
    else
        fragColor = vec4(faceColor(q, hit.yzw), 1.0);
}
)";

std::string cube_pass_text()
{
    return vesk::shader_texts::fragment(vesk::ProgramName::scene8_cube).text;
}

class CubeProbe {
public:
    CubeProbe()
    {
        std::string text = cube_pass_text();
        const size_t line_end = text.find('\n');
        text.insert(line_end + 1, "#define main cubePassMain\n");
        text += kProbeMain;
        program_ = vesk::build_program(kProbeVertex, text);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glGenFramebuffers(1, &framebuffer_);
    }
    ~CubeProbe()
    {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteProgram(program_);
    }

    // The probe's 8-bit output for one ray; the layers are read from the
    // textures on units 0, 2 and 3, as in the demo.
    Rgb run(const s8::Vec3& origin, const s8::Vec3& direction, bool normal)
    {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glViewport(0, 0, 1, 1);
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "iChannelC0"), 0);
        glUniform1i(glGetUniformLocation(program_, "iChannelC1"), 2);
        glUniform1i(glGetUniformLocation(program_, "iChannelC2"), 3);
        glUniform3f(glGetUniformLocation(program_, "probeOrigin"), float(origin[0]), float(origin[1]),
                    float(origin[2]));
        glUniform3f(glGetUniformLocation(program_, "probeDirection"), float(direction[0]), float(direction[1]),
                    float(direction[2]));
        glUniform1i(glGetUniformLocation(program_, "probeNormal"), normal ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        unsigned char pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glViewport(0, 0, s8::kWidth, s8::kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        return {pixel[0], pixel[1], pixel[2]};
    }

    bool linked() const
    {
        GLint ok = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    }

private:
    GLuint program_ = 0, colour_ = 0, framebuffer_ = 0;
};

struct ProbeCase {
    const char* name;
    s8::Vec3 origin, direction;
    std::array<int, 3> normal;  // expected entry normal
};

// Rays into the unrotated box. Rays with equal origin and direction
// components on two or three axes meet their entry planes at the same
// distance, so the tie is exact in any arithmetic.
const ProbeCase kProbeCases[] = {
    {"x face", {2.0, 0.1, -0.2}, {-1.0, 0.001, 0.002}, {1, 0, 0}},
    {"y face", {-0.3, -2.0, 0.15}, {0.002, 1.0, 0.001}, {0, -1, 0}},
    {"z face", {0.2, 0.35, 2.0}, {0.001, -0.002, -1.0}, {0, 0, 1}},
    {"edge of +x and +y", {2.0, 2.0, 0.1}, {-1.0, -1.0, 0.001}, {1, 1, 0}},
    {"edge of +x and -y", {2.0, -2.0, -0.25}, {-1.0, 1.0, 0.002}, {1, -1, 0}},
    {"edge of +y and +z", {0.3, 2.0, 2.0}, {0.001, -1.0, -1.0}, {0, 1, 1}},
    {"corner +x +y +z", {2.0, 2.0, 2.0}, {-1.0, -1.0, -1.0}, {1, 1, 1}},
};

TEST(Scene8CubeEntry, AnEdgeWhereEntryPlanesTieSumsTheLayersOfBothFaces)
{
    const float time = 3.0f;
    const SceneShots shots = render_scene8(time);  // leaves the layers in A, C and D
    CubeProbe probe;
    ASSERT_TRUE(probe.linked());
    bool sum_differs_from_each_layer = false;
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        const Rgb normal = probe.run(c.origin, c.direction, true);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(normal[i], to8(0.5 + 0.5 * c.normal[i]), 1) << "normal component " << i;

        // Entry point and the sum of the layers of the entered faces.
        int entry_axis = 0;
        while (c.normal[entry_axis] == 0)
            ++entry_axis;
        const double distance = (c.normal[entry_axis] * 0.5 - c.origin[entry_axis]) / c.direction[entry_axis];
        const s8::Vec3 q = c.origin + c.direction * distance;
        s8::Vec3 sum{0, 0, 0};
        std::vector<s8::Vec3> terms;
        for (int axis = 0; axis < 3; ++axis) {
            if (c.normal[axis] == 0)
                continue;
            const auto uv = s8::face_uv(axis, q);
            terms.push_back(vesk::texture::linear_rgb(shots.layers[axis], uv[0], uv[1]));
            sum = sum + terms.back();
        }
        const Rgb colour = probe.run(c.origin, c.direction, false);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(colour[ch], to8(sum[ch]), 2) << "channel " << ch;
        if (terms.size() > 1) {
            bool differs_from_all = true;
            for (const s8::Vec3& term : terms) {
                int largest = 0;
                for (int ch = 0; ch < 3; ++ch)
                    largest = std::max(largest, std::abs(to8(sum[ch]) - to8(term[ch])));
                differs_from_all = differs_from_all && largest > 20;
            }
            sum_differs_from_each_layer = sum_differs_from_each_layer || differs_from_all;
        }
    }
    // At least one tie lands where the summed colour is told apart from
    // either face's colour alone.
    EXPECT_TRUE(sum_differs_from_each_layer);
}

}  // namespace
