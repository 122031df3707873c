# Batched compiling: every library and test suite compiles its .cpp files a
# batch at a time, each batch one compiler run. The third-party headers (Qt,
# the standard library, GoogleTest, nlohmann-json) cost seconds of parsing per
# run, more than most of our files, so fewer runs make a clean build much
# cheaper. scripts/test, the clean build of CI, turns it on; a developer's
# build keeps one run per file, so an edit recompiles that file alone.
#
# Files batched together share one translation unit, so a file's helpers with
# internal linkage (an anonymous namespace, static) must not reuse a name that
# another file of its target defines, and a local must not take such a name
# (-Wshadow). Give the helper a name of its own, or put a test file's helpers in
# a namespace named after the file. Which files share a batch follows from the
# sorted file list, so a clash may first show when a file is added. A file that
# cannot share one is kept apart with the SKIP_UNITY_BUILD_INCLUSION source
# property.
option(TIDEWHELK_UNITY_BUILD "Compile libraries and test suites in batches of files" OFF)
set(TIDEWHELK_UNITY_BATCH_SIZE 8 CACHE STRING "Files per compiler run when TIDEWHELK_UNITY_BUILD is on")

function(tidewhelk_unity_build target)
  if(TIDEWHELK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE "${TIDEWHELK_UNITY_BATCH_SIZE}")
    # g++ takes a batched .cpp for a header and warns about its own file-local
    # types used in class members and bases, which is only a fault in headers.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
