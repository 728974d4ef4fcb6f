// The shader libraries of the traced scenes (the ray-marching framework and
// the block-letter logo), exercised through small probe passes:
// each probe is a fragment shader made of the library texts as they are in
// the shaders folder plus a few lines that evaluate one function for a row of
// inputs, drawn by the driver into a float target and read back exactly.
#include "models/logo_model.h"
#include "models/raymarch_model.h"
#include "scene_render.h"
#include "shader_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk::testing;

namespace {

using Vec4 = std::array<float, 4>;

std::string readShaderFile(const std::string& relative)
{
    std::ifstream in(std::string(VESK_SHADER_DIR) + "/" + relative);
    EXPECT_TRUE(in.good()) << "cannot read " << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pastes #include "file" lines the way the build does.
std::string pasteIncludes(std::string text)
{
    const std::regex directive("#include \"([^\"]+)\"");
    std::smatch m;
    while (std::regex_search(text, m, directive))
        text = m.prefix().str() + readShaderFile(m[1].str()) + m.suffix().str();
    return text;
}

const char* kVertex = R"(#version 330 core
out vec2 texcoord;
void main()
{
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    texcoord = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

constexpr int kMaxCases = 256;

// A probe pass: `defines` go before the framework include, `body` after the
// includes and must define vec4 probe(vec4 a, vec4 b). Case i reads
// probeInput[2i] and probeInput[2i + 1] and writes pixel i.
class ProbePass {
public:
    ProbePass(const std::string& defines, const std::string& includes, const std::string& body)
    {
        capture();  // the shared context
        const std::string text =
            pasteIncludes("#version 330 core\n#include \"lib/interface.glsl\"\n" + defines + includes +
                          "uniform vec4 probeInput[" + std::to_string(2 * kMaxCases) + "];\n" + body +
                          "\nvoid main()\n{\n    int i = int(gl_FragCoord.x);\n"
                          "    fragColor = probe(probeInput[2 * i], probeInput[2 * i + 1]);\n}\n");
        program_ = vesk::build_program(kVertex, text);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        linked_ = linked == GL_TRUE;
    }
    ~ProbePass() { glDeleteProgram(program_); }

    bool linked() const { return linked_; }

    std::vector<Vec4> run(const std::vector<std::array<Vec4, 2>>& cases, float time = 0.0f)
    {
        const int n = static_cast<int>(cases.size());
        if (n > kMaxCases) {
            ADD_FAILURE() << "a probe takes at most " << kMaxCases << " cases";
            return std::vector<Vec4>(cases.size(), Vec4{});
        }
        std::vector<float> inputs(static_cast<size_t>(kMaxCases) * 8, 0.0f);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 4; ++c)
                    inputs[static_cast<size_t>(8 * i + 4 * k + c)] = cases[i][k][c];

        GLint previousFramebuffer = 0, previousArray = 0, viewport[4];
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
        glGetIntegerv(GL_VIEWPORT, viewport);

        GLuint texture = 0, framebuffer = 0, array = 0;
        glActiveTexture(GL_TEXTURE5);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kMaxCases, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glActiveTexture(GL_TEXTURE0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glViewport(0, 0, kMaxCases, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);

        glUseProgram(program_);
        glUniform4fv(glGetUniformLocation(program_, "probeInput"), 2 * kMaxCases, inputs.data());
        glUniform3f(glGetUniformLocation(program_, "iResolution"), 1920.0f, 1080.0f, 0.0f);
        glUniform1f(glGetUniformLocation(program_, "iTime"), time);
        glDrawArrays(GL_TRIANGLES, 0, 3);

        std::vector<float> pixels(static_cast<size_t>(kMaxCases) * 4);
        glReadPixels(0, 0, kMaxCases, 1, GL_RGBA, GL_FLOAT, pixels.data());

        glBindVertexArray(static_cast<GLuint>(previousArray));
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glDeleteVertexArrays(1, &array);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);

        std::vector<Vec4> out(n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                out[i][c] = pixels[static_cast<size_t>(4 * i + c)];
        return out;
    }

private:
    unsigned int program_ = 0;
    bool linked_ = false;
};

// The framework needs these from every pass; probes that do not trace give
// them trivial bodies.
const char* kPlainScene = R"(
float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects)
{
    renderGroup = -1;
    renderGroupRatio = 0.0;
    return length(p) - 1.0;
}
vec3 getLight2Pos() { return vec3(14.0, 14.0, -4.0); }
vec4 getBackground(vec2 fragCoord) { return vec4(0.3, 0.6, 0.9, 1.0); }
)";

const char* kSceneOneDefines = R"(
#define COLOR1 vec3(0.0, 0.216, 0.23)
#define COLOR2 vec3(1.0, 0.5, 0.25)
)";

const std::string kFramework = "#include \"lib/raymarch.glsl\"\n";

struct V3 {
    double x, y, z;
};

V3 rotateByMatrices(V3 p, double ax, double ay, double az)
{
    // Rx(-ax) * Ry(-ay) * Rz(-az) * p with right-handed rotation matrices.
    auto rz = [](V3 v, double a) {
        return V3{std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
    };
    auto ry = [](V3 v, double a) {
        return V3{std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z};
    };
    auto rx = [](V3 v, double a) {
        return V3{v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
    };
    return rx(ry(rz(p, -az), -ay), -ax);
}

TEST(Framework, RotateTurnsZThenYThenX)
{
    ProbePass probe(kSceneOneDefines, kFramework, std::string(kPlainScene) + R"(
vec4 probe(vec4 a, vec4 b)
{
    if (b.w > 0.5)
        return vec4(rotate(a.xyz, PI_BY_2, 0.0, 0.0), 0.0);
    return vec4(rotate(a.xyz, b.x, b.y, b.z), 0.0);
}
)");
    ASSERT_TRUE(probe.linked());
    std::vector<std::array<Vec4, 2>> cases;
    const float angles[][3] = {{0.3f, 0.0f, 0.0f},  {0.0f, 0.7f, 0.0f},   {0.0f, 0.0f, -0.7f},
                               {0.5f, -1.2f, 2.0f}, {3.0f, 0.25f, -0.4f}, {-2.2f, 1.1f, 0.9f}};
    const float points[][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.3f, -1.7f, 2.4f}};
    for (const auto& a : angles)
        for (const auto& p : points)
            cases.push_back({Vec4{p[0], p[1], p[2], 0}, Vec4{a[0], a[1], a[2], 0}});
    // The example: a turn by PI/2 about x maps (x, y, z) to (x, z, -y).
    for (const auto& p : points)
        cases.push_back({Vec4{p[0], p[1], p[2], 0}, Vec4{0, 0, 0, 1}});
    const std::vector<Vec4> out = probe.run(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        const V3 p{cases[i][0][0], cases[i][0][1], cases[i][0][2]};
        V3 want;
        if (cases[i][1][3] > 0.5f)
            want = V3{p.x, p.z, -p.y};
        else
            want = rotateByMatrices(p, cases[i][1][0], cases[i][1][1], cases[i][1][2]);
        EXPECT_NEAR(out[i][0], want.x, 1e-5) << "case " << i;
        EXPECT_NEAR(out[i][1], want.y, 1e-5) << "case " << i;
        EXPECT_NEAR(out[i][2], want.z, 1e-5) << "case " << i;
    }
}

TEST(Framework, DistanceHelpers)
{
    ProbePass probe(kSceneOneDefines, kFramework, std::string(kPlainScene) + R"(
vec4 probe(vec4 a, vec4 b)
{
    return vec4(sdfBox(a.xyz, b.xyz), sdfCappedCylinder(a.xyz, b.x, b.y),
                unionSDF(a.x, a.y), differenceSDF(a.x, a.y));
}
)");
    ASSERT_TRUE(probe.linked());
    const std::vector<std::array<Vec4, 2>> cases = {{Vec4{0, 0, 0, 0}, Vec4{1, 2, 3, 0}},
                                                    {Vec4{2, 0, 0, 0}, Vec4{1, 2, 3, 0}},
                                                    {Vec4{2, 3, 4, 0}, Vec4{1, 2, 3, 0}},
                                                    {Vec4{0.5f, -1.5f, 0.2f, 0}, Vec4{1, 2, 3, 0}},
                                                    {Vec4{0, 5, 0, 0}, Vec4{0.375f, 1, 0, 0}},
                                                    {Vec4{3, 0.2f, 0, 0}, Vec4{0.375f, 1, 0, 0}},
                                                    {Vec4{-0.3f, 2.5f, 4, 0}, Vec4{0.5f, 0.75f, 1, 0}}};
    const std::vector<Vec4> out = probe.run(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& p = cases[i][0];
        const auto& b = cases[i][1];
        // Box: distance outside, minus the depth inside.
        const double qx = std::abs(p[0]) - b[0], qy = std::abs(p[1]) - b[1], qz = std::abs(p[2]) - b[2];
        const double box = std::sqrt(std::pow(std::max(qx, 0.0), 2) + std::pow(std::max(qy, 0.0), 2) +
                                     std::pow(std::max(qz, 0.0), 2)) +
                           std::min(std::max(qx, std::max(qy, qz)), 0.0);
        // Cylinder around y, half-height b.x, radius b.y.
        const double dx = std::hypot(p[0], p[2]) - b[1], dy = std::abs(p[1]) - b[0];
        const double cylinder = std::min(std::max(dx, dy), 0.0) + std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
        EXPECT_NEAR(out[i][0], box, 1e-5) << "case " << i;
        EXPECT_NEAR(out[i][1], cylinder, 1e-5) << "case " << i;
        EXPECT_FLOAT_EQ(out[i][2], std::min(p[0], p[1]));
        EXPECT_FLOAT_EQ(out[i][3], std::max(p[0], -p[1]));
    }
    EXPECT_FLOAT_EQ(out[0][0], -1.0f);  // centre of a box with smallest half-extent 1
}

TEST(Framework, SmoothUnionIsCappedFarFromBothShapes)
{
    ProbePass probe(kSceneOneDefines, kFramework, std::string(kPlainScene) + R"(
vec4 probe(vec4 a, vec4 b)
{
    int group;
    float ratio;
    float d = smoothUnionSDF_RG(a.x, 1, a.y, 2, a.z, group, ratio);
    return vec4(smoothUnionSDF(a.x, a.y, a.z), d, float(group), ratio);
}
)");
    ASSERT_TRUE(probe.linked());
    const std::vector<std::array<Vec4, 2>> cases = {
        {Vec4{10, 12, 4, 0}, {}},      {Vec4{40, 3, 4, 0}, {}},      {Vec4{2.5f, 2.5f, 4, 0}, {}},
        {Vec4{0.1f, 0.5f, 4, 0}, {}},  {Vec4{0.5f, 0.1f, 4, 0}, {}}, {Vec4{0.3f, 0.3f, 4, 0}, {}},
        {Vec4{-0.2f, 1.0f, 4, 0}, {}}, {Vec4{1.0f, 1.2f, 8, 0}, {}}, {Vec4{3.0f, 3.5f, 4, 0}, {}}};
    const std::vector<Vec4> out = probe.run(cases);
    const double cap = -std::log(0.0001) / 4.0;
    EXPECT_NEAR(cap, 2.3026, 1e-4);
    for (size_t i = 0; i < cases.size(); ++i) {
        const double a = cases[i][0][0], b = cases[i][0][1], k = cases[i][0][2];
        const double want = -std::log(std::max(0.0001, std::exp(-k * a) + std::exp(-k * b))) / k;
        EXPECT_NEAR(out[i][0], want, 2e-5) << "case " << i;
        EXPECT_NEAR(out[i][1], want, 2e-5) << "case " << i;
        EXPECT_LE(out[i][0], (k == 4 ? cap : 1e9) + 1e-5) << "case " << i;
        const double dA = std::abs(want - a), dB = std::abs(want - b);
        EXPECT_EQ(out[i][2], dA <= dB ? 1.0f : 2.0f) << "case " << i;  // ties go to A
        EXPECT_NEAR(out[i][3], 1.0 - dA / (dA + dB), 1e-4) << "case " << i;
    }
    // Far from both shapes with k = 4: exactly the cap.
    EXPECT_NEAR(out[0][0], cap, 1e-5);
    EXPECT_NEAR(out[1][0], cap, 1e-5);
    EXPECT_NEAR(out[8][0], cap, 1e-5);
    // Equal distances: group A, ratio one half.
    EXPECT_EQ(out[5][2], 1.0f);
    EXPECT_NEAR(out[5][3], 0.5, 1e-5);
    // Near shape A the ratio tends to 1, near shape B to 0.
    EXPECT_GT(out[3][3], 0.9f);
    EXPECT_LT(out[4][3], 0.1f);
}

double vignetteRef(double fx, double fy, double falloff)
{
    return vesk::raymarch::vignette(fx, fy, falloff);
}

TEST(Framework, VignetteValues)
{
    ProbePass probe(kSceneOneDefines, kFramework, std::string(kPlainScene) + R"(
vec4 probe(vec4 a, vec4 b)
{
    return vec4(vignette(a.xy, iResolution, a.z), 0.0, 0.0, 0.0);
}
)");
    ASSERT_TRUE(probe.linked());
    struct Case {
        float x, y, falloff;
        double approx;  // a value stated for the picture, or -1
    };
    const Case cases[] = {{960, 540, 1.0f, 1.0},        {960, 1080, 1.0f, 0.25},     {960, 0, 1.0f, 0.25},
                          {960, 540, 0.725f, 1.0},      {960, 1080, 0.725f, 0.430},  {0, 540, 0.725f, 0.141},
                          {0, 0, 0.725f, 0.098},        {1920, 1080, 0.725f, 0.098}, {300.5f, 700.5f, 1.0f, -1},
                          {1500.5f, 100.5f, 0.725f, -1}};
    std::vector<std::array<Vec4, 2>> inputs;
    for (const Case& c : cases)
        inputs.push_back({Vec4{c.x, c.y, c.falloff, 0}, {}});
    const std::vector<Vec4> out = probe.run(inputs);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_NEAR(out[i][0], vignetteRef(cases[i].x, cases[i].y, cases[i].falloff), 1e-6) << "case " << i;
        if (cases[i].approx >= 0) {
            EXPECT_NEAR(out[i][0], cases[i].approx, 1e-3) << "case " << i;
        }
    }
}

// The view ray: the z term uses the full height (a vertical field of view of
// 32.2 degrees for FOV 60), and the camera looking at the origin from
// negative z has world +x on the screen's left.
TEST(Framework, RayDirectionAndViewMatrix)
{
    ProbePass probe(kSceneOneDefines, kFramework, std::string(kPlainScene) + R"(
vec4 probe(vec4 a, vec4 b)
{
    vec3 dir = rayDirection(FOV, iResolution.xy, a.xy);
    if (b.w > 0.5)
        return vec4(viewMatrix(b.xyz, vec3(0.0), vec3(0.0, 1.0, 0.0)) * dir, 0.0);
    return vec4(dir, 0.0);
}
)");
    ASSERT_TRUE(probe.linked());
    const float pixels[][2] = {{960, 540}, {960, 1080}, {0, 540}, {100.5f, 900.5f}, {1700.5f, 20.5f}};
    const float eyes[][3] = {{0, 1.5f, -8}, {6, 2, -8}, {-8, 0.5f, -8}};
    std::vector<std::array<Vec4, 2>> cases;
    for (const auto& p : pixels)
        cases.push_back({Vec4{p[0], p[1], 0, 0}, Vec4{0, 0, 0, 0}});
    for (const auto& e : eyes)
        for (const auto& p : pixels)
            cases.push_back({Vec4{p[0], p[1], 0, 0}, Vec4{e[0], e[1], e[2], 1}});
    const std::vector<Vec4> out = probe.run(cases);
    const double zTerm = 1080.0 / std::tan(30.0 * std::acos(-1.0) / 180.0);
    for (size_t i = 0; i < cases.size(); ++i) {
        V3 d{cases[i][0][0] - 960.0, cases[i][0][1] - 540.0, -zTerm};
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / len, d.y / len, d.z / len};
        V3 want = d;
        if (cases[i][1][3] > 0.5f) {
            const V3 eye{cases[i][1][0], cases[i][1][1], cases[i][1][2]};
            const double el = std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z);
            const V3 f{-eye.x / el, -eye.y / el, -eye.z / el};
            V3 s{-f.z, 0.0, f.x};  // f x (0, 1, 0)
            const double sl = std::hypot(s.x, s.z);
            s = {s.x / sl, 0.0, s.z / sl};
            const V3 u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
            want = {s.x * d.x + u.x * d.y - f.x * d.z, s.y * d.x + u.y * d.y - f.y * d.z,
                    s.z * d.x + u.z * d.y - f.z * d.z};
        }
        EXPECT_NEAR(out[i][0], want.x, 1e-5) << "case " << i;
        EXPECT_NEAR(out[i][1], want.y, 1e-5) << "case " << i;
        EXPECT_NEAR(out[i][2], want.z, 1e-5) << "case " << i;
    }
    // Top edge centre: half the vertical field, 16.1 degrees.
    const double top = std::atan2(out[1][1], -out[1][2]) * 180.0 / std::acos(-1.0);
    EXPECT_NEAR(2.0 * top, 32.2, 0.05);
    // From (0, 1.5, -8), a pixel on the left half looks towards world +x.
    EXPECT_GT(out[5 + 2][0], 0.0f);
    EXPECT_LT(out[5 + 4][0], 0.0f);
}

// render() on a unit sphere at the origin seen from (0, 0, -5): the miss
// marker, the background and vignette on a miss, the lighting of a single
// hit with one light shadowed, and the fog step.
std::string traceProbe(const std::string& extraDefines)
{
    return extraDefines + kSceneOneDefines;
}

const char* kTraceBody = R"(
vec4 probe(vec4 a, vec4 b)
{
    return render(rayDirection(FOV, iResolution.xy, a.xy), b.xyz, a.xy);
}
)";

TEST(Framework, PrimaryMissMarkerAndBackground)
{
    ProbePass marker(traceProbe("#define PRIMARY_MISS_MARKER 1\n#define FOG_STEP 0\n"), kFramework,
                     std::string(kPlainScene) + kTraceBody);
    ProbePass plain(traceProbe(""), kFramework, std::string(kPlainScene) + kTraceBody);
    ASSERT_TRUE(marker.linked());
    ASSERT_TRUE(plain.linked());
    // Centre pixel hits the sphere; a pixel near the corner misses.
    const std::vector<std::array<Vec4, 2>> cases = {{Vec4{960, 540, 0, 0}, Vec4{0, 0, -5, 0}},
                                                    {Vec4{100.5f, 900.5f, 0, 0}, Vec4{0, 0, -5, 0}},
                                                    {Vec4{1019.5f, 600.5f, 0, 0}, Vec4{0, 0, -5, 0}}};
    const std::vector<Vec4> m = marker.run(cases);
    const std::vector<Vec4> p = plain.run(cases);
    // Miss: the exact marker, without vignette.
    EXPECT_EQ(m[1], (Vec4{0, 0, 0, 0}));
    // Hits never give the marker: the reflected ray of a convex sphere
    // escapes, so the colour comes back with alpha = vignette factor.
    for (int i : {0, 2}) {
        EXPECT_GT(m[i][3], 0.9f) << "case " << i;
        EXPECT_NEAR(m[i][3], vignetteRef(cases[i][0][0], cases[i][0][1], 1.0), 1e-5);
    }
    // Without the marker a miss shows the background times the vignette,
    // all four components.
    const double v = vignetteRef(100.5, 900.5, 1.0);
    EXPECT_NEAR(p[1][0], 0.3 * v, 1e-5);
    EXPECT_NEAR(p[1][1], 0.6 * v, 1e-5);
    EXPECT_NEAR(p[1][2], 0.9 * v, 1e-5);
    EXPECT_NEAR(p[1][3], v, 1e-5);
}

TEST(Framework, SingleHitLightingShadowAndFog)
{
    // One pass only (no reflection), material 2 only (ratio 0).
    ProbePass noFog(traceProbe("#define MAX_REFLECTION_DEPTH 0\n#define FOG_STEP 0\n"), kFramework,
                    std::string(kPlainScene) + kTraceBody);
    ProbePass fog(traceProbe("#define MAX_REFLECTION_DEPTH 0\n"), kFramework, std::string(kPlainScene) + kTraceBody);
    ASSERT_TRUE(noFog.linked());
    ASSERT_TRUE(fog.linked());
    const std::vector<std::array<Vec4, 2>> cases = {{Vec4{960, 540, 0, 0}, Vec4{0, 0, -5, 0}}};
    const Vec4 a = noFog.run(cases)[0];
    const Vec4 b = fog.run(cases)[0];

    // At the hit (0, 0, -1), normal (0, 0, -1): light 1 at (8, 14, 18) is
    // behind the sphere (no contribution, and its shadow ray is blocked: x0.8);
    // light 2 at (14, 14, -4) lights it; its specular term (R.V)^20 with
    // R.V = L.N = 0.15 is negligible.
    const double ln = 3.0 / std::sqrt(14.0 * 14.0 + 14.0 * 14.0 + 3.0 * 3.0);
    const double colour[3] = {1.0, std::pow(0.5, 1 / 0.45), std::pow(0.25, 1 / 0.45)};
    const double vig = vignetteRef(960, 540, 1.0);
    for (int ch = 0; ch < 3; ++ch) {
        const double want = (0.5 * 0.5 * colour[ch] + colour[ch] * ln + std::pow(ln, 20.0)) * 0.8 * vig;
        EXPECT_NEAR(a[ch], want, 2e-3) << "channel " << ch;
    }
    EXPECT_EQ(a[3], 1.0f);  // every allowed pass hit
    // Fog: e^(-0.0008 d^3) with d the backed-off hit distance, about 3.999.
    const double d = 4.0 - 0.0015;
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(b[ch] / a[ch], std::exp(-0.0008 * d * d * d), 2e-4) << "channel " << ch;
}

// ---- The block-letter logo ---------------------------------------------------

const char* kLogoBody = R"(
vec4 probe(vec4 a, vec4 b)
{
    // b.x: 0 logo, 1 logo with the cutter slabs at time b.y, 2 the slabs
    // alone (as cuts of a solid far larger than they are).
    float logo = logoSDF(a.xyz);
    if (b.x > 1.5)
        return vec4(cutterSlabsSDF(-100.0, a.xyz, b.y), 0.0, 0.0, 0.0);
    if (b.x > 0.5)
        return vec4(cutterSlabsSDF(logo, a.xyz, b.y), logo, 0.0, 0.0);
    return vec4(logo, 0.0, 0.0, 0.0);
}
)";

const std::string kLogoIncludes = kFramework + "#include \"lib/logo.glsl\"\n";

// Points on the letters' strokes (screen order V E S K runs towards -x) and
// in their counters; the word stays inside |x| < 3.01, |y| < 1.76, |z| < 0.38.
TEST(Logo, StrokesCountersAndExtent)
{
    ProbePass probe(kSceneOneDefines, kLogoIncludes, std::string(kPlainScene) + kLogoBody);
    ASSERT_TRUE(probe.linked());
    struct Point {
        float x, y, z;
        bool inside;
        const char* what;
    };
    const Point points[] = {
        {2.875f, 1.0f, 0.0f, true, "V left stem"},
        {1.375f, 1.0f, 0.0f, true, "V right stem"},
        {2.125f, -1.6f, 0.0f, true, "V foot"},
        {2.125f, 1.0f, 0.0f, false, "V between the stems"},
        {1.0f, 0.0f, 0.3f, true, "E stem"},
        {0.5f, 1.625f, 0.0f, true, "E top bar"},
        {0.5f, 0.0f, -0.3f, true, "E middle bar"},
        {0.5f, 0.8f, 0.0f, false, "E upper counter"},
        {0.5f, -0.8f, 0.0f, false, "E lower counter"},
        {-0.625f, 1.625f, 0.0f, true, "S top"},
        {-0.5f, 0.0f, 0.0f, true, "S spine"},
        {-0.625f, -1.625f, 0.0f, true, "S bottom"},
        {-0.625f, 1.0f, 0.0f, false, "S upper counter"},
        {-0.625f, -1.0f, 0.0f, false, "S lower counter"},
        {-1.625f, 0.0f, 0.0f, true, "K stem"},
        {-2.657f, 1.6f, 0.0f, true, "K upper arm end"},
        {-2.657f, -1.6f, 0.0f, true, "K lower arm end"},
        {-2.5f, 0.0f, 0.0f, false, "K mouth"},
        {1.0f, 0.0f, 0.45f, false, "behind the E stem"},
        {1.0f, 0.0f, -0.45f, false, "before the E stem"},
    };
    std::vector<std::array<Vec4, 2>> cases;
    for (const Point& p : points)
        cases.push_back({Vec4{p.x, p.y, p.z, 0}, Vec4{0, 0, 0, 0}});
    // A shell of points just outside the stated extent.
    const int firstShell = static_cast<int>(cases.size());
    for (int i = 0; i < 45; ++i) {
        const float s = -1.0f + 2.0f * i / 44.0f;
        cases.push_back({Vec4{3.01f * s, 1.76f, 0.1f * s, 0}, {}});
        cases.push_back({Vec4{3.01f * s, -1.76f, -0.1f * s, 0}, {}});
        cases.push_back({Vec4{3.01f, 1.75f * s, 0.2f * s, 0}, {}});
        cases.push_back({Vec4{-3.01f, 1.75f * s, -0.2f * s, 0}, {}});
        cases.push_back({Vec4{2.9f * s, 1.7f * s, 0.38f, 0}, {}});
    }
    const std::vector<Vec4> out = probe.run(cases);
    for (size_t i = 0; i < std::size(points); ++i) {
        if (points[i].inside) {
            EXPECT_LT(out[i][0], -0.01f) << points[i].what;
        } else {
            EXPECT_GT(out[i][0], 0.01f) << points[i].what;
        }
    }
    for (size_t i = static_cast<size_t>(firstShell); i < cases.size(); ++i)
        EXPECT_GT(out[i][0], 0.0f) << "point " << cases[i][0][0] << ", " << cases[i][0][1];
    // The middle of a one-unit stroke lies half a unit inside.
    EXPECT_NEAR(out[4][0], -0.075f, 1e-5);   // E stem at depth 0.3: 0.075 to the back face
    EXPECT_NEAR(out[14][0], -0.125f, 1e-5);  // K stem centre
}

// The slits: slab 1 at x = 5 - mod(3.5 t, 21), slab 2 at x = 5 - mod(2.23 t,
// 17), each 0.6 wide and tilted by 0.5 rad; at t = 0 both stand at x = 5,
// clear of the word.
TEST(Logo, CutterSlabsSweepTowardsMinusX)
{
    ProbePass probe(kSceneOneDefines, kLogoIncludes, std::string(kPlainScene) + kLogoBody);
    ASSERT_TRUE(probe.linked());
    auto slabCentres = [](double t) {
        return std::array<double, 2>{vesk::logo::cutter_slab_centre(1, t), vesk::logo::cutter_slab_centre(2, t)};
    };
    const float times[] = {0.0f, 1.0f, 3.3f, 5.99f, 6.0f, 7.6f, 7.7f, 37.1428571f, 44.0f};
    for (float t : times) {
        SCOPED_TRACE("t = " + std::to_string(t));
        std::vector<std::array<Vec4, 2>> cases;
        // Along the x axis at y = 0, z = 0: inside a slab where |x - xc| <
        // 0.3 / cos(0.5) = 0.3419.
        for (int i = 0; i < 220; ++i)
            cases.push_back({Vec4{-17.0f + 0.1f * i + 0.05f, 0, 0, 0}, Vec4{2, t, 0, 0}});
        const std::vector<Vec4> out = probe.run(cases, t);
        const auto xc = slabCentres(t);
        for (size_t i = 0; i < cases.size(); ++i) {
            const double x = cases[i][0][0];
            const double nearest = std::min(std::abs(x - xc[0]), std::abs(x - xc[1]));
            if (std::abs(nearest - 0.3 / std::cos(0.5)) < 0.01)
                continue;
            EXPECT_EQ(out[i][0] > 0.0f, nearest < 0.3 / std::cos(0.5)) << "x = " << x;
        }
    }
    // At t = 0 the slabs leave the word untouched.
    std::vector<std::array<Vec4, 2>> cases;
    for (int i = 0; i < 200; ++i)
        cases.push_back(
            {Vec4{-3.5f + 0.035f * i, -1.8f + 0.018f * i, 0.3f * std::sin(float(i)), 0}, Vec4{1, 0, 0, 0}});
    const std::vector<Vec4> out = probe.run(cases, 0.0f);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(out[i][0], out[i][1]) << "point " << i;
    // At t = 37.142857 slab 1 stands at x = 1, through the E's stem.
    const std::vector<Vec4> cut = probe.run(
        {{Vec4{1.0f, 0.0f, 0.0f, 0}, Vec4{1, 37.1428571f, 0, 0}}, {Vec4{1.0f, 0.0f, 0.0f, 0}, Vec4{1, 36.0f, 0, 0}}},
        0.0f);
    EXPECT_GT(cut[0][0], 0.0f);
    EXPECT_LT(cut[0][1], 0.0f);
    EXPECT_LT(cut[1][0], 0.0f);
}

}  // namespace
