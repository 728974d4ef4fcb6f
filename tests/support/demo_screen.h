#pragma once
// The demo binary on a screen of its own: the demo run with arguments (a
// ChildProcess) on a private X server of any size (vesk::VirtualDisplay), the
// screen's pixels read back, and the capture code path's picture scaled the
// way a window shows it, to compare. Header-only; a test that includes it
// links X11 and Xtst.

#include "child_process.h"
#include "scene_render.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vesk::testing {

using SteadyTime = std::chrono::steady_clock;

// Generous: start-up compiles every scene's shaders on a software rasterizer.
constexpr auto kDemoStartTimeout = std::chrono::seconds(240);

// One run of a demo binary in `folder` with `arguments`, on X display
// `display` (none at all when empty) and with `environment` added; standard
// output and error go to stdout.txt and stderr.txt in the folder. Killed if
// still running when destroyed.
class DemoProcess : public ChildProcess {
public:
    DemoProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const std::string& display, const char* binary = VESK_BINARY,
                const std::vector<std::pair<std::string, std::string>>& environment = {})
        : ChildProcess(command(binary, arguments), setup(folder, display, environment))
    {
    }

private:
    static std::vector<std::string> command(const char* binary, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{binary};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    static ChildSetup setup(const std::filesystem::path& folder, const std::string& display,
                            const std::vector<std::pair<std::string, std::string>>& environment)
    {
        ChildSetup setup{.environment = environment,
                         .working_directory = folder,
                         .stdout_file = folder / "stdout.txt",
                         .stderr_file = folder / "stderr.txt"};
        if (display.empty())
            setup.unset_environment.push_back("DISPLAY");
        else
            setup.environment.insert(setup.environment.begin(), {"DISPLAY", display});
        return setup;
    }
};

// A rectangle of a read-back picture, from its top-left corner.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A client connection to an X display, to find the demo's window and read
// pixels back.
class XClient {
public:
    explicit XClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~XClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // The demo's window once it is on screen, or 0 if the run ended before;
    // the screen is looked at every `step`.
    Window wait_for_window(DemoProcess& run, std::chrono::milliseconds step = std::chrono::milliseconds(50))
    {
        const auto deadline = SteadyTime::now() + kDemoStartTimeout;
        while (SteadyTime::now() < deadline && run.running()) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree(display_, this->root(), &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes{};
                if (XFetchName(display_, children[i], &name) && name) {
                    if (std::string(name) == "Vesk Design" &&
                        XGetWindowAttributes(display_, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children)
                XFree(children);
            if (found)
                return found;
            std::this_thread::sleep_for(step);
        }
        return 0;
    }

    // The size of a window, as the X server has it.
    std::pair<int, int> size(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return {attributes.width, attributes.height};
    }

    // The pixels of `rect` of `drawable` (a window or the root), RGB8.
    Image grab(Drawable drawable, const PixelRect& rect)
    {
        Image image;
        XImage* x = XGetImage(display_, drawable, rect.left, rect.top, rect.width, rect.height, AllPlanes, ZPixmap);
        if (x == nullptr)
            return image;
        image.width = rect.width;
        image.height = rect.height;
        image.rgb.resize(static_cast<size_t>(rect.width) * rect.height * 3);
        const auto shift = [](unsigned long mask) {
            int s = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++s;
            }
            return s;
        };
        const int rs = shift(x->red_mask), gs = shift(x->green_mask), bs = shift(x->blue_mask);
        for (int y = 0; y < rect.height; ++y)
            for (int i = 0; i < rect.width; ++i) {
                const unsigned long pixel = x->bits_per_pixel == 32
                                                ? reinterpret_cast<const std::uint32_t*>(
                                                      x->data + static_cast<size_t>(y) * x->bytes_per_line)[i]
                                                : XGetPixel(x, i, y);
                std::uint8_t* out = &image.rgb[3 * (static_cast<size_t>(y) * rect.width + i)];
                out[0] = static_cast<std::uint8_t>((pixel & x->red_mask) >> rs);
                out[1] = static_cast<std::uint8_t>((pixel & x->green_mask) >> gs);
                out[2] = static_cast<std::uint8_t>((pixel & x->blue_mask) >> bs);
            }
        XDestroyImage(x);
        return image;
    }

    // Waits until the demo has presented a frame: some pixel of a band
    // through the middle of `picture` (where it lies in `drawable`) is not
    // black any more. False if the run ended or nothing came in time.
    bool wait_for_first_frame(DemoProcess& run, Drawable drawable, const PixelRect& picture)
    {
        const PixelRect band{picture.left, picture.top + picture.height / 2 - 2, picture.width, 4};
        const auto deadline = SteadyTime::now() + kDemoStartTimeout;
        while (SteadyTime::now() < deadline && run.running()) {
            const Image strip = grab(drawable, band);
            for (const std::uint8_t value : strip.rgb)
                if (value != 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void press_escape(Window window)
    {
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        const KeyCode escape = XKeysymToKeycode(display_, XK_Escape);
        XTestFakeKeyEvent(display_, escape, True, 0);
        XTestFakeKeyEvent(display_, escape, False, 0);
        XFlush(display_);
    }

    // What a window manager sends when the user closes the window.
    void request_close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Display* display_;
};

// Where the taps of a linear filter fall when `size` window pixels show
// `frame_size` texels: for window pixel i, texel t0 with weight 1 - f and t0
// + 1 with weight f, at the texture coordinate (i + 0.5) / size of the pixel's
// centre, clamped to the edge texels. Kept are the pixels whose taps lie in
// texels [lo, lo + count).
struct FilterTaps {
    std::vector<int> pixel;
    std::vector<int> t0;
    std::vector<int> t1;
    std::vector<double> f;
};

inline FilterTaps filter_taps(int size, int frame_size, int lo, int count)
{
    FilterTaps taps;
    for (int i = 0; i < size; ++i) {
        const double u = (i + 0.5) * frame_size / size - 0.5;
        const double floor_u = std::floor(u);
        const double f = u - floor_u;
        const int a = std::clamp(static_cast<int>(floor_u), 0, frame_size - 1);
        const int b = f == 0.0 ? a : std::clamp(static_cast<int>(floor_u) + 1, 0, frame_size - 1);
        if (a >= lo && b < lo + count) {
            taps.pixel.push_back(i);
            taps.t0.push_back(a);
            taps.t1.push_back(b);
            taps.f.push_back(f);
        }
    }
    return taps;
}

struct ScaledDifference {
    long compared = 0;    // window pixels whose source texels the shot holds
    long mismatches = 0;  // ... of which a channel differs by more than the tolerance
    int largest = 0;      // the largest difference of any channel
};

// Compares the pixels of `picture` (a rectangle of `window`) with the frame
// picture `frame` scaled into it by linear filtering, wherever `frame` holds
// the texels a pixel reads.
inline ScaledDifference compare_scaled(const Image& window, const PixelRect& picture, const Shot& frame,
                                       int tolerance)
{
    const FilterTaps columns = filter_taps(picture.width, kFrameWidth, frame.region.x, frame.region.width);
    const FilterTaps rows = filter_taps(picture.height, kFrameHeight, frame.region.top(), frame.region.height);
    const int left = frame.region.x, top = frame.region.top();
    ScaledDifference result;
    for (size_t r = 0; r < rows.pixel.size(); ++r)
        for (size_t c = 0; c < columns.pixel.size(); ++c) {
            const Rgb p00 = frame.at(columns.t0[c] - left, rows.t0[r] - top);
            const Rgb p10 = frame.at(columns.t1[c] - left, rows.t0[r] - top);
            const Rgb p01 = frame.at(columns.t0[c] - left, rows.t1[r] - top);
            const Rgb p11 = frame.at(columns.t1[c] - left, rows.t1[r] - top);
            const double fx = columns.f[c], fy = rows.f[r];
            const std::uint8_t* shown = window.at(picture.left + columns.pixel[c], picture.top + rows.pixel[r]);
            bool differs = false;
            for (int k = 0; k < 3; ++k) {
                const double expected =
                    (1 - fy) * ((1 - fx) * p00[k] + fx * p10[k]) + fy * ((1 - fx) * p01[k] + fx * p11[k]);
                const int difference = std::abs(shown[k] - static_cast<int>(std::lround(expected)));
                result.largest = std::max(result.largest, difference);
                differs = differs || difference > tolerance;
            }
            ++result.compared;
            result.mismatches += differs;
        }
    return result;
}

// Counts the pixels of `window` outside `picture` that are not black.
inline long lit_pixels_outside(const Image& window, const PixelRect& picture)
{
    long lit = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const bool inside = x >= picture.left && x < picture.left + picture.width && y >= picture.top &&
                                y < picture.top + picture.height;
            const std::uint8_t* p = window.at(x, y);
            lit += !inside && (p[0] | p[1] | p[2]) != 0;
        }
    return lit;
}

// The scene time, in the whole milliseconds the demo's clock counts, at
// which `scene` looks in `probe` (a small region of the frame) as `picture`
// of `window` shows it; searched from first_ms up to last_ms. The demo's
// clock runs on while the test waits for its first frame, so the shown
// frame's time is known only to lie in that span.
inline std::optional<int> find_shown_time(int scene, const Image& window, const PixelRect& picture,
                                          const FrameRect& probe, int first_ms, int last_ms, int tolerance)
{
    for (int ms = first_ms; ms <= last_ms; ++ms) {
        const Shot shot = render(scene, static_cast<float>(ms) * 0.001f, probe);
        const ScaledDifference difference = compare_scaled(window, picture, shot, tolerance);
        if (difference.compared > 0 && difference.mismatches == 0)
            return ms;
    }
    return std::nullopt;
}

}  // namespace vesk::testing
