/* swap_trace: an LD_PRELOAD library that writes down every swap interval
 * asked for on the way from the program to the GL, for the vsync test. One
 * line per call, "<function> <interval>", is appended to the file named by
 * QUILL_SWAP_TRACE, and the real function is called:
 *   SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, n)  the program's request to
 *       SDL 1.2 (preloaded ahead of sdl12-compat, it comes first there too);
 *   SDL_GL_SetSwapInterval(n)  what sdl12-compat asks of SDL2, which it
 *       looks up with dlsym;
 *   glXSwapIntervalEXT/MESA/SGI(n)  what reaches GLX: both SDLs open libGL
 *       themselves and look these up through dlsym and glXGetProcAddressARB,
 *       and call them only when the X server offers the extension. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void *(*dlsym_fn)(void *, const char *);
typedef void (*proc_fn)(void);
typedef proc_fn (*getproc_fn)(const unsigned char *);
typedef int (*interval_int_fn)(int);
typedef void (*interval_ext_fn)(void *, unsigned long, int);
typedef int (*set_attribute_fn)(int, int);

static dlsym_fn real_dlsym;
static getproc_fn real_getproc;
static interval_int_fn real_mesa, real_sgi;
static interval_ext_fn real_ext;
static interval_int_fn real_sdl2_interval;

enum { SDL12_GL_SWAP_CONTROL = 16 }; /* SDL 1.2's attribute number */

static void note(const char *function, int interval)
{
    const char *path = getenv("QUILL_SWAP_TRACE");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fprintf(f, "%s %d\n", function, interval);
    fclose(f);
}

static int traced_mesa(int interval)
{
    note("glXSwapIntervalMESA", interval);
    return real_mesa ? real_mesa(interval) : -1;
}
static int traced_sgi(int interval)
{
    note("glXSwapIntervalSGI", interval);
    return real_sgi ? real_sgi(interval) : -1;
}
static void traced_ext(void *display, unsigned long drawable, int interval)
{
    note("glXSwapIntervalEXT", interval);
    if (real_ext) real_ext(display, drawable, interval);
}

static int traced_sdl2_interval(int interval)
{
    note("SDL_GL_SetSwapInterval", interval);
    return real_sdl2_interval ? real_sdl2_interval(interval) : -1;
}

int SDL_GL_SetAttribute(int attribute, int value)
{
    static set_attribute_fn real;
    if (!real) real = (set_attribute_fn)dlsym(RTLD_NEXT, "SDL_GL_SetAttribute");
    if (attribute == SDL12_GL_SWAP_CONTROL) note("SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL)", value);
    return real ? real(attribute, value) : -1;
}

/* The wrapper for a swap-interval function found as `real`, or NULL when the
 * name is not one. */
static void *wrap(const char *name, void *real)
{
    if (!real) return NULL;
    if (strcmp(name, "SDL_GL_SetSwapInterval") == 0)
        return real_sdl2_interval = (interval_int_fn)real, (void *)traced_sdl2_interval;
    if (strcmp(name, "glXSwapIntervalMESA") == 0) return real_mesa = (interval_int_fn)real, (void *)traced_mesa;
    if (strcmp(name, "glXSwapIntervalSGI") == 0) return real_sgi = (interval_int_fn)real, (void *)traced_sgi;
    if (strcmp(name, "glXSwapIntervalEXT") == 0) return real_ext = (interval_ext_fn)real, (void *)traced_ext;
    return NULL;
}

static proc_fn traced_getproc(const unsigned char *name)
{
    proc_fn real = real_getproc ? real_getproc(name) : NULL;
    void *w = wrap((const char *)name, (void *)real);
    return w ? (proc_fn)w : real;
}

void *dlsym(void *handle, const char *name)
{
    if (!real_dlsym) real_dlsym = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!real_dlsym) real_dlsym = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    void *real = real_dlsym(handle, name);
    if (real && (strcmp(name, "glXGetProcAddressARB") == 0 || strcmp(name, "glXGetProcAddress") == 0)) {
        real_getproc = (getproc_fn)real;
        return (void *)traced_getproc;
    }
    void *w = wrap(name, real);
    return w ? w : real;
}
