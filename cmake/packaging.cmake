# Installation layout and the Debian package (cpack -G DEB): the control
# surface, the virtual mixer, their manual pages and bash completions, the
# desktop entry, icons, AppStream metadata, copyright and changelog.
include(GNUInstallDirs)

set(QUVAR_PACKAGE_CONTACT "QUVAR32 developers <quvar32@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
# Build trees configured before keep the old placeholder, which lintian rejects.
if(QUVAR_PACKAGE_CONTACT MATCHES "@localhost>$")
  set(QUVAR_PACKAGE_CONTACT "QUVAR32 developers <quvar32@example.org>" CACHE STRING
      "Maintainer field of the Debian package" FORCE)
endif()
set(QUVAR_HOMEPAGE "https://example.org/quvar32" CACHE STRING
    "Home page; the AppStream screenshot is <home page>/screenshots/home.png (docs/home.png)")

set(quvar_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(quvar_pkg_gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${quvar_pkg_gen})

install(TARGETS quvar32 quvar32-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's version notes are of no use in the installed programs.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(prog quvar32 quvar32-sim)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${prog}\")
    endforeach()")
endif()

install(FILES ${quvar_pkg_src}/linux/quvar32.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quvar_pkg_src}/linux/quvar32.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Bitmap sizes too, for icon loaders without SVG support.
foreach(size 48 128 256)
  install(FILES ${quvar_pkg_src}/linux/icons/quvar32-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quvar32.png)
endforeach()
configure_file(${quvar_pkg_src}/linux/org.example.quvar32.metainfo.xml.in
               ${quvar_pkg_gen}/org.example.quvar32.metainfo.xml @ONLY)
install(FILES ${quvar_pkg_gen}/org.example.quvar32.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Copyright and changelog where Debian keeps them (the changelog compressed
# without a time stamp, so that the package is reproducible).
add_custom_command(OUTPUT ${quvar_pkg_gen}/changelog.gz
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${quvar_pkg_src}/debian/changelog ${quvar_pkg_gen}/changelog.gz
  DEPENDS ${quvar_pkg_src}/debian/changelog VERBATIM)
set(quvar_pkg_outputs ${quvar_pkg_gen}/changelog.gz)
install(FILES ${quvar_pkg_src}/debian/copyright ${quvar_pkg_gen}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quvar32)

# Bash completions, written by the programs from the tables of their --help.
foreach(prog quvar32 quvar32-sim)
  add_custom_command(OUTPUT ${quvar_pkg_gen}/${prog}.bash
    COMMAND sh -c "\"$1\" --bash-completion > \"$2\"" sh $<TARGET_FILE:${prog}> ${quvar_pkg_gen}/${prog}.bash
    DEPENDS ${prog} VERBATIM)
  list(APPEND quvar_pkg_outputs ${quvar_pkg_gen}/${prog}.bash)
  install(FILES ${quvar_pkg_gen}/${prog}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${prog})
endforeach()

# Manual pages: the hand-written template packaging/linux/<program>.1.in with
# the options from the program's own tables (<program> --help-man), dated by
# the newest changelog entry so that the same source gives the same page.
file(STRINGS ${quvar_pkg_src}/debian/changelog quvar_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]" quvar_man_date "${quvar_changelog_trailer}")
foreach(prog quvar32 quvar32-sim)
  add_custom_command(OUTPUT ${quvar_pkg_gen}/${prog}.1.gz
    COMMAND ${CMAKE_SOURCE_DIR}/tools/man/make_man.sh ${quvar_pkg_src}/linux/${prog}.1.in $<TARGET_FILE:${prog}>
            ${PROJECT_VERSION} ${quvar_man_date} ${quvar_pkg_gen}/${prog}.1
    COMMAND gzip -9nf ${quvar_pkg_gen}/${prog}.1
    DEPENDS ${prog} ${quvar_pkg_src}/linux/${prog}.1.in ${quvar_pkg_src}/debian/changelog
            ${CMAKE_SOURCE_DIR}/tools/man/make_man.sh VERBATIM)
  list(APPEND quvar_pkg_outputs ${quvar_pkg_gen}/${prog}.1.gz)
  install(FILES ${quvar_pkg_gen}/${prog}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The README, the OSC address reference and the phone guide, compressed as
# Debian's documentation is.
foreach(doc README.md docs/osc.md docs/phones.md)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${quvar_pkg_gen}/${name}.gz
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/${doc} ${quvar_pkg_gen}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND quvar_pkg_outputs ${quvar_pkg_gen}/${name}.gz)
  install(FILES ${quvar_pkg_gen}/${name}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quvar32)
endforeach()

# quvar32 --headless serve as a system service (phones and OSC on a small box
# beside the mixer), shipped disabled: its unit, and its configuration in
# /etc/quvar32 (in <prefix>/etc for other prefixes).
install(FILES ${quvar_pkg_src}/linux/quvar32-serve.service DESTINATION lib/systemd/system)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(quvar_etc /etc)
  else()
    set(quvar_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  file(INSTALL DESTINATION \"\${quvar_etc}/quvar32\" TYPE FILE FILES \"${quvar_pkg_src}/linux/serve.conf\")")
file(WRITE ${quvar_pkg_gen}/conffiles "/etc/quvar32/serve.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${quvar_pkg_gen}/conffiles)

add_custom_target(quvar_package_files ALL DEPENDS ${quvar_pkg_outputs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quvar32)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUVAR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control surface for the QUVAR32 digital mixer")
set(CPACK_PACKAGE_DESCRIPTION "\
QUVAR32 shows the 32-channel QUVAR32 digital mixer's touch interface in a
window: fader banks with meters, channel pages with EQ, gate and compressor,
effects, routing, scenes and the media player. It keeps every parameter,
channel name and scene name in step with the mixer over the network (UDP),
a data center on this machine (TCP) or a serial port, with undo and redo of
your own changes.
.
Musicians set their own monitor mixes from a phone's web browser, each
on the AUX mix its PIN opens. Show-control tools, button panels and scripts
drive the mixer over Open Sound Control (UDP and TCP), with feedback of
every change. A whole show (the mix and all 16 scenes) is prepared at home
without a mixer and sent to it at the venue.
.
quvar32 --headless scripts the same link from the command line: read, write
and watch values by name, dump and restore a whole mix, export, compare and
import scenes, pull and push shows, and serve the phones' page and OSC on a
box without a screen (the quvar32-serve service, shipped disabled).
.
The package also holds quvar32-sim, a virtual mixer on 127.0.0.1 to try the
program, demonstrate it or train without hardware:
quvar32-sim --demo & quvar32 --connect 127.0.0.1")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUVAR_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
