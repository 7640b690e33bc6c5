/*
 * Runs text recognition on an image and lists the best candidate of each observation with its
 * confidence and box. Observations without candidates are skipped.
 */
#include "capture/recognize.h"

namespace handrel {

Json recognize(platform::TextRecognizer& recognizer, const Image& image) {
  platform::RecognitionRequest request;
  request.accurate = true;
  request.languageCorrection = true;
  request.languages = {"ko-KR", "en-US"};
  request.maxCandidates = 1;

  Json lines = Json::array();
  for (const auto& observation : recognizer.recognize(image, request)) {
    if (observation.topCandidates.empty()) continue;
    const auto& best = observation.topCandidates.front();
    // The recognizer's box has its origin at the bottom-left corner.
    const Rect& box = observation.boundingBox;
    // Flips y to a top-left origin, in fractions of the image: a box from 0.1 to 0.3 above the
    // bottom gets y 0.7.
    lines.push_back(Json{{"text", best.string},
                         {"conf", static_cast<double>(best.confidence)},
                         {"box", Json::array({box.minX(), 1.0 - box.maxY(), box.width, box.height})}});
  }
  return lines;
}

}  // namespace handrel
