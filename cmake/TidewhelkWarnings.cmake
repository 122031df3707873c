# Our own builds (scripts/test, CI) turn warnings into errors; a packager's or a
# user's plain CMake build only warns, so a compiler's false positive never stops
# a Release build.
option(TIDEWHELK_WARNINGS_AS_ERRORS "Treat compiler warnings in our own code as errors" OFF)

# Third-party headers come in as SYSTEM, so these apply to our code only.
function(tidewhelk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
  # g++ before 13 warns of overlapping copies inside std::string's own inlined
  # code at -O3 (a known false positive); nothing of ours can overlap there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TIDEWHELK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One static library per source folder: every .cpp in the folder belongs to it,
# and every .cpp in the subfolders named after FOLDERS (area folders of one
# library; a subfolder that is a library of its own is not named).
function(tidewhelk_library name)
  cmake_parse_arguments(LIBRARY "" "" "FOLDERS" ${ARGN})
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(folder IN LISTS LIBRARY_FOLDERS)
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  tidewhelk_warnings(${name})
  tidewhelk_unity_build(${name})
endfunction()
