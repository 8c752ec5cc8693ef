# What "cmake --install" puts where, and the Debian package "cpack -G DEB"
# makes of it (run in the build directory). Included by the top
# CMakeLists.txt once the tools are defined; every fact about the package
# (name, version, description, section, dependencies) is set here once.

set(VTOOLS_PACKAGE_NAME vtools)
set(VTOOLS_MAINTAINER "The vtools maintainers <maintainers@users.noreply.c-seed-c021bd4c.example>"
    CACHE STRING "The package's maintainer, as the Debian control file names them")

# The manual pages carry the project's version in their footer (.Os).
foreach(tool vrem vlst topicin)
  configure_file(${PROJECT_SOURCE_DIR}/man/${tool}.1.in ${PROJECT_BINARY_DIR}/man/${tool}.1 @ONLY)
endforeach()

# packaging/changelog holds one entry per version, the newest first; the
# newest is this version's, so a new version needs its entry before it
# builds.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog VTOOLS_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VTOOLS_CHANGELOG_TOP MATCHES "^${VTOOLS_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is \"${VTOOLS_CHANGELOG_TOP}\", "
                      "not version ${PROJECT_VERSION}: add the entry of this version on top")
endif()

# cmake --install build [--prefix DIR]: the programs in bin/, their manual
# pages in share/man/man1/, the bash completions where bash-completion
# looks for them, and the README, licence and changelog in
# share/doc/vtools/.
install(TARGETS vrem vlst topicin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/vrem.1 ${PROJECT_BINARY_DIR}/man/vlst.1 ${PROJECT_BINARY_DIR}/man/topicin.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VTOOLS_COMPLETION_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_SOURCE_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ${VTOOLS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vtools maintainers")
set(CPACK_PACKAGE_CONTACT "${VTOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-style file deletion, listing and help installation tools")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Three command-line tools that work on DOS drives as if at a DOS prompt:\n"
       "vrem deletes the files one wildcarded file-spec selects, in one directory or\n"
       "a whole tree, and removes the directories it empties, optionally\n"
       "overwriting what it frees. vlst lists files with sizes, allocated bytes,\n"
       "dates, attributes and totals. topicin installs the topics of a help file\n"
       "into the MS-DOS 5 DOSHELP.HLP.\n"
       "Each drive letter maps, through an environment variable DOSDRIVE_<L>, to a\n"
       "host directory or to a FAT12, FAT16 or FAT32 disk image or device (raw,\n"
       "partitioned with MBR or GPT, or in a VHD).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release-like programs whatever the build type: the pre-build script
# strips them as Debian's dh_strip does (symbols, debug information, the
# .comment and .note sections).
set(CPACK_VTOOLS_STRIP "${CMAKE_STRIP}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The section of Debian's own tools for other systems' file systems
# (mtools, dosfstools).
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
# Multi-Arch: foreign, as mtools and dosfstools declare it: the programs
# serve a package of any architecture. CPack (3.25) has no variable for the
# field; the control file takes it on a line of its own after Priority's
# value.
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional\nMulti-Arch: foreign")
# dpkg-shlibdeps finds the shared libraries the programs need (the C
# library and the C++ runtime) and the versions that provide what they use.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Read by cmake/package_config.cmake when cpack runs: where the sources
# are (their commit dates the package) and whether the programs hold the
# C++ runtime (the package refuses that).
set(CPACK_VTOOLS_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_VTOOLS_STATIC_RUNTIME "${VTOOLS_STATIC_RUNTIME}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_config.cmake)
# Once CPack has staged the files, the programs are stripped and the manual
# pages, changelog and README compressed as Debian's packages hold them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/prepare_package.cmake)
include(CPack)
