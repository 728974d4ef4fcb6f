// -o: one frame, or one pass's render target, as a PNG.

#include "jobs.h"
#include "png_file.h"

namespace vesk {

bool open_capture(FrameCapture& capture, const Command& command)
{
    std::string error;
    if (!capture.create(error, command.context)) {
        failure(error);
        return false;
    }
    if (command.verbose)
        note("rendering with " + capture.context_description() + "; renderer " + capture.renderer_description());
    return true;
}

int write_rendered_png(const std::string& output, const char* what, const Command& command,
                       const std::function<Image(FrameCapture&)>& render)
{
    // The output is created first, so that a path that cannot be written is
    // reported before the render, and it takes its name only once complete.
    OutputFile out;
    std::string error;
    if (!out.open(output, error))
        return failure(error);
    FrameCapture capture;
    if (!open_capture(capture, command))
        return 1;
    const Image image = render(capture);
    capture.release();
    if (!write_png(out, image) && !out.failed())
        return failure(std::string("cannot encode the ") + what + " as PNG");
    if (!out.commit(error))
        return failure(error);
    return 0;
}

int write_picture(const PictureJob& job, const Command& command)
{
    return write_rendered_png(job.output, "picture", command, [&](FrameCapture& capture) {
        return capture.capture(job.scene, job.time, job.pass, job.region);
    });
}

}  // namespace vesk
