#pragma once
// Text recognition on the tesseract engine, for any backend that has no
// recognizer of its own.
//
// The engine is created on the first recognition and kept for the life of
// the object (loading the Korean and English models takes a few hundred
// milliseconds); a later request with other options re-creates it. The
// accurate level uses the LSTM engine; language correction maps to the
// language dictionaries. Requested languages are BCP 47 tags ("ko-KR",
// "en-US") whose models are installed; the others are skipped.
//
// Recognition runs on the calling thread alone: the engine's OpenMP
// parallel regions are made inactive for that thread (they make it several
// times slower on small machines). Calls are serialised by the object.

#include <memory>
#include <mutex>
#include <string>

#include "platform/text_recognition.h"

namespace tesseract {
class TessBaseAPI;
}

namespace handrel::platform {

class TesseractRecognizer : public TextRecognizer {
 public:
  TesseractRecognizer();
  ~TesseractRecognizer() override;

  // Lines in the engine's reading order, each with its text as the single
  // candidate (confidence 0..1) and its box normalised to 0..1 with the
  // origin at the bottom-left. Lines that read as blank have no candidate.
  // Throws PlatformError when the models cannot be loaded or recognition
  // fails.
  std::vector<TextObservation> recognize(const Image& image, const RecognitionRequest& request) override;

 private:
  struct EngineKey {
    std::string languages;
    bool accurate = true;
    bool languageCorrection = true;
    bool operator==(const EngineKey&) const = default;
  };
  tesseract::TessBaseAPI& engineFor(const EngineKey& key);

  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
  EngineKey engineKey_;
};

// The engine's language list ("kor+eng") for BCP 47 tags in order of
// preference; English when none of them is known.
std::string tesseractLanguages(const std::vector<std::string>& tags);

}  // namespace handrel::platform
