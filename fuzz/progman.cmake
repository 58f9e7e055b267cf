# SPDX-License-Identifier: MIT
# Fuzz target of the Program Manager command reader. The fuzz build leaves the
# Qt parts out; the reader needs only Qt Core, so it is built from its source
# here whenever Qt Core is installed.
find_package(Qt6 QUIET COMPONENTS Core)
if(Qt6Core_FOUND)
  vantrel_fuzz_target(fuzz_progman_commands progman/ProgmanCommandsFuzz.cpp
                      ${PROJECT_SOURCE_DIR}/progman/ProgmanCommands.cpp)
  target_include_directories(fuzz_progman_commands PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_progman_commands PRIVATE Qt6::Core)
else()
  message(STATUS "Qt Core not found: no fuzz target for the Program Manager command reader")
endif()
