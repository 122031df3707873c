# Writes OUTPUT, a header that defines TIDEWHELK_SOURCE_STAMP: the first 12
# hexadecimal digits of a SHA-256 over every file below the FOLDERS of
# SOURCE_ROOT and over its FILES (each file's path and contents, in path order).
# The same sources give the same stamp on every machine; any change gives
# another. The header is rewritten only when the stamp changed, so nothing is
# built again for an unchanged tree.
#
#   cmake -DSOURCE_ROOT=<folder> "-DFOLDERS=src;cmake" -DFILES=CMakeLists.txt
#         -DOUTPUT=<header> -P SourceStamp.cmake
foreach(variable SOURCE_ROOT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SourceStamp.cmake needs -D${variable}=…")
  endif()
endforeach()

set(paths ${FILES})
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/${folder}/*")
  list(APPEND paths ${found})
endforeach()
list(SORT paths)
set(summary "")
foreach(path IN LISTS paths)
  if(EXISTS "${SOURCE_ROOT}/${path}")
    file(SHA256 "${SOURCE_ROOT}/${path}" contents)
    string(APPEND summary "${path}\n${contents}\n")
  endif()
endforeach()
string(SHA256 stamp "${summary}")
string(SUBSTRING "${stamp}" 0 12 stamp)

set(header "// Made by cmake/SourceStamp.cmake; do not edit.\n#define TIDEWHELK_SOURCE_STAMP \"${stamp}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
