#pragma once
// What the X display shows while a Windows program runs under Wine: the
// top-level windows that are on screen, and a coarse look at the picture.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vesk::wine_testing {

struct ShownWindow {
    Window id = 0;
    std::string name;
    std::string program;  // Wine names each window's class after its program
};

// Top-level windows that are mapped and viewable, with their names.
inline std::vector<ShownWindow> shown_windows(Display* display)
{
    std::vector<ShownWindow> shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        ShownWindow window{children[i], ""};
        if (XFetchName(display, children[i], &name) && name) {
            window.name = name;
            XFree(name);
        }
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_class)
                window.program = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        shown.push_back(window);
    }
    if (children)
        XFree(children);
    return shown;
}

inline Window shown_window_named(Display* display, const std::string& name)
{
    for (const ShownWindow& window : shown_windows(display))
        if (window.name == name)
            return window.id;
    return 0;
}

inline void press_escape(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    XFlush(display);
}

// A coarse look at the whole screen, from every 8th pixel of every 8th row.
struct ScreenLook {
    double drawn = 0;  // share of pixels that are not black
    double dark = 0;   // share whose brightest channel is below 70
    double blue = 0;   // share where blue leads red by more than 25
    unsigned long checksum = 0;

    // The cube lattice of scene 2 (from 60 s) lies in a dark field and is lit
    // in blue; the woven lines of scene 1 are bright with thin dark outlines.
    // Measured on captured frames every few seconds: scene 2 dark 0.25-0.64
    // and blue 0.38-0.76; scene 1 never more than 0.15 dark.
    bool looks_like_scene_2() const { return dark > 0.2 && blue > 0.25; }
};

// A rectangle of the screen.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The part of `window` that lies on the screen.
inline ScreenArea area_of(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    ScreenArea area{0, 0, attributes.width, attributes.height};
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.left, &area.top, &child);
    const int screen = DefaultScreen(display);
    area.width = std::min(area.width, DisplayWidth(display, screen) - area.left);
    area.height = std::min(area.height, DisplayHeight(display, screen) - area.top);
    return area;
}

inline int channel_of(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1))
        mask >>= 1, ++shift;
    return static_cast<int>((pixel >> shift) & mask);
}

// A look at `area` of the screen (all of it when empty).
inline ScreenLook look_at(Display* display, ScreenArea area = {})
{
    ScreenLook look;
    if (area.width <= 0 || area.height <= 0) {
        const int screen = DefaultScreen(display);
        area = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    const int width = area.width, height = area.height;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), area.left, area.top, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return look;
    int count = 0, drawn = 0, dark = 0, blue = 0;
    for (int y = 4; y < height; y += 8)
        for (int x = 4; x < width; x += 8) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int r = channel_of(pixel, image->red_mask), g = channel_of(pixel, image->green_mask),
                      b = channel_of(pixel, image->blue_mask);
            const int brightest = std::max(r, std::max(g, b));
            ++count;
            drawn += brightest > 16 ? 1 : 0;
            dark += brightest < 70 ? 1 : 0;
            blue += b > r + 25 ? 1 : 0;
            look.checksum = look.checksum * 31 + pixel;
        }
    XDestroyImage(image);
    look.drawn = static_cast<double>(drawn) / count;
    look.dark = static_cast<double>(dark) / count;
    look.blue = static_cast<double>(blue) / count;
    return look;
}

inline ScreenLook look_at_screen(Display* display)
{
    return look_at(display);
}

// The live mode's status line: the 8x8 font at its size on a window of 1080
// lines, grey 235 on black, along the top of the window, 120 cells wide.
constexpr int kStatusLineRows = 8;
constexpr int kStatusLineWidth = 8 * 120;

// Whether the top rows of `window_area` (a window's part on the screen) show
// the status line: every pixel of them black or the font's grey, and some of
// them grey.
inline bool shows_status_line(Display* display, const ScreenArea& window_area)
{
    const int width = std::min(window_area.width, kStatusLineWidth);
    XImage* image = XGetImage(display, DefaultRootWindow(display), window_area.left, window_area.top, width,
                              kStatusLineRows, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    long ink = 0;
    bool only_text = true;
    for (int y = 0; y < kStatusLineRows && only_text; ++y)
        for (int x = 0; x < width && only_text; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int r = channel_of(pixel, image->red_mask), g = channel_of(pixel, image->green_mask),
                      b = channel_of(pixel, image->blue_mask);
            const int grey = std::max(r, std::max(g, b));
            only_text = grey - std::min(r, std::min(g, b)) <= 2 && (grey <= 2 || std::abs(grey - 235) <= 2);
            ink += grey > 2;
        }
    XDestroyImage(image);
    return only_text && ink > 0;
}

}  // namespace vesk::wine_testing
