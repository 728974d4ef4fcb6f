/* Preloaded into the processes of the sanitizer build's tests (LD_PRELOAD,
 * see tests/CMakeLists.txt): keeps Mesa's DRI driver (swrast_dri.so on
 * machines without a GPU) loaded until the process ends.
 *
 * Why: the driver keeps a small block heap (two 56-byte blocks that point at
 * each other) in its static data and never frees it. When the X display is
 * closed (glfwTerminate), the GLX library unloads the driver, its static data
 * goes, and LeakSanitizer's check at exit finds the two blocks unreachable:
 * "112 byte(s) leaked in 2 allocation(s)", allocated from <unknown module>.
 * A leak suppression cannot name that allocation: its stack is calloc and a
 * frame in a module that is gone by the time the report is made, which no
 * suppression pattern matches. With the driver kept, the blocks stay
 * reachable from its static data and nothing is reported, while every other
 * leak, the project's own included, still is.
 *
 * Every other library is unloaded as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int is_dri_driver(const char* path)
{
    static const char suffix[] = "_dri.so";
    const size_t length = strlen(path);
    return strstr(path, "/dri/") != NULL && length >= sizeof suffix - 1 &&
           strcmp(path + length - (sizeof suffix - 1), suffix) == 0;
}

int dlclose(void* handle)
{
    struct link_map* map = NULL;
    if (handle != NULL && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL &&
        is_dri_driver(map->l_name))
        return 0;
    int (*next)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    return next(handle);
}
