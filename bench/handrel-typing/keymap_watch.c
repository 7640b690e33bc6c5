/* Counts the changes of the keyboard map of the X server on DISPLAY (each
 * one makes every client reload its keymap): for each line read on standard
 * input, prints the number seen so far. A change made through the core
 * keyboard reaches every keyboard device; it is counted once, on the XTest
 * keyboard (the device synthesised key events come from). */
#include <string.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

static Display* display;
static int xkbEvent;
static int xtestKeyboard = -1;
static long changes;

static void drain(void) {
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type != xkbEvent || ((XkbAnyEvent*)&e)->xkb_type != XkbMapNotify) continue;
    if (((XkbMapNotifyEvent*)&e)->device == xtestKeyboard) ++changes;
  }
}

int main(void) {
  int error, major = XkbMajorVersion, minor = XkbMinorVersion;
  display = XkbOpenDisplay(NULL, &xkbEvent, &error, &major, &minor, NULL);
  if (!display) {
    fprintf(stderr, "keymap_watch: cannot open the display with the keyboard extension\n");
    return 1;
  }
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i)
    if (devices[i].use == XISlaveKeyboard && strstr(devices[i].name, "XTEST keyboard")) xtestKeyboard = devices[i].deviceid;
  XIFreeDeviceInfo(devices);
  if (xtestKeyboard < 0) {
    fprintf(stderr, "keymap_watch: the server has no XTest keyboard\n");
    return 1;
  }
  XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  XSync(display, False);
  struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  char buffer[256];
  for (;;) {
    drain();
    if (poll(fds, 2, -1) < 0) continue;
    if (!fds[1].revents) continue;
    XSync(display, False); /* what the server sent before the question counts */
    drain();
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[i] == '\n') printf("%ld\n", changes);
    fflush(stdout);
  }
}
