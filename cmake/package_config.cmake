# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the package.
#
# - The package links the C++ runtime as a shared library, with Depends
#   from dpkg-shlibdeps: a build whose programs hold it is refused.
# - Two builds of one commit give the same package, byte for byte: every
#   date in it (file times, the archive's members) is SOURCE_DATE_EPOCH,
#   the time of the commit the sources are at (git log -1 --format=%ct);
#   one already set in the environment (a distribution's build sets it from
#   its changelog) is kept, and sources outside git take the date of the
#   newest entry of packaging/changelog.
if(CPACK_VTOOLS_STATIC_RUNTIME)
  message(FATAL_ERROR "This build links the C++ runtime into the programs (VTOOLS_STATIC_RUNTIME=ON); "
                      "the package links it as a shared library: configure with -DVTOOLS_STATIC_RUNTIME=OFF")
endif()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  find_program(VTOOLS_GIT git)
  if(VTOOLS_GIT)
    execute_process(COMMAND ${VTOOLS_GIT} -C ${CPACK_VTOOLS_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    # The trailer line of the newest entry: " -- Name <mail>  Sat, 12 Dec 2026 00:00:00 +0000".
    file(STRINGS ${CPACK_VTOOLS_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
    execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "no date for the package: not a git checkout, and packaging/changelog's "
                          "newest entry has no date date(1) reads (\"${date}\")")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
