/*
 * Creates an OpenGL 4.5 core context through EGL without a window or a surface. create() first
 * drops what the object held, then tries a GPU device and after it the surfaceless platform, and
 * hands either display to one helper that leaves the context current on the calling thread or
 * undoes its own steps. Members are set only after a full success, so release() takes a non-null
 * context_ as the sign that there is something to tear down. On Windows create() reports false and
 * release() does nothing.
 */
#include "headless_context.h"

#ifdef _WIN32

namespace vesk {
bool HeadlessContext::create()
{
    return false;
}
void HeadlessContext::release()
{
}
}  // namespace vesk

#else

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace vesk {
namespace {

// Matches whole names in EGL's space-separated list: a hit counts only between the list's start or
// a space and a space or the list's end. "EGL_EXT_device" is therefore not found in
// "EGL_EXT_device_drm", and the search goes on one character later. A null list, which
// eglQueryString returns on an error, contains nothing.
bool has_extension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The first EGL device that is a GPU (not Mesa's software device), or null.
EGLDeviceEXT find_gpu_device(std::string& name)
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // The extension strings have to decide, because eglGetProcAddress may return a non-null
    // pointer even for a function the EGL implementation does not support.
    if (!has_extension(client, "EGL_EXT_device_enumeration") || !has_extension(client, "EGL_EXT_platform_device"))
        return nullptr;
    const auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const auto query_string =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (query_devices == nullptr || query_string == nullptr)
        return nullptr;
    // At most 16 devices are looked at; EGL sets `count` to the number it wrote, so the loop stays
    // inside the array.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!query_devices(16, devices, &count))
        return nullptr;
    for (EGLint d = 0; d < count; ++d) {
        const char* extensions = query_string(devices[d], EGL_EXTENSIONS);
        if (has_extension(extensions, "EGL_MESA_device_software"))
            continue;
        const char* file = has_extension(extensions, "EGL_EXT_device_drm")
                               ? query_string(devices[d], EGL_DRM_DEVICE_FILE_EXT)
                               : nullptr;
        // Appended rather than "#" + ...: GCC 12 warns falsely of an
        // overlapping copy in that operator+ (its bug 105329).
        name = file != nullptr ? file : "#";
        // The index tells devices without a file name apart: the third one is called "#2".
        if (file == nullptr)
            name += std::to_string(d);
        return devices[d];
    }
    return nullptr;
}

// An OpenGL 4.5 core context on `display`, current without a surface, or null.
EGLContext make_current_context(EGLDisplay display)
{
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return nullptr;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!has_extension(extensions, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
        // After eglInitialize every failure ends the display here, since the caller learns only of
        // a null result.
        eglTerminate(display);
        return nullptr;
    }
    // Without EGL_KHR_no_config_context a context still needs a config.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!has_extension(extensions, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found == 0) {
            eglTerminate(display);
            return nullptr;
        }
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return nullptr;
    }
    // Binding a context with no surface is legal only because EGL_KHR_surfaceless_context was
    // checked above.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    return context;
}

}  // namespace

bool HeadlessContext::create()
{
    // A second create() would otherwise overwrite the handles of a live context and leak it.
    release();
    const auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr)
        return false;
    std::string device_name;
    // A device that is found but gives no context is not the end: control falls through to the
    // surfaceless platform.
    if (EGLDeviceEXT device = find_gpu_device(device_name)) {
        EGLDisplay display = get_display(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        if (EGLContext context = make_current_context(display)) {
            display_ = display;
            context_ = context;
            description_ = "EGL on the GPU device " + device_name;
            return true;
        }
    }
    if (has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (EGLContext context = make_current_context(display)) {
            display_ = display;
            context_ = context;
            description_ = "EGL on Mesa's surfaceless platform";
            return true;
        }
    }
    return false;
}

void HeadlessContext::release()
{
    if (context_ != nullptr) {
        // EGL only marks a context for deletion while it is current, so it is unbound first. The
        // unbinding acts on the calling thread, which should be the one that called create().
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglTerminate(display_);
        eglReleaseThread();
    }
    display_ = context_ = nullptr;
    description_.clear();
}

}  // namespace vesk

#endif
