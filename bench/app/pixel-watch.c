/*
 * pixel-watch X Y W H TIMEOUT_MS
 *
 * Reads a rectangle of the X root window, prints "ready" once it holds the
 * first picture of it, then polls it every millisecond and prints the time
 * (ms since the epoch) at which any pixel first differs, or "timeout".
 * The edit bench uses it to see when a class edit has become visible.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

static long long nowMs(void)
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

static int differs(const XImage* a, const XImage* b)
{
    for (int y = 0; y < a->height; ++y) {
        if (memcmp(a->data + (size_t)y * a->bytes_per_line, b->data + (size_t)y * b->bytes_per_line,
                   (size_t)a->width * (size_t)(a->bits_per_pixel / 8)) != 0)
            return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: pixel-watch X Y W H TIMEOUT_MS\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const long long timeout = atoll(argv[5]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "pixel-watch: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XImage* base = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!base) {
        fprintf(stderr, "pixel-watch: cannot read the screen\n");
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    const long long end = nowMs() + timeout;
    while (nowMs() < end) {
        XImage* current = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        const long long seen = nowMs();
        const int changed = current && differs(base, current);
        if (current)
            XDestroyImage(current);
        if (changed) {
            printf("%lld\n", seen);
            return 0;
        }
        usleep(1000);
    }
    printf("timeout\n");
    return 1;
}
