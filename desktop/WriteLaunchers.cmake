# SPDX-License-Identifier: MIT
# Run by `cmake --install`: writes the desktop entry and the D-Bus service
# file with the program's absolute path in the chosen prefix.
set(KORVALE_PROGRAM "${CMAKE_INSTALL_PREFIX}/${KORVALE_BINDIR}/korvale")
set(data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KORVALE_DATADIR}")
foreach(pair "applications;desktop" "dbus-1/services;service")
  list(GET pair 0 folder)
  list(GET pair 1 suffix)
  set(file "${data}/${folder}/${KORVALE_APP_ID}.${suffix}")
  message(STATUS "Installing: ${file}")
  configure_file("${KORVALE_SOURCE_DIR}/${KORVALE_APP_ID}.${suffix}.in" "${file}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
endforeach()
