# The installation run's Program Manager commands (CreateProgramGroup,
# AddProgramItem), included by this folder's CMakeLists.txt. The dialog uses
# them when VANTREL_HAVE_PROGRAM_GROUP is defined.
add_library(vprogramgroup STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramGroup.cpp)
target_link_libraries(vprogramgroup PUBLIC vplatform_dde)
target_include_directories(vprogramgroup PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(vprogramgroup INTERFACE VANTREL_HAVE_PROGRAM_GROUP)
