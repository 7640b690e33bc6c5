#pragma once
// The role sets of the accessibility subsystem.

#include <set>
#include <string>

namespace handrel {

// The 27 roles that can earn an observation record.
const std::set<std::string>& keepRoles();
// The 6 roles whose value is free text.
const std::set<std::string>& textRoles();
// Roles reported by an observation even when they carry no text.
bool isAlwaysKeptRole(const std::string& role);

}  // namespace handrel
