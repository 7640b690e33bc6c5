#pragma once
// A scene: the JSON description of a simulated desktop. Each service family
// of the simulated desktop reads its own keys (see docs/scenes.md).

#include <optional>
#include <string>

#include "platform/json.h"
#include "values/geometry.h"

namespace handrel::sim {

struct Scene {
  Json root = Json::object();
  std::string directory;  // files named in the scene resolve against it

  // Reads a scene file; throws std::runtime_error when it cannot be read or
  // is not a JSON object.
  static Scene load(const std::string& path);
  // A scene from JSON text (tests); `directory` resolves relative files.
  static Scene fromJson(Json root, std::string directory = ".");

  // The absolute form of a path named in the scene.
  std::string resolve(const std::string& path) const;
};

// Field readers for scene objects: the value when present and of the right
// type, else the fallback.
double numberOr(const Json& object, const char* key, double fallback);
int64_t integerOr(const Json& object, const char* key, int64_t fallback);
bool boolOr(const Json& object, const char* key, bool fallback);
std::string stringOr(const Json& object, const char* key, const std::string& fallback);
// The string under `key`, absent when missing or not a string.
std::optional<std::string> optionalString(const Json& object, const char* key);
const Json& arrayOrEmpty(const Json& object, const char* key);
const Json& objectOrEmpty(const Json& object, const char* key);
// [x, y, width, height] as a rectangle (zero when malformed).
Rect rectOf(const Json& box);

}  // namespace handrel::sim
