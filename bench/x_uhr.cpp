// Clocks what a user waits for, from outside the program: presses a key through the X server
// (XTest) and reports the seconds from the press to the last paint on the screen after it, as
// the X server's Damage extension reports paints. The paint is over when the screen has been
// still for a while; a blinking text cursor (a cell of one character) does not count.
//   x_uhr KEY [STILL_MS] [MAX_MS]     prints the seconds, or fails after MAX_MS
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

namespace {

double jetzt() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x_uhr KEY [STILL_MS] [MAX_MS]\n");
        return 2;
    }
    const double still = (argc > 2 ? std::atof(argv[2]) : 1500) / 1000.0;
    const double hoechstens = (argc > 3 ? std::atof(argv[3]) : 60000) / 1000.0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x_uhr: no display\n");
        return 2;
    }
    int ereignisBasis = 0, fehlerBasis = 0, a = 0, b = 0, c = 0, e = 0;
    if (!XDamageQueryExtension(d, &ereignisBasis, &fehlerBasis) ||
        !XTestQueryExtension(d, &a, &b, &c, &e)) {
        std::fprintf(stderr, "x_uhr: the X server lacks Damage or XTest\n");
        return 2;
    }
    // Damage on the root window sees every paint of every window on the screen.
    XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
    XSync(d, False);
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
    const KeyCode taste = XKeysymToKeycode(d, XStringToKeysym(argv[1]));
    if (taste == 0) {
        std::fprintf(stderr, "x_uhr: unknown key %s\n", argv[1]);
        return 2;
    }
    const double start = jetzt();
    XTestFakeKeyEvent(d, taste, True, CurrentTime);
    XTestFakeKeyEvent(d, taste, False, CurrentTime);
    XFlush(d);
    double letzte = start;
    while (true) {
        const double t = jetzt();
        if (t - letzte >= still)
            break;
        if (t - start > hoechstens) {
            std::fprintf(stderr, "x_uhr: the screen did not come to rest\n");
            return 1;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, int((still - (t - letzte)) * 1000) + 1);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != ereignisBasis + XDamageNotify)
                continue;
            const auto* schaden = reinterpret_cast<const XDamageNotifyEvent*>(&ev);
            if (std::getenv("X_UHR_ZEIGEN"))
                std::fprintf(stderr, "%.3f %dx%d+%d+%d\n", jetzt() - start, schaden->area.width,
                             schaden->area.height, schaden->area.x, schaden->area.y);
            // A blinking caret repaints a cell of one character: not what the user waits for.
            if (schaden->area.width > 16 || schaden->area.height > 24)
                letzte = jetzt();
        }
    }
    std::printf("%.4f\n", letzte - start);
    return 0;
}
