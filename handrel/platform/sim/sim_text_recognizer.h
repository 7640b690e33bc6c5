#pragma once
// Simulated text recognition: the scene's scripted observations.

#include "platform/sim/scene.h"
#include "platform/text_recognition.h"

namespace handrel::sim {

class SimTextRecognizer : public platform::TextRecognizer {
 public:
  explicit SimTextRecognizer(const Scene& scene);
  std::vector<platform::TextObservation> recognize(const Image& image,
                                                   const platform::RecognitionRequest& request) override;
};

}  // namespace handrel::sim
