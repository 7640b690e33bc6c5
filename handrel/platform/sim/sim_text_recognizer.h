#pragma once
// Simulated text recognition.
//
// A scene with a "text_recognition" section answers with its scripted
// observations (or its scripted error) whatever the image shows; a scene
// without one reads the image's real pixels with the tesseract recognizer.
//
// Scene keys: "text_recognition" (docs/scenes.md).

#include <optional>
#include <string>

#include "platform/ocr/tesseract_recognizer.h"
#include "platform/sim/scene.h"
#include "platform/text_recognition.h"

namespace handrel::sim {

class SimTextRecognizer : public platform::TextRecognizer {
 public:
  explicit SimTextRecognizer(const Scene& scene);
  std::vector<platform::TextObservation> recognize(const Image& image,
                                                   const platform::RecognitionRequest& request) override;

 private:
  bool scripted_ = false;
  std::vector<platform::TextObservation> observations_;
  std::optional<std::string> error_;
  platform::TesseractRecognizer real_;  // engine created on first use only
};

}  // namespace handrel::sim
