# Installing and the Debian package. `cmake --install` lays out:
#
#   bin/mailhost, bin/smscenter, bin/tavrilo
#   lib/tavrilo/          tavrilo.so, the database template bronteks.db, the help page tavrilo.html and the
#                         launcher of the mail window (registers the add-in for the user, starts mailhost)
#   share/man/man1/       tavrilo.1.gz (in English, short), mailhost.1.gz, smscenter.1.gz; the Turkish manual
#                         of tavrilo in share/man/tr/man1/
#   share/doc/tavrilo/    copyright, changelog.gz
#   share/bash-completion/completions/tavrilo
#   share/applications/   the desktop entry of the mail window, share/icons/ its icon
#   bin/tavrilo-bridge    the add-in's host for Thunderbird
#   share/webext/         the Thunderbird extension (.xpi), linked from lib/thunderbird/extensions/, where
#                         Debian's Thunderbird loads system-wide extensions into every profile
#   lib/mozilla/native-messaging-hosts/tavrilo_bridge.json   lets the extension start the bridge
#
# `cpack -G DEB` (make package) builds a .deb of that layout under /usr whose dependencies are the Debian
# runtime libraries the programs link, as dpkg-shlibdeps finds them.

set(TAVRILO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET tavrilo AND TARGET mailhost)
  # The launcher finds mailhost from its own folder, so the layout can move as a whole.
  set(TAVRILO_BIN_FROM_ADDIN ../../bin)
  configure_file(${TAVRILO_PACKAGING_DIR}/tavrilo-mail.in ${CMAKE_BINARY_DIR}/packaging/tavrilo-mail @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/tavrilo-mail DESTINATION lib/tavrilo)

  # The desktop entry names the launcher by its full path under the prefix the install runs with (a package
  # installs under /usr whatever this build was configured with).
  set(desktop_in ${TAVRILO_PACKAGING_DIR}/tavrilo-mail.desktop.in)
  set(desktop_out ${CMAKE_BINARY_DIR}/packaging/tavrilo-mail.desktop)
  install(CODE "
    file(READ \"${desktop_in}\" text)
    string(REPLACE \"@TAVRILO_MAIL_LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/lib/tavrilo/tavrilo-mail\" text \"\${text}\")
    file(WRITE \"${desktop_out}\" \"\${text}\")")
  install(FILES ${desktop_out} DESTINATION share/applications)
  install(FILES ${TAVRILO_PACKAGING_DIR}/tavrilo-mail.svg DESTINATION share/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME tavrilo)
set(CPACK_PACKAGE_VENDOR "Tavrilo")
set(CPACK_PACKAGE_CONTACT "Tavrilo <destek@tavrilo.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's rules: a synopsis under 80 characters that does not repeat the name, description lines under 80
# characters, each continuation line starting with a blank (CPack adds it).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SMS add-in for a desktop mail window, with a command-line tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrilo sends SMS from a desktop mail window: text messages to contacts,\n"
    "now or later, delivery reports, exports to workbooks and incoming SMS.\n"
    "The package holds the add-in with its Thunderbird extension and bridge,\n"
    "the light mail window (mailhost), a local message center for offline use\n"
    "and the demo (smscenter), and the tavrilo command for scripts and\n"
    "unattended jobs.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The add-in reaches the Secret Service through D-Bus; xdg-open opens the help page and exports.
# Thunderbird hosts the add-in through the extension and the bridge; without it the mail window does.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "thunderbird, gnome-keyring, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The package ships no public shared library: no shlibs file, and no ldconfig call in its scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)

# Debian's documentation files: the copyright, and the changelog compressed as a native package has it.
install(FILES ${TAVRILO_PACKAGING_DIR}/copyright DESTINATION share/doc/tavrilo)
set(tavrilo_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${tavrilo_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND ${TAVRILO_GZIP} -9nc ${TAVRILO_PACKAGING_DIR}/changelog > ${tavrilo_changelog}
                   DEPENDS ${TAVRILO_PACKAGING_DIR}/changelog VERBATIM)
add_custom_target(tavrilo_changelog ALL DEPENDS ${tavrilo_changelog})
install(FILES ${tavrilo_changelog} DESTINATION share/doc/tavrilo)
include(CPack)
