#pragma once
// Hands rendered frames to encoders without making the render loop wait:
// each frame is read back into one of two pixel buffer objects, and a writer
// thread sends the previous frame (flipped to top row first) into its
// encoder's input while the next frame renders.
//
//   FrameStream stream;  stream.create();
//   for each frame: render it into the screen framebuffer; stream.push(fb, encoder);
//   stream.finish();     // every pushed frame is written (before closing an encoder)
//   stream.release();    // with the context still current

#include "subprocess.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vesk {

class FrameStream {
public:
    FrameStream() = default;
    ~FrameStream() { stop_writer(); }
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // The two 1920x1080 RGBA buffers and the writer thread.
    void create();
    void release();

    // Reads back the frame just drawn into `framebuffer` and queues it for
    // `encoder`; hands the frame pushed before it to the writer. False once
    // a write has failed (the encoder stopped reading).
    bool push(unsigned int framebuffer, Subprocess* encoder);
    // Writes the frame still waiting and waits until every frame is written.
    bool finish();

private:
    void hand_to_writer(int buffer, Subprocess* encoder);
    bool wait_for_writer();
    void unmap(int buffer);
    void writer_loop();
    void stop_writer();

    unsigned int buffers_[2] = {};
    void* mapped_[2] = {};
    int next_ = 0;          // the buffer the next push reads into
    bool pending_ = false;  // the other buffer holds a frame not yet handed on
    Subprocess* pending_encoder_ = nullptr;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const unsigned char* job_ = nullptr;  // the frame the writer is to write
    Subprocess* job_encoder_ = nullptr;
    bool busy_ = false;
    bool failed_ = false;
    bool stopping_ = false;
};

}  // namespace vesk
