// Preloaded into the imaging helper by its tests: the first fsync of the file
// named by HALVORA_FAIL_SYNC_PATH fails with EIO, every later one succeeds.
// That is how Linux reports a write-back that failed (an NFS share or a USB
// bridge that fills up or drops data after the writes returned): once, to
// the next fsync, and never again.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char g_path[PATH_MAX];
static int g_failed;

__attribute__((constructor)) static void readSettings(void)
{
    const char* path = getenv("HALVORA_FAIL_SYNC_PATH");
    if (path && strlen(path) < sizeof g_path)
        strcpy(g_path, path);
}

static int names(int fd)
{
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, g_path) == 0;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (!g_failed && g_path[0] && names(fd)) {
        g_failed = 1;
        errno = EIO;
        return -1;
    }
    return real(fd);
}
