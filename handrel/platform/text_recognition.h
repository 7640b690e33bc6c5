#pragma once
// Text recognition over an image.
//
// Threads: the core calls it from its request thread, one call at a time.

#include <optional>
#include <string>
#include <vector>

#include "values/geometry.h"
#include "values/image.h"

namespace handrel::platform {

struct RecognizedText {
  std::string string;
  float confidence = 0;
};

// One recognised line: its best candidates (possibly none) and its bounding
// box normalised to 0..1 with the origin at the bottom-left of the image.
struct TextObservation {
  std::vector<RecognizedText> topCandidates;
  Rect boundingBox;
};

struct RecognitionRequest {
  bool accurate = true;
  bool languageCorrection = true;
  std::vector<std::string> languages;  // in order of preference, e.g. "ko-KR"
  size_t maxCandidates = 1;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Throws PlatformError when recognition fails.
  virtual std::vector<TextObservation> recognize(const Image& image, const RecognitionRequest& request) = 0;
};

}  // namespace handrel::platform
