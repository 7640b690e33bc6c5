#pragma once
// Screen capture that this desktop cannot offer: both calls fail with a
// description of why.

#include <string>

#include "platform/platform_error.h"
#include "platform/screen_capture.h"

namespace handrel::linux_desktop {

class RefusedScreenCapture : public platform::ScreenCapture {
 public:
  explicit RefusedScreenCapture(std::string reason) : reason_(std::move(reason)) {}
  platform::ShareableContent shareableContent(bool, bool) override { throw platform::PlatformError(reason_); }
  Image captureImage(const platform::ContentFilter&, const platform::StreamConfiguration&) override {
    throw platform::PlatformError(reason_);
  }

 private:
  std::string reason_;
};

}  // namespace handrel::linux_desktop
