# The installation run's Program Manager commands (CreateProgramGroup,
# AddProgramItem), included by this folder's CMakeLists.txt. The dialog uses
# them when VANTREL_HAVE_PROGRAM_GROUP is defined.
vantrel_library(programgroup ${CMAKE_CURRENT_LIST_DIR}/ProgramGroup.cpp)
target_link_libraries(vantrel_programgroup PUBLIC Vantrel::platform_dde)
target_compile_definitions(vantrel_programgroup INTERFACE VANTREL_HAVE_PROGRAM_GROUP)
