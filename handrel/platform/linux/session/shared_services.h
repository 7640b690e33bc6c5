#pragma once
// The services every Linux desktop shares, whatever its display server: the
// clock, the XDG application catalogue and text recognition. (Accessibility
// over AT-SPI is shared too, built by each desktop with the window hooks of
// its own display server.)

#include "platform/linux/linux_clock.h"
#include "platform/linux/xdg/xdg_app_catalogue.h"
#include "platform/ocr/tesseract_recognizer.h"

namespace handrel::linux_desktop {

struct SharedServices {
  LinuxClock clock;
  XdgAppCatalogue catalogue;
  platform::TesseractRecognizer textRecognizer;
};

}  // namespace handrel::linux_desktop
