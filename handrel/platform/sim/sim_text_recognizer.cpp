/*
 * Returns the observations scripted in the scene, or passes the request to the real recognizer
 * when the scene has no text recognition section.
 */
#include "platform/sim/sim_text_recognizer.h"

#include "platform/platform_error.h"

namespace handrel::sim {

SimTextRecognizer::SimTextRecognizer(const Scene& scene) {
  auto section = scene.root.find("text_recognition");
  if (section == scene.root.end() || !section->is_object()) return;
  // Set even if the section is empty, which then means that no text is found rather than a call to
  // the real recognizer.
  scripted_ = true;
  if (section->contains("error") && (*section)["error"].is_string()) error_ = (*section)["error"].get<std::string>();
  for (const auto& o : arrayOrEmpty(*section, "observations")) {
    platform::TextObservation observation;
    observation.boundingBox = rectOf(o.value("box", Json()));
    // An entry without text keeps its box but has no candidates.
    if (o.contains("text") && o["text"].is_string())
      observation.topCandidates.push_back(
          {o["text"].get<std::string>(), static_cast<float>(numberOr(o, "conf", 1.0))});
    observations_.push_back(std::move(observation));
  }
}

std::vector<platform::TextObservation> SimTextRecognizer::recognize(const Image& image,
                                                                    const platform::RecognitionRequest& request) {
  if (!scripted_) return real_.recognize(image, request);
  if (error_) throw platform::PlatformError(*error_);
  // Works on a copy, so trimming for a small maxCandidates does not shorten the script for later
  // requests.
  std::vector<platform::TextObservation> out = observations_;
  for (auto& observation : out)
    if (observation.topCandidates.size() > request.maxCandidates) observation.topCandidates.resize(request.maxCandidates);
  return out;
}

}  // namespace handrel::sim
