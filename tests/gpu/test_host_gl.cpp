// The host's OpenGL pieces on the real driver: the program builder and its
// core, the quad mesh and the render targets.

#include "mesh.h"
#include "render_target.h"
#include "scene_render.h"
#include "shader_program.h"
#include "shader_texts.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vesk::testing::capture;

// The sound fragment shader. The vertex error case below pairs it with kBrokenVertex, so that the
// fragment half contributes no log of its own.
const char* const kCleanFragment = R"(#version 330 core
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.5, 0.25, 1.0); }
)";

// The semicolon after vec4(1.0) is left out on purpose: the compile fails, and with it the link.
const char* const kBrokenFragment = R"(#version 330 core
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0) }
)";

// Compiles, but has no main(): only the link fails.
const char* const kFragmentWithoutMain = R"(#version 330 core
layout(location = 0) out vec4 fragColor;
void paint() { fragColor = vec4(1.0); }
)";

// The comma between in_position and 1.0 is left out on purpose, so that the error lies in the
// vertex half alone.
const char* const kBrokenVertex = R"(#version 330 core
layout(location = 0) in vec3 in_position;
void main() { gl_Position = vec4(in_position 1.0); }
)";

// Builds `fragment` with the embedded vertex shader and returns what the build printed. The
// program comes back through `program`, and the caller must delete it, also after a failed build.
std::string build_and_capture_output(const std::string& fragment, GLuint& program)
{
    testing::internal::CaptureStdout();
    program = vesk::build_program(vesk::shader_texts::vertex(), fragment);
    // Pushes text still held in the C buffer out to the captured stream before the capture ends.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(BuildProgram, ACleanShaderPrintsNothingAndLinks)
{
    // Called for its effect alone, the result being dropped: the GL calls below need a current
    // context.
    capture();
    GLuint program = 0;
    const std::string output = build_and_capture_output(kCleanFragment, program);
    EXPECT_EQ(output, "");
    // Stops here on 0, which names no program: the status query below would only raise a GL error.
    ASSERT_NE(program, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    glDeleteProgram(program);
}

TEST(BuildProgram, ASyntaxErrorPrintsTheCompileAndLinkLogsAndStillReturnsAProgram)
{
    capture();
    GLuint program = 0;
    const std::string output = build_and_capture_output(kBrokenFragment, program);
    EXPECT_NE(program, 0u);
    const std::string compile = "Error when compiling fragment shader: ";
    const std::string link = "Error when linking ";
    // With position 0 as its limit, rfind looks only at the very start, so this asks whether the
    // output begins with the compile message.
    ASSERT_EQ(output.rfind(compile, 0), 0u) << output;
    // The message and its newline alone would be exactly size() + 1 characters; anything longer
    // must include log text.
    EXPECT_GT(output.size(), compile.size() + 1) << "the driver's log follows the message";
    const size_t link_at = output.find(link);
    ASSERT_NE(link_at, std::string::npos) << output;
    EXPECT_GT(link_at, compile.size());
    // The vertex shader is the sound embedded one, so no message may blame it.
    EXPECT_EQ(output.find("vertex shader"), std::string::npos);
    EXPECT_EQ(output.back(), '\n');
    glDeleteProgram(program);
}

// The core under both program builders: which step failed, and each
// step's log; and build_program prints exactly those logs, each after its
// message, in the order compile vertex, compile fragment, link.
TEST(CompileAndLink, SaysWhichStepFailedWithEachStepsLogAndBuildProgramPrintsThem)
{
    capture();
    const std::string vertex = vesk::shader_texts::vertex();
    struct Case {
        const char* what;
        std::string vertex;
        std::string fragment;
        bool compiled;
        bool linked;
        bool vertex_log, fragment_log, link_log;  // which logs the driver writes
    };
    // A failed compile leaves nothing to link, so both syntax errors expect a link log too. The
    // last row is the one that tells the two flags apart: compiled is true while linked is false.
    const Case cases[] = {
        {"clean", vertex, kCleanFragment, true, true, false, false, false},
        {"a fragment syntax error", vertex, kBrokenFragment, false, false, false, true, true},
        {"a vertex syntax error", kBrokenVertex, kCleanFragment, false, false, true, false, true},
        {"no main()", vertex, kFragmentWithoutMain, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vesk::ProgramBuild build = vesk::compile_and_link(c.vertex, c.fragment);
        EXPECT_NE(build.program, 0u) << "a program is made whatever the driver says";
        EXPECT_EQ(build.compiled, c.compiled);
        EXPECT_EQ(build.linked, c.linked);
        EXPECT_EQ(!build.vertex_log.empty(), c.vertex_log) << build.vertex_log;
        EXPECT_EQ(!build.fragment_log.empty(), c.fragment_log) << build.fragment_log;
        EXPECT_EQ(!build.link_log.empty(), c.link_log) << build.link_log;
        // GL counts the terminating NUL in a log's length, so a string sized by that length would
        // end in a stray '\0', and would no longer be empty for an empty log.
        EXPECT_EQ(build.fragment_log.find('\0'), std::string::npos);
        // Asks the driver itself, so that the `linked` flag is checked against the program's real
        // state and not only against the table.
        GLint linked = GL_FALSE;
        glGetProgramiv(build.program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked == GL_TRUE, c.linked);
        glDeleteProgram(build.program);

        // Put together from the logs of the build above, so it holds on any driver wording, as
        // long as the same sources give the same logs twice. For the fragment syntax error it is
        // the fragment line followed by the link line.
        std::string expected;
        if (c.vertex_log)
            expected += "Error when compiling vertex shader: " + build.vertex_log + "\n";
        if (c.fragment_log)
            expected += "Error when compiling fragment shader: " + build.fragment_log + "\n";
        if (c.link_log)
            expected += "Error when linking " + build.link_log + "\n";
        GLuint program = 0;
        // The capture starts only now, so that it holds build_program's output and nothing from
        // compile_and_link.
        testing::internal::CaptureStdout();
        program = vesk::build_program(c.vertex, c.fragment);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        EXPECT_NE(program, 0u);
        glDeleteProgram(program);
    }
}

TEST(BuildProgram, EveryEmbeddedSceneShaderBuildsWithoutAnyLog)
{
    capture();
    for (int k = 0; k < vesk::kProgramCount; ++k) {
        GLuint program = 0;
        const std::string output = build_and_capture_output(vesk::shader_texts::fragments[k].text, program);
        // Stricter than a successful link: a mere warning from the driver is printed too, and
        // fails here. The name tells which shader it was.
        EXPECT_EQ(output, "") << vesk::shader_texts::fragments[k].name;
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << vesk::shader_texts::fragments[k].name;
        glDeleteProgram(program);
    }
}

TEST(Mesh, TheEmbeddedQuadHasFourVerticesAndTwoTriangles)
{
    // No capture() here: the test looks at arrays in memory and makes no GL call.
    vesk::Mesh mesh;
    mesh.has_texcoords = true;
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    // The text's six face corners share four vertices.
    ASSERT_EQ(mesh.positions.size(), 4u);
    ASSERT_EQ(mesh.texcoords.size(), 4u);
    EXPECT_TRUE(mesh.normals.empty());
    ASSERT_EQ(mesh.indices.size(), 6u);

    // Triangles (v1, v2, v3) and (v3, v2, v4) of the text, each corner's
    // texture coordinate being its position mapped to [0, 1].
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Indices into `corners`, counted from 0 where the text counts from 1: (v3, v2, v4) becomes 2,
    // 1, 3.
    const int triangles[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        // Compares through the index, so the loader may store the four vertices in any order, but
        // each triangle must keep its corners in the text's order.
        const unsigned int v = mesh.indices[i];
        ASSERT_LT(v, 4u);
        EXPECT_FLOAT_EQ(mesh.positions[v][0], corners[triangles[i]][0]) << "corner " << i;
        EXPECT_FLOAT_EQ(mesh.positions[v][1], corners[triangles[i]][1]) << "corner " << i;
        EXPECT_FLOAT_EQ(mesh.positions[v][2], 0.0f);
        // Maps -1 to 0 and 1 to 1, for u here and v below.
        EXPECT_FLOAT_EQ(mesh.texcoords[v][0], (corners[triangles[i]][0] + 1) / 2);
        EXPECT_FLOAT_EQ(mesh.texcoords[v][1], (corners[triangles[i]][1] + 1) / 2);
    }
}

// A face of four corners, as a modelling program writes a quad, is drawn as
// two triangles that cover its corners.
TEST(Mesh, AFaceOfFourCornersBecomesTwoTriangles)
{
    vesk::Mesh mesh;
    // A square of side 2 with its corners listed in order around the edge; the face counts them
    // from 1.
    mesh.load_from_memory("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    ASSERT_EQ(mesh.positions.size(), 4u);
    ASSERT_EQ(mesh.indices.size(), 6u);
    // Sorted first because unique drops only neighbouring duplicates. Six indices shrink to the
    // four distinct ones, which shows that no corner is left out.
    std::vector<unsigned int> corners = mesh.indices;
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    EXPECT_EQ(corners, (std::vector<unsigned int>{0, 1, 2, 3}));
    // Together they cover the quad's area, 4: neither is degenerate.
    float area = 0.0f;
    for (size_t t = 0; t < 6; t += 3) {
        const auto& a = mesh.positions[mesh.indices[t]];
        const auto& b = mesh.positions[mesh.indices[t + 1]];
        const auto& c = mesh.positions[mesh.indices[t + 2]];
        // Half the absolute cross product of two edges, so the winding does not matter. Split
        // along the diagonal from a = (-1, -1), the triangle with (1, -1) and (1, 1) gives |2 * 2
        // - 2 * 0| / 2 = 2, and so does the other; a degenerate one would add 0.
        area += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0f;
    }
    EXPECT_FLOAT_EQ(area, 4.0f);
}

// Tangents and bitangents follow the texture coordinates: on the quad, u
// grows along x and v along y. Either stream alone computes them, from the
// normals (the importer's tangent space needs them).
TEST(Mesh, TangentsAndBitangentsFollowTheTextureCoordinates)
{
    struct Case {
        const char* what;
        bool tangents, bitangents;
    };
    for (const Case c : {Case{"both", true, true}, Case{"tangents", true, false}, Case{"bitangents", false, true}}) {
        SCOPED_TRACE(c.what);
        vesk::Mesh mesh;
        // The flags choose which arrays the load fills, so they are set before it.
        mesh.has_normals = true;
        mesh.has_texcoords = true;
        mesh.has_tangents = c.tangents;
        mesh.has_bitangents = c.bitangents;
        mesh.load_from_memory(vesk::shader_texts::quad_obj());
        // One entry for each shared vertex, or none if the stream was not asked for. The loops
        // below check nothing on an empty array, so these sizes must be asserted first.
        ASSERT_EQ(mesh.tangents.size(), c.tangents ? 4u : 0u);
        ASSERT_EQ(mesh.bitangents.size(), c.bitangents ? 4u : 0u);
        for (const auto& tangent : mesh.tangents) {
            EXPECT_NEAR(tangent[0], 1.0f, 1e-6);
            EXPECT_NEAR(tangent[1], 0.0f, 1e-6);
            EXPECT_NEAR(tangent[2], 0.0f, 1e-6);
        }
        for (const auto& bitangent : mesh.bitangents) {
            EXPECT_NEAR(bitangent[0], 0.0f, 1e-6);
            EXPECT_NEAR(bitangent[1], 1.0f, 1e-6);
            EXPECT_NEAR(bitangent[2], 0.0f, 1e-6);
        }
    }
}

TEST(Mesh, LoadingTwiceReplacesTheArrays)
{
    vesk::Mesh mesh;
    mesh.has_texcoords = true;
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    // Appending instead of replacing would leave 8 positions and 12 indices.
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    EXPECT_EQ(mesh.positions.size(), 4u);
    EXPECT_EQ(mesh.texcoords.size(), 4u);
    EXPECT_EQ(mesh.indices.size(), 6u);
}

TEST(Mesh, TextThatIsNoModelPrintsOneLineAndLeavesTheMeshEmpty)
{
    vesk::Mesh mesh;
    mesh.has_texcoords = true;
    // A good model goes in first, so that the empty arrays at the end show that a failed load
    // clears the former contents.
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    testing::internal::CaptureStdout();
    mesh.load_from_memory("this is not a model");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not open model\n");
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_TRUE(mesh.texcoords.empty());
    EXPECT_TRUE(mesh.indices.empty());
}

// Draws `mesh` with a program whose vertex shader reads its texture
// coordinates at attribute `location` and paints them as red and green, into
// an 8x8 framebuffer; returns the pixels, bottom row first.
std::vector<unsigned char> draw_texcoords(const vesk::Mesh& mesh, int location)
{
    // Only the attribute number of the texture coordinates varies; positions stay at attribute 0.
    // If the mesh feeds another attribute, the colours come out wrong.
    const std::string vertex =
        "#version 330 core\n"
        "layout(location = 0) in vec3 in_position;\n"
        "layout(location = " +
        std::to_string(location) +
        ") in vec2 uv;\n"
        "out vec2 v_uv;\n"
        "void main() { v_uv = uv; gl_Position = vec4(in_position, 1.0); }\n";
    // Blue is a constant 1 that marks a pixel as drawn, since red and green may be near 0 by
    // right.
    const std::string fragment =
        "#version 330 core\n"
        "in vec2 v_uv;\n"
        "layout(location = 0) out vec4 fragColor;\n"
        "void main() { fragColor = vec4(v_uv, 1.0, 1.0); }\n";
    const GLuint program = vesk::build_program(vertex, fragment);

    GLuint framebuffer = 0, colour = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, 8, 8);
    // Clears blue to 0, so that a pixel the mesh misses can be told from a drawn one.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    mesh.draw();
    // A row is 8 * 4 = 32 bytes, a multiple of every pack alignment GL allows, so glReadPixels
    // adds no padding.
    std::vector<unsigned char> pixels(8 * 8 * 4);
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // Puts the frame's viewport back for the tests that follow on the same context. Deleting the
    // bound framebuffer makes GL fall back to framebuffer 0.
    glViewport(0, 0, vesk::kFrameWidth, vesk::kFrameHeight);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    glDeleteProgram(program);
    return pixels;
}

// Returns void because gtest's ASSERT macros require it. A failure leaves only this helper, so the
// calling test still goes on to release its mesh.
void expect_interpolated_texcoords(const std::vector<unsigned char>& pixels)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const unsigned char* p = &pixels[4 * (y * 8 + x)];
            // The value is interpolated at the pixel's centre: x = 0 gives 0.5 / 8 = 0.0625, about
            // 16 of 255, and x = 7 gives 0.9375, about 239. One step either way is allowed for
            // rounding.
            ASSERT_NEAR(p[0], vesk::testing::to8((x + 0.5) / 8), 1) << x << "," << y;
            ASSERT_NEAR(p[1], vesk::testing::to8((y + 0.5) / 8), 1) << x << "," << y;
            ASSERT_EQ(p[2], 255) << "pixel " << x << "," << y << " not covered";
        }
}

TEST(Mesh, DrawCoversTheViewportWithTextureCoordinatesAtAttributeOne)
{
    capture();
    vesk::Mesh mesh;
    mesh.has_texcoords = true;
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    // Drawing needs the loaded arrays in GL buffers, so the order is load, upload, draw, release.
    mesh.upload();
    expect_interpolated_texcoords(draw_texcoords(mesh, 1));
    mesh.release();
}

TEST(Mesh, WithNormalsTheyAreMadeAndTextureCoordinatesMoveToAttributeTwo)
{
    capture();
    vesk::Mesh mesh;
    mesh.has_normals = true;
    mesh.has_texcoords = true;
    mesh.load_from_memory(vesk::shader_texts::quad_obj());
    ASSERT_EQ(mesh.normals.size(), 4u);
    for (const auto& normal : mesh.normals) {
        EXPECT_NEAR(normal[0], 0.0f, 1e-6);
        EXPECT_NEAR(normal[1], 0.0f, 1e-6);
        // Either facing is accepted: the normal must lie along z, but its sign is left open.
        EXPECT_NEAR(std::abs(normal[2]), 1.0f, 1e-6);
    }
    mesh.upload();
    EXPECT_NE(mesh.normal_buffer, 0u);
    // Normals now come between positions and texture coordinates, so a shader reading uv must use
    // attribute 2 where the test above used 1.
    expect_interpolated_texcoords(draw_texcoords(mesh, 2));
    mesh.release();
}

TEST(RenderTargets, FourTargetsOnUnitsZeroToThreeWithUnitZeroActiveAfterwards)
{
    capture();
    vesk::RenderTarget targets[vesk::kTargetCount];
    ASSERT_TRUE(vesk::create_render_targets(targets));

    // Read before the loop below, which itself changes the active unit and the bound framebuffer.
    GLint active = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    for (int unit = 0; unit < vesk::kTargetCount; ++unit) {
        const vesk::RenderTarget& target = targets[unit];
        EXPECT_EQ(target.unit, unit);
        // The texture binding belongs to the active unit, so the unit is selected first; the size,
        // format and filter queries below then read that unit's texture.
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(static_cast<GLuint>(texture), target.texture) << "unit " << unit;

        // Each start value differs from the one expected, so a query that fails and writes nothing
        // cannot pass. That is why alpha starts at -1: 0 is the right answer.
        GLint width = 0, height = 0, red = 0, alpha = -1, min_filter = 0, mag_filter = 0, wrap_s = 0, wrap_t = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
        EXPECT_EQ(width, 1920);
        EXPECT_EQ(height, 1080);
        EXPECT_EQ(red, 8);
        EXPECT_EQ(alpha, 0);
        EXPECT_EQ(min_filter, GL_LINEAR);
        EXPECT_EQ(mag_filter, GL_LINEAR);
        EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);

        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Starts at -1 because GL_NONE is 0, which an unanswered query would otherwise seem to
        // return.
        GLint depth_type = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth_type);
        EXPECT_EQ(depth_type, GL_NONE) << "no depth buffer";
    }
    // Leaves the context as create_render_targets did, with framebuffer 0 bound and unit 0 active,
    // for the tests that share it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    for (vesk::RenderTarget& target : targets) {
        vesk::delete_framebuffer(target);
        glDeleteTextures(1, &target.texture);
    }
}

}  // namespace
