/*
 * pixel-watch X Y W H DURATION_MS
 *
 * Reads a rectangle of the X root window, prints "ready" once it holds the
 * first picture of it, then polls it every millisecond for DURATION_MS and
 * prints the time (ms since the epoch) of the last change it saw, when the
 * rectangle took on the look it kept, or "unchanged". The edit bench uses it
 * to see when a class edit has been styled: an element whose new class has no
 * rule yet changes twice (its old rule goes at once, the new one comes later).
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
    const long long duration = atoll(argv[5]);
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
    const long long end = nowMs() + duration;
    long long lastChange = 0;
    XImage* previous = base;
    while (nowMs() < end) {
        XImage* current = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        const long long seen = nowMs();
        if (current && differs(previous, current)) {
            lastChange = seen;
            XDestroyImage(previous);
            previous = current;
        } else if (current) {
            XDestroyImage(current);
        }
        usleep(1000);
    }
    if (lastChange)
        printf("%lld\n", lastChange);
    else
        printf("unchanged\n");
    return 0;
}
