#include "overlay.h"

#include "font8x8.h"
#include "frame_geometry.h"
#include "mesh.h"
#include "shader_program.h"
#include "shader_texts.h"

#include <GL/glew.h>

#include <cstring>

namespace vesk {
namespace {

constexpr int kWidth = 8 * Overlay::kColumns;
constexpr std::uint8_t kInk = 235;

}  // namespace

void Overlay::create(const Mesh& quad, int unit)
{
    quad_ = &quad;
    program_ = build_program(shader_texts::vertex(), shader_texts::letterbox());
    glProgramUniform1i(program_, glGetUniformLocation(program_, "picture"), unit);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture_);
    glTextureStorage2D(texture_, 1, GL_R8, kWidth, 8);
    glTextureParameteri(texture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Grey: the red channel in all three.
    glTextureParameteri(texture_, GL_TEXTURE_SWIZZLE_G, GL_RED);
    glTextureParameteri(texture_, GL_TEXTURE_SWIZZLE_B, GL_RED);
    glBindTextureUnit(unit, texture_);
    glGenQueries(2, queries_);
    set_text("");
}

void Overlay::release()
{
    if (program_ != 0)
        glDeleteProgram(program_);
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    if (queries_[0] != 0)
        glDeleteQueries(2, queries_);
    program_ = texture_ = 0;
    queries_[0] = queries_[1] = 0;
}

void Overlay::begin_gpu_timer()
{
    // The query this frame reuses was issued two frames ago: read it if the
    // driver has it; if not, this frame goes unmeasured rather than wait.
    timing_ = false;
    const unsigned int query = queries_[query_];
    if (query == 0)
        return;
    if (query_started_[query_]) {
        GLint ready = GL_FALSE;
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &ready);
        if (ready != GL_TRUE)
            return;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
        gpu_ms_ = static_cast<double>(nanoseconds) * 1e-6;
    }
    glBeginQuery(GL_TIME_ELAPSED, query);
    query_started_[query_] = true;
    timing_ = true;
}

void Overlay::end_gpu_timer()
{
    if (timing_)
        glEndQuery(GL_TIME_ELAPSED);
    timing_ = false;
    query_ = 1 - query_;
}

void Overlay::set_text(const char* text)
{
    const Font8x8& font = font8x8();
    const size_t length = std::strlen(text);
    // Row 0 of the texture is the bottom row of the glyphs.
    for (int column = 0; column < kColumns; ++column) {
        const unsigned char c = column < static_cast<int>(length) ? static_cast<unsigned char>(text[column]) : ' ';
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pixels_[(7 - y) * kWidth + column * 8 + x] = font.ink(c, x, y) ? kInk : 0;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(texture_, 0, 0, 0, kWidth, 8, GL_RED, GL_UNSIGNED_BYTE, pixels_);
}

void Overlay::draw(int window_width, int window_height, unsigned int screen_framebuffer) const
{
    const int scale = window_width >= 2 * kWidth ? 2 : 1;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, window_height - 8 * scale, kWidth * scale, 8 * scale);
    glUseProgram(program_);
    quad_->draw();
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
}

}  // namespace vesk
