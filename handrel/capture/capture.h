#pragma once
// The "capture" command: one display, only the included applications'
// windows over the mask colour, the menu bar optionally kept and masked,
// written as a PNG file, optionally read by text recognition.

#include <cstdint>
#include <set>
#include <string>

#include "globals.h"

namespace handrel {

struct CaptureRequest {
  uint32_t displayId = 0;
  std::set<std::string> include;  // bundle identifiers, matched exactly
  int64_t width = 0;              // output pixels, passed to the screenshot as they are
  int64_t height = 0;
  std::string out;                // path of the PNG file
  bool menuBar = true;            // keep the menu bar and mask it
  bool ocr = false;               // add the recognised lines under "ocr"
};

// Captures, masks, encodes and writes; returns {"path", "w", "h",
// "capture_ms"} plus "ocr" when asked. The screenshot runs off this thread,
// bounded by context.limits.asyncWaitSeconds. Throws:
//  - HelperError "timeout" when the screenshot does not arrive in time;
//  - HelperError "display_not_found" when no shareable display has the id;
//  - HelperError "encode_failed" when the image cannot be encoded;
//  - PlatformError for a refused or failed screenshot, an unwritable file
//    or failed recognition (the file stays written then).
Json capture(Context& context, const CaptureRequest& request);

}  // namespace handrel
