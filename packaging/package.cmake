# Packages built from the install rules: a .deb and a .tar.gz holding the same tree. Both are
# made for the prefix /usr (the package preset sets it), so the tarball unpacks at / as the
# .deb installs, and the manual page names the examples folder where they really are.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME marketday)
set(CPACK_PACKAGE_VENDOR "The marketday developers")
set(CPACK_PACKAGE_CONTACT "${MARKETDAY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "play one trading day of a small market on the console")
set(CPACK_PACKAGE_DESCRIPTION
    "marketday loads up to 20 vendors from a plain-text vendor file, each
selling one item with a stock and a unit price in baht, and sets aside
every vendor that shares its name or its item with another. It lists the
offer, lets a shopper buy items by name and quantity at the console, and
ends the day with a report of what each vendor took and has left.
.
The package holds the program, its manual page and sample vendor files
with a scripted day each.")
# Install with DESTDIR, so that the install rules see the package's own prefix (/usr).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

configure_file(packaging/source_date.cmake source_date.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/source_date.cmake")

include(CPack)
