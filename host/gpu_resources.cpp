/*
 * Creates and deletes the OpenGL objects a run draws with, and sets the state its passes begin
 * from. A name of 0 marks a program slot or the offscreen picture as not there, and both building
 * and deleting go by that mark. Programs can be built together, singly or swapped in later, all
 * through the same slots. Everything but the final window close needs the context current.
 */
#include "gpu_resources.h"

#include "shader_program.h"
#include "startup_faults.h"

#include "gl_api.h"

namespace vesk {

void GpuResources::create_quad()
{
    quad_.has_texcoords = true;
    quad_.load_from_memory(startup_fault("model") ? "" : shader_texts::quad_obj());
    quad_.upload();
}

void GpuResources::build_programs()
{
    for (int k = 0; k < kProgramCount; ++k)
        ensure_program(static_cast<ProgramName>(k));
}

void GpuResources::ensure_program(ProgramName name)
{
    const int k = static_cast<int>(name);
    // A filled slot is left alone, so repeated calls cost nothing and a program put there by
    // replace_program survives.
    if (programs_[k] != 0)
        return;
    const char* text = shader_texts::fragments[k].text;
    if (startup_fault("shader") && k == 0)
        text = "#version 330 core\nvoid main() { broken }\n";
    programs_[k] = build_program(shader_texts::vertex(), text);
}

void GpuResources::replace_program(ProgramName name, unsigned int program)
{
    unsigned int& slot = programs_[static_cast<int>(name)];
    // Without the second test, handing in the program already in the slot would delete it and keep
    // its dead name.
    if (slot != 0 && slot != program)
        glDeleteProgram(slot);
    slot = program;
}

bool GpuResources::create_targets()
{
    return create_render_targets(targets_);
}

bool GpuResources::create_offscreen_screen()
{
    // Made and bound on its own unit with the calls OpenGL ES 3.0 has too;
    // unit 0 is active again afterwards.
    glGenTextures(1, &screen_texture_);
    glActiveTexture(GL_TEXTURE0 + kScreenPictureUnit);
    glBindTexture(GL_TEXTURE_2D, screen_texture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kFrameWidth, kFrameHeight);
    glActiveTexture(GL_TEXTURE0);
    glGenFramebuffers(1, &screen_framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screen_texture_, 0);
    // Both names are already stored, so after a false result release_targets still deletes them.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    return complete;
}

void GpuResources::set_pass_state() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
}

void GpuResources::release_targets()
{
    for (RenderTarget& target : targets_)
        delete_framebuffer(target);
    if (screen_framebuffer_ != 0)
        glDeleteFramebuffers(1, &screen_framebuffer_);
    if (screen_texture_ != 0)
        glDeleteTextures(1, &screen_texture_);
    // With the names at 0 a second call skips them, and set_pass_state would bind the window.
    screen_framebuffer_ = screen_texture_ = 0;
}

void GpuResources::release_programs_and_quad()
{
    for (int k = kProgramCount - 1; k >= 0; --k) {
        if (programs_[k] != 0)
            glDeleteProgram(programs_[k]);
        programs_[k] = 0;
    }
    quad_.release();
}

void GpuResources::release()
{
    // The deletions come before close_window because they need the context that closing may
    // destroy.
    if (window_.loaded()) {
        release_targets();
        release_programs_and_quad();
    }
    close_window();
}

}  // namespace vesk
