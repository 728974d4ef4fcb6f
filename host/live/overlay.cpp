/*
 * Draws up to two texts as bitmap cells over the window and times the frame's GPU work. For each
 * draw, layout turns the window size and text lengths into a scale and a grid, draw_text paints
 * the cells into pixels_, and the used corner of that buffer goes to the texture, which the small
 * program shows in a matching viewport. The timer alternates between two queries, so
 * begin_gpu_timer and end_gpu_timer must be called as a pair each frame. create has to run before
 * draw, with the GL context current.
 */
#include "overlay.h"

#include "font8x8.h"
#include "frame_geometry.h"
#include "mesh.h"
#include "shader_program.h"
#include "shader_texts.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

constexpr int kWidth = 8 * Overlay::kColumns;
constexpr int kHeight = 8 * Overlay::kRows;
constexpr std::uint8_t kInk[3] = {235, 235, 235};
constexpr std::uint8_t kMark[3] = {230, 40, 40};

// The texture's texels, one per cell pixel, the texture's first row at the
// window's top; the viewport is the band.
const char* const kFragment = R"(#version 330 core
uniform sampler2D text;
uniform float top;    // the window's height
uniform float scale;  // window pixels to a font pixel
out vec4 fragColor;
void main()
{
    ivec2 texel = ivec2(int(gl_FragCoord.x / scale), int((top - gl_FragCoord.y) / scale));
    fragColor = vec4(texelFetch(text, texel, 0).rgb, 1.0);
}
)";

int rows_for(int length, int columns)
{
    return length == 0 ? 0 : (length + columns - 1) / columns;
}

}  // namespace

OverlayLayout Overlay::layout(int width, int height, int status_length, int error_length)
{
    OverlayLayout layout;
    layout.scale = std::max(1, height / kFrameHeight);
    // At 1600 x 2160 the scale is 2 and columns is 1600 / 16 = 100; a 105-character status line
    // takes 2 rows, and a 240-character error, 242 with its mark and space, takes 3. The lower
    // bound of 1 keeps rows_for from dividing by zero, and the upper bounds on columns and rows
    // keep the cells inside pixels_ and the texture.
    layout.columns = std::clamp(width / (8 * layout.scale), 1, kColumns);
    layout.status_rows = std::min(rows_for(status_length, layout.columns), kRows);
    const int error_rows = rows_for(error_length == 0 ? 0 : error_length + 2, layout.columns);
    layout.rows = std::min(layout.status_rows + error_rows, kRows);
    return layout;
}

void Overlay::create(const Mesh& quad, int unit)
{
    // Only the address is kept, so the quad must live as long as the overlay draws.
    quad_ = &quad;
    program_ = build_program(shader_texts::vertex(), kFragment);
    glProgramUniform1i(program_, glGetUniformLocation(program_, "text"), unit);
    top_location_ = glGetUniformLocation(program_, "top");
    scale_location_ = glGetUniformLocation(program_, "scale");
    glCreateTextures(GL_TEXTURE_2D, 1, &texture_);
    glTextureStorage2D(texture_, 1, GL_RGB8, kWidth, kHeight);
    glTextureParameteri(texture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTextureUnit(unit, texture_);
    glGenQueries(2, queries_);
    pixels_.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    text_[0] = error_[0] = '\0';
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
    // The names are 0 before create and after release; the frame then goes untimed.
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
    // The slot changes even when this frame was not timed, so a result that was late is asked for
    // again two frames on.
    query_ = 1 - query_;
}

void Overlay::set_text(const char* text)
{
    // strncpy adds no terminator when the text has kColumns characters or more, hence the explicit
    // one after it.
    std::strncpy(text_, text, kColumns);
    text_[kColumns] = '\0';
}

void Overlay::set_error(const char* text)
{
    std::strncpy(error_, text, kErrorColumns);
    error_[kErrorColumns] = '\0';
}

int Overlay::draw_text(const char* text, int row, const OverlayLayout& layout, bool mark)
{
    const Font8x8& font = font8x8();
    const int length = static_cast<int>(std::strlen(text)) + (mark ? 2 : 0);
    const int last_row = layout.rows - 1;
    for (int at = 0; at < length && row <= last_row; ++row) {
        // If 242 cells meet only two rows of 100, the last row starts at 100 with 142 left, so
        // columns 97 to 99 become dots. Both sides of the comparison below fall by one per cell,
        // so its answer holds for the whole row.
        for (int column = 0; column < layout.columns; ++column, ++at) {
            // The last row that fits ends in "..." when the text goes on.
            const bool cut = row == last_row && length - at > layout.columns - column && column >= layout.columns - 3;
            // index is -2 and -1 in the two cells before an error's text, and the tests below keep
            // text[index] within the string. Cells past the end become spaces, which wipes what an
            // earlier, longer line left in that row.
            const int index = mark ? at - 2 : at;
            const unsigned char c = cut                 ? '.'
                                    : at >= length      ? ' '
                                    : mark && index < 0 ? ' '
                                                        : static_cast<unsigned char>(text[index]);
            const bool is_mark = mark && at == 0;
            for (int y = 0; y < 8; ++y) {
                std::uint8_t* pixel = &pixels_[((static_cast<size_t>(row) * 8 + y) * kWidth + column * 8) * 3];
                for (int x = 0; x < 8; ++x, pixel += 3) {
                    const bool ink = is_mark ? (x >= 1 && x <= 6 && y >= 1 && y <= 6) : font.ink(c, x, y);
                    const std::uint8_t* color = is_mark ? kMark : kInk;
                    for (int k = 0; k < 3; ++k)
                        pixel[k] = ink ? color[k] : 0;
                }
            }
        }
    }
    return row;
}

void Overlay::draw(int window_width, int window_height, bool status_line, unsigned int screen_framebuffer)
{
    const int status_length = status_line ? static_cast<int>(std::strlen(text_)) : 0;
    const int error_length = static_cast<int>(std::strlen(error_));
    const OverlayLayout layout = Overlay::layout(window_width, window_height, status_length, error_length);
    if (layout.rows == 0)
        return;
    int row = 0;
    if (status_length > 0)
        row = draw_text(text_, row, layout, false);
    if (error_length > 0)
        draw_text(error_, row, layout, true);

    const int band_width = layout.columns * 8;
    const int band_height = layout.rows * 8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows in pixels_ lie kWidth pixels apart even when the band is narrower; without this GL
    // would read them as packed and the text would shear. It is context state, so it is set back
    // to 0 for other uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kWidth);
    glTextureSubImage2D(texture_, 0, 0, 0, band_width, band_height, GL_RGB, GL_UNSIGNED_BYTE, pixels_.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL counts y from the bottom: two rows at scale 1 in a window 720 pixels high put the band at
    // y = 704. The shader subtracts gl_FragCoord.y from `top` for the same reason, so texel row 0
    // lands at the window's top.
    glViewport(0, window_height - band_height * layout.scale, band_width * layout.scale, band_height * layout.scale);
    glUseProgram(program_);
    glProgramUniform1f(program_, top_location_, static_cast<float>(window_height));
    glProgramUniform1f(program_, scale_location_, static_cast<float>(layout.scale));
    quad_->draw();
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
}

}  // namespace vesk
