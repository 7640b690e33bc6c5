#include "platform/sim/sim_text_recognizer.h"

namespace handrel::sim {

SimTextRecognizer::SimTextRecognizer(const Scene&) {}

std::vector<platform::TextObservation> SimTextRecognizer::recognize(const Image&, const platform::RecognitionRequest&) {
  return {};
}

}  // namespace handrel::sim
