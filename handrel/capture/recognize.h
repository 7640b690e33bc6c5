#pragma once
// Text recognition of a captured image, shaped for the "ocr" reply field.

#include "platform/json.h"
#include "platform/text_recognition.h"

namespace handrel {

// Recognises the text lines of `image` (accurate level, language correction
// on, Korean preferred over English) and returns one object per line that
// has a best candidate, in the recognizer's order:
//   {"text": string, "conf": the candidate's 32-bit confidence widened,
//    "box": [x, y, width, height] as fractions of the image, origin at the
//    top-left corner, y downward}.
// Lines without a candidate are left out. Throws the recognizer's
// PlatformError when recognition fails.
Json recognize(platform::TextRecognizer& recognizer, const Image& image);

}  // namespace handrel
