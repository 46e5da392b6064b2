// Preloaded into a root mode by the attack tests: the first time the process
// looks at the path in HALVORA_PAUSE_PATH (an O_PATH open or a stat), it
// creates "looked" in HALVORA_PAUSE_DIR and waits there until the test has
// swapped the path and created "go". That is the gap between looking at a
// file and using it, held open on purpose instead of hoping to hit it.
// The settings are read before main, so a program that clears its
// environment first still pauses.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char g_watched[PATH_MAX];
static char g_dir[PATH_MAX];
static int g_paused;

__attribute__((constructor)) static void readSettings(void)
{
    const char* watched = getenv("HALVORA_PAUSE_PATH");
    const char* dir = getenv("HALVORA_PAUSE_DIR");
    if (watched && dir && strlen(watched) < sizeof g_watched && strlen(dir) + 8 < sizeof g_dir) {
        strcpy(g_watched, watched);
        strcpy(g_dir, dir);
    }
}

static int (*realOpen(void))(const char*, int, ...)
{
    static int (*real)(const char*, int, ...);
    if (!real)
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    return real;
}

static void pauseOnce(const char* path)
{
    if (g_paused || !g_watched[0] || strcmp(path, g_watched) != 0)
        return;
    g_paused = 1;
    char looked[PATH_MAX + 8], go[PATH_MAX + 8];
    snprintf(looked, sizeof looked, "%s/looked", g_dir);
    snprintf(go, sizeof go, "%s/go", g_dir);
    int fd = realOpen()(looked, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    // At most a minute: a test that went away must not leave this hanging.
    struct stat st;
    const struct timespec slice = {0, 5 * 1000 * 1000};
    for (int i = 0; i < 12000 && stat(go, &st) != 0; ++i)
        nanosleep(&slice, NULL);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    int fd = realOpen()(path, flags, mode);
    if (flags & O_PATH)
        pauseOnce(path);
    return fd;
}

// The same function under its large-file name, which a caller may bind to.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

static int statAndPause(const char* name, const char* path, struct stat* st)
{
    int (*real)(const char*, struct stat*) = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, name);
    int rc = real(path, st);
    pauseOnce(path);
    return rc;
}

int stat(const char* path, struct stat* st)
{
    return statAndPause("stat", path, st);
}

int stat64(const char* path, struct stat64* st)
{
    return statAndPause("stat64", path, (struct stat*)st);
}
