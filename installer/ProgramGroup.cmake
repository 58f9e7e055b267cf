# The installation run's Program Manager commands (CreateProgramGroup,
# AddProgramItem), included by this folder's CMakeLists.txt.
add_library(vprogramgroup STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramGroup.cpp)
target_link_libraries(vprogramgroup PUBLIC vplatform_dde)
target_include_directories(vprogramgroup PUBLIC ${PROJECT_SOURCE_DIR})
