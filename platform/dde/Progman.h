// SPDX-License-Identifier: MIT
// The names under which the Program Manager shell serves its commands: the
// installer talks to this service and topic, progman serves them.
#pragma once

namespace platform::dde {

inline constexpr char kProgmanService[] = "PROGMAN";
inline constexpr char kProgmanTopic[] = "PROGMAN";

}  // namespace platform::dde
