# Fails when a source of one layer includes a header of a layer it may not
# use. Run by the build (see vtools_layer in the top CMakeLists.txt):
#   cmake -DROOT=<source root> -DFOLDER=<dir> -DALLOWED=<dir|dir...> -DPUBLIC=<header|header...>
#         -DSYSTEM_HEADERS=ON|OFF -DSTAMP=<file> -P check_includes.cmake
# ALLOWED lists, separated by "|", the folders (relative to the source root) whose headers the
# layer may include; a header is in a folder when it lies there itself, not
# in a folder below. PUBLIC lists, the same way, single headers it may
# include besides (the DOS layer's public headers, for the toolkit and the
# tools). SYSTEM_HEADERS=OFF also refuses every <name.h> header: only the
# DOS service layer talks to the operating system.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" ALLOWED "${ALLOWED}")
string(REPLACE "|" ";" PUBLIC "${PUBLIC}")

file(GLOB sources ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
set(faults "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH shown ${ROOT} ${source})
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      get_filename_component(header_folder ${header} DIRECTORY)
      if(NOT header_folder IN_LIST ALLOWED AND NOT header IN_LIST PUBLIC)
        string(APPEND faults "  ${shown}: includes \"${header}\" (the layer ${FOLDER} may use: ${ALLOWED}; and of others: ${PUBLIC})\n")
      endif()
    elseif(NOT SYSTEM_HEADERS AND line MATCHES "#[ \t]*include[ \t]*<([^>]+\\.h)>")
      string(APPEND faults "  ${shown}: includes <${CMAKE_MATCH_1}> (only dos/ reaches the operating system)\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "An include reaches outside its layer:\n${faults}")
endif()
file(WRITE ${STAMP} "")
