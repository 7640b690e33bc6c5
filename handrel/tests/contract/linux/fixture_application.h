#pragma once
// The application the Linux desktops' contract backends show: one GTK
// window of the project's own with a desktop entry (so it has a bundle
// identifier), started once per program and ended by its pid when the
// program exits.

#include <functional>
#include <string>
#include <vector>

#include "desktop_app.h"

namespace handrel::contract {

// Starts the fixture on the first call, with `environment` added, and waits
// until `ready` holds for it; later calls return the same application.
// nullptr (with a test failure) when it did not come up ready.
testing::DesktopApp* fixtureApplication(const std::vector<std::string>& environment,
                                        const std::function<bool(testing::DesktopApp&)>& ready);

}  // namespace handrel::contract
