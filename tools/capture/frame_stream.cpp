/*
 * Moves frames from the GPU to encoders through two pixel buffers used in turn, with one writer
 * thread doing the slow writes. All OpenGL calls stay on the caller's thread, which needs the
 * context current; the writer only reads mapped memory. The two threads meet in a single job slot
 * guarded by the mutex: busy_ marks it taken, and failed_ carries an error back to the caller.
 */
#include "frame_stream.h"

#include "frame_geometry.h"

#include <GL/glew.h>

namespace vesk {
namespace {

constexpr std::size_t kRowBytes = static_cast<std::size_t>(kFrameWidth) * 4;
constexpr std::size_t kFrameBytes = kRowBytes * kFrameHeight;

}  // namespace

void FrameStream::create()
{
    glGenBuffers(2, buffers_);
    for (const unsigned int buffer : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(kFrameBytes), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    next_ = 0;
    pending_ = false;
    failed_ = false;
    stopping_ = false;
    writer_ = std::thread(&FrameStream::writer_loop, this);
}

// The writer has to end before its memory is unmapped. A frame still pending is dropped, so call
// finish() first to keep it.
void FrameStream::release()
{
    stop_writer();
    for (int b = 0; b < 2; ++b)
        unmap(b);
    if (buffers_[0] != 0)
        glDeleteBuffers(2, buffers_);
    buffers_[0] = buffers_[1] = 0;
}

// Frame 0 is read into buffer 0; frame 1 goes into buffer 1 and hands over buffer 0; frame 2 waits
// until frame 0 is written, then reuses buffer 0. An encoder must therefore outlive the push by at
// least one more push or finish().
bool FrameStream::push(unsigned int framebuffer, Subprocess* encoder)
{
    // The buffer this frame goes into held the frame before last: wait until
    // the writer is done with it.
    if (!wait_for_writer())
        return false;
    unmap(next_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer is an offset of 0 into it, and the call need not
    // wait for the pixels.
    glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (pending_)
        hand_to_writer(1 - next_, pending_encoder_);
    pending_ = true;
    pending_encoder_ = encoder;
    next_ = 1 - next_;
    return true;
}

bool FrameStream::finish()
{
    // Frees the job slot for the last frame; the wait at the end then covers that frame itself.
    if (!wait_for_writer())
        return false;
    if (pending_) {
        hand_to_writer(1 - next_, pending_encoder_);
        pending_ = false;
    }
    return wait_for_writer();
}

void FrameStream::hand_to_writer(int buffer, Subprocess* encoder)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[buffer]);
    mapped_[buffer] =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(kFrameBytes), GL_MAP_READ_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    // busy_ stays false here, so the next wait returns false at once and does not hang on a job
    // that was never queued.
    if (mapped_[buffer] == nullptr) {
        failed_ = true;
        return;
    }
    job_ = static_cast<const unsigned char*>(mapped_[buffer]);
    job_encoder_ = encoder;
    busy_ = true;
    changed_.notify_all();
}

bool FrameStream::wait_for_writer()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return !failed_;
}

void FrameStream::unmap(int buffer)
{
    if (mapped_[buffer] == nullptr)
        return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[buffer]);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mapped_[buffer] = nullptr;
}

void FrameStream::writer_loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        // Stopping counts only when no job is left, so a frame already handed over is still
        // written.
        if (!busy_)
            return;
        const unsigned char* frame = job_;
        Subprocess* encoder = job_encoder_;
        const bool skip = failed_;
        lock.unlock();
        // OpenGL reads the bottom row first; encoders take the top row first.
        const bool written = skip || encoder->write_rows_bottom_up(frame, kRowBytes, kFrameHeight);
        lock.lock();
        if (!written)
            failed_ = true;
        // Cleared under the same lock that set failed_, so a woken caller sees the write's result.
        busy_ = false;
        changed_.notify_all();
    }
}

void FrameStream::stop_writer()
{
    if (!writer_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined outside the lock, since the writer needs the mutex to wake up and return.
    writer_.join();
}

}  // namespace vesk
