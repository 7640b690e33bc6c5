/*
 * Turns a scene file into a JSON root plus the directory its relative paths start from, and reads
 * fields out of that JSON tolerantly. Only loading throws; the field readers answer a missing key
 * or a wrong type with the fallback, so a sparse scene still works.
 */
#include "platform/sim/scene.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace handrel::sim {

Scene Scene::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read scene " + path);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // check turns into an error naming the file.
  Json root = Json::parse(text.str(), nullptr, false, /*ignore_comments=*/true);
  if (root.is_discarded() || !root.is_object()) throw std::runtime_error("scene is not a JSON object: " + path);
  auto slash = path.find_last_of('/');
  // "scenes/a.json" gives the directory "scenes", while a bare "a.json" gives ".".
  return fromJson(std::move(root), slash == std::string::npos ? "." : path.substr(0, slash));
}

Scene Scene::fromJson(Json root, std::string directory) {
  Scene scene;
  scene.root = std::move(root);
  scene.directory = std::move(directory);
  return scene;
}

std::string Scene::resolve(const std::string& path) const {
  // An empty path stays empty instead of becoming the directory itself.
  if (path.empty() || path[0] == '/') return path;
  return directory + "/" + path;
}

double numberOr(const Json& o, const char* key, double fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

int64_t integerOr(const Json& o, const char* key, int64_t fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  // Fractions pass the number test and are truncated: 2.7 reads as 2.
  return it != o.end() && it->is_number() ? it->get<int64_t>() : fallback;
}

bool boolOr(const Json& o, const char* key, bool fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string stringOr(const Json& o, const char* key, const std::string& fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<std::string> optionalString(const Json& o, const char* key) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(key);
  if (it != o.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

const Json& arrayOrEmpty(const Json& o, const char* key) {
  // Static because a reference is returned; otherwise the result points into the argument, which
  // must outlive it.
  static const Json empty = Json::array();
  if (!o.is_object()) return empty;
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}

const Json& objectOrEmpty(const Json& o, const char* key) {
  static const Json empty = Json::object();
  if (!o.is_object()) return empty;
  auto it = o.find(key);
  return it != o.end() && it->is_object() ? *it : empty;
}

Rect rectOf(const Json& box) {
  if (!box.is_array() || box.size() != 4) return Rect{};
  for (const auto& v : box)
    if (!v.is_number()) return Rect{};
  return Rect{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>()};
}

}  // namespace handrel::sim
