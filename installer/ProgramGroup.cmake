# SPDX-License-Identifier: MIT
# The installation run's Program Manager commands (CreateProgramGroup,
# AddProgramItem), included by this folder's CMakeLists.txt.
vantrel_library(programgroup ${CMAKE_CURRENT_LIST_DIR}/ProgramGroup.cpp)
target_link_libraries(vantrel_programgroup PUBLIC Vantrel::platform_dde)
