# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of a package,
# doing what Debian's dh_strip and dh_compress do for a package:
# - the programs are stripped of symbols and debug information, and of the
#   .comment and .note sections (CPACK_VTOOLS_STRIP: the build's strip);
# - the manual pages, the changelog and every other file of the doc
#   directory over 4 kB (the README) but the copyright file are compressed
#   with gzip -9n (-n: no name or time stamp in the file, so the same
#   sources give the same package).
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY)
  message(FATAL_ERROR "prepare_package.cmake runs inside CPack only")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown} failed: ${status}")
  endif()
endfunction()

file(GLOB_RECURSE programs LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*)
if(NOT programs)
  message(FATAL_ERROR "no program found to strip under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
  run(${CPACK_VTOOLS_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${program})
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*)
file(GLOB_RECURSE changelogs LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog)
if(NOT pages OR NOT changelogs)
  message(FATAL_ERROR "no manual page or changelog found to compress under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(GLOB_RECURSE docs LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/*)
set(large_docs "")
foreach(file ${docs})
  file(SIZE ${file} size)
  if(size GREATER 4096 AND NOT file MATCHES "/copyright$")
    list(APPEND large_docs ${file})
  endif()
endforeach()
foreach(file ${pages} ${changelogs} ${large_docs})
  if(NOT file MATCHES "\\.gz$" AND EXISTS ${file})
    run(gzip -9n ${file})
  endif()
endforeach()
