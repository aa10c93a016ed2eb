# Debian packages (cpack -G DEB, run by `make package`): hopmon, the program with its manual page,
# desktop entry, icon and metainfo, and libpanelkit-dev, the toolkit's static library, headers,
# CMake package, pkg-config module, README and example. The install rules name the two
# components; the documentation that Debian wants in every package (a machine-readable copyright
# file and the compressed changelog) is made here and installed by both.

set(HOPMON_PACKAGE_MAINTAINER "hopmon authors <hopmon@example.org>" CACHE STRING
    "Maintainer field of the Debian packages and author of their changelog entry")

# the copyright file in Debian's machine-readable format, with the licence text from LICENSE
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" licence_start)
if(NOT licence_holder OR licence_start LESS 0)
  message(FATAL_ERROR "LICENSE has no copyright line or no permission text")
endif()
string(SUBSTRING "${licence}" ${licence_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
# Debian names this text of the MIT licence "Expat"
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: hopmon

Files: *
Copyright: ${licence_holder}
License: Expat
 ${licence_text}
")

# gzip -9n, as Debian wants: no name or time stamp in the header, so the bytes depend on the
# text alone
set(compressed_docs)
function(hopmon_gzip source name)
  set(copy ${PROJECT_BINARY_DIR}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  set(compressed_docs ${compressed_docs} ${copy}.gz PARENT_SCOPE)
endfunction()
configure_file(data/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
hopmon_gzip(${PROJECT_SOURCE_DIR}/doc/hopmon.1 hopmon.1)
hopmon_gzip(${PROJECT_BINARY_DIR}/changelog changelog)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

# a stripped program also loses the compiler's notes, as Debian's own packages do
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hopmon\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT hopmon)
install(FILES ${PROJECT_BINARY_DIR}/gz/hopmon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT hopmon)

set(CPACK_COMPONENTS_ALL hopmon panelkit)
set(CPACK_DEBIAN_HOPMON_PACKAGE_NAME hopmon)
set(CPACK_DEBIAN_PANELKIT_PACKAGE_NAME libpanelkit-dev)
# a package made by its own authors is native to Debian: its changelog is changelog.gz, in the
# documentation folder named after the package
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/gz/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
# what the library offers and how to build on it, with a first program that builds as shipped
set(panelkit_docs ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PANELKIT_PACKAGE_NAME})
install(FILES doc/panelkit/README DESTINATION ${panelkit_docs} COMPONENT panelkit)
install(FILES examples/hello/hello.cpp examples/hello/CMakeLists.txt examples/hello/Makefile
        DESTINATION ${panelkit_docs}/examples COMPONENT panelkit)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_CONTACT "${HOPMON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HOPMON_PACKAGE_SECTION net)
set(CPACK_DEBIAN_HOPMON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_HOPMON_PACKAGE_RECOMMENDS iputils-ping)
set(CPACK_DEBIAN_HOPMON_DESCRIPTION "watch the network latency to several hosts
hopmon measures the round-trip time to up to 16 hosts, one probe per host
every idle second, with the system ping or, failing that, a timed TCP
connection to port 80, and shows the last, minimum, average and maximum
time, the loss and a sparkline of every host in a table and the first four
in a time graph. Every round is also printed as a text table on standard
output. It is a small X11 program drawn with the core protocol only, with
twelve colour themes, a CSV log of the machine's network byte counters and a
PNG screenshot of its own window.")

set(CPACK_DEBIAN_PANELKIT_PACKAGE_SECTION libdevel)
# the CMake package finds X11 and links libX11 into the program that uses it
set(CPACK_DEBIAN_PANELKIT_PACKAGE_DEPENDS libx11-dev)
set(CPACK_DEBIAN_PANELKIT_DESCRIPTION "small X11 widget toolkit and application shell (static library)
panelkit is the toolkit of hopmon and its suite of small X11 utilities: an
application shell (common command line, twelve colour themes with a rounded,
anti-aliased look, a CSV log, a network counter sampler, a background worker
and a PNG screenshot), a drawing engine on the X11 core protocol, and a
label, button, text entry, graph and list view.
This package holds the static library, its headers, a CMake package
(find_package(panelkit), target panelkit::panelkit), a pkg-config module
(panelkit) and a first program in /usr/share/doc/libpanelkit-dev/examples.")

include(CPack)
