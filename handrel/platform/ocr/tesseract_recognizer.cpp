/*
 * Recognizes text lines in an RGBA image with Tesseract and returns their boxes, text and
 * confidence. The engine is loaded on first use and kept for as long as requests ask for the same
 * languages and options. A mutex covers the whole recognition, because the image, the results and
 * the cached engine are shared state.
 */
#include "platform/ocr/tesseract_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <map>

#include "platform/platform_error.h"

namespace handrel::platform {
namespace {

// Model names of the primary language subtags we know models for.
const std::map<std::string, std::string>& modelNames() {
  static const std::map<std::string, std::string> names = {
      {"ko", "kor"}, {"en", "eng"}, {"ja", "jpn"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}};
  return names;
}

std::string trimmed(const char* text) {
  // A null text is treated as empty, so a line without text needs no separate check by the caller.
  std::string s = text ? text : "";
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

}  // namespace

// Builds the engine's language list in the order of the tags: "en-US", "ko", "en_GB" gives
// "eng+kor". Unknown languages and repeats are skipped, and English stands in when nothing is
// left.
std::string tesseractLanguages(const std::vector<std::string>& tags) {
  std::string out;
  for (const auto& tag : tags) {
    // Cuts the tag at the first separator; without one, find_first_of returns npos and substr
    // keeps the whole tag.
    auto it = modelNames().find(tag.substr(0, tag.find_first_of("-_")));
    if (it == modelNames().end() || out.find(it->second) != std::string::npos) continue;
    if (!out.empty()) out += "+";
    out += it->second;
  }
  return out.empty() ? "eng" : out;
}

TesseractRecognizer::TesseractRecognizer() = default;
TesseractRecognizer::~TesseractRecognizer() = default;

tesseract::TessBaseAPI& TesseractRecognizer::engineFor(const EngineKey& key) {
  if (engine_ && engineKey_ == key) return *engine_;
  // The old engine is released first, so two sets of models are not held at once. If loading then
  // fails, engine_ stays null and the next call loads again whatever its key.
  engine_.reset();
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  // Diagnostics go nowhere: this process's standard error is not ours to
  // write.
  std::vector<std::string> names = {"debug_file"}, values = {"/dev/null"};
  if (!key.languageCorrection) {
    // Turns off the word lists of the language, so that they do not pull the result towards known
    // words.
    names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
    values.insert(values.end(), {"0", "0"});
  }
  auto mode = key.accurate ? tesseract::OEM_LSTM_ONLY : tesseract::OEM_DEFAULT;
  if (engine->Init(nullptr, key.languages.c_str(), mode, nullptr, 0, &names, &values, false) != 0)
    throw PlatformError("text recognition models for " + key.languages + " could not be loaded");
  engine->SetPageSegMode(tesseract::PSM_AUTO);
  // Stored only after Init succeeded, together with the key it was loaded for.
  engine_ = std::move(engine);
  engineKey_ = key;
  return *engine_;
}

std::vector<TextObservation> TesseractRecognizer::recognize(const Image& image, const RecognitionRequest& request) {
  std::lock_guard lock(mutex_);
  if (image.width <= 0 || image.height <= 0) return {};
  // The engine takes int sizes, and the row length passed below is width * 4, which must fit as
  // well.
  if (image.width > INT32_MAX / 4 || image.height > INT32_MAX)
    throw PlatformError("image too large for text recognition");

  // Every OpenMP region the engine opens on this thread runs on this thread.
  omp_set_max_active_levels(0);
  tesseract::TessBaseAPI& engine =
      engineFor(EngineKey{tesseractLanguages(request.languages), request.accurate, request.languageCorrection});

  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  engine.SetImage(image.rgba.data(), width, height, 4, width * 4);
  // Comes after SetImage, as the resolution applies to the image already set.
  engine.SetSourceResolution(96);
  if (engine.Recognize(nullptr) != 0) {
    engine.Clear();
    throw PlatformError("text recognition failed");
  }

  std::vector<TextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
  const auto level = tesseract::RIL_TEXTLINE;
  if (line && !line->Empty(level)) {
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      // In a do-while loop, continue still evaluates the condition, so a line without a box is
      // passed over and the iterator advances.
      if (!line->BoundingBox(level, &left, &top, &right, &bottom)) continue;
      TextObservation observation;
      // Boxes become fractions of the image with the origin at the bottom left. For height 200,
      // top 20 and bottom 50, y is 1 - 50 / 200 = 0.75 and the height 30 / 200 = 0.15.
      observation.boundingBox = Rect{double(left) / width, 1.0 - double(bottom) / height,
                                     double(right - left) / width, double(bottom - top) / height};
      std::unique_ptr<char[]> text(line->GetUTF8Text(level));
      std::string string = trimmed(text.get());
      if (!string.empty() && (request.maxCandidates > 0))
        observation.topCandidates.push_back(RecognizedText{string, line->Confidence(level) / 100.0f});
      // A line with blank text, or a request for no candidates, still yields its box with an empty
      // candidate list.
      observations.push_back(std::move(observation));
    } while (line->Next(level));
  }
  // Drops the image and results but keeps the loaded models for the next call.
  engine.Clear();
  return observations;
}

}  // namespace handrel::platform
