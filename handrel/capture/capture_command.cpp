/*
 * Translates the request's arguments into a CaptureRequest and runs the capture. Bundle
 * identifiers go into a set, so repeated ones count once. Sizes are passed on without a range
 * check here.
 */
#include "capture/capture_command.h"

#include "capture/capture.h"

namespace handrel {

Json cmdCapture(Context& context, const Request& request) {
  const Args& args = request.args;
  CaptureRequest captureRequest;
  captureRequest.displayId = args.uint32("display_id");
  for (auto& bundleId : args.stringList("include")) captureRequest.include.insert(std::move(bundleId));
  captureRequest.width = args.i("width");
  captureRequest.height = args.i("height");
  captureRequest.out = args.s("out");
  captureRequest.menuBar = args.boolean("menu_bar", true);
  captureRequest.ocr = args.boolean("ocr", false);
  return capture(context, captureRequest);
}

}  // namespace handrel
