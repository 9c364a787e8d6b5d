# Installing and the Debian package. `cmake --install` lays out:
#
#   bin/mailhost, bin/smscenter, bin/tavrilo
#   lib/tavrilo/          tavrilo.so, the database template bronteks.db, the help page tavrilo.html and the
#                         launcher of the mail window (registers the add-in for the user, starts mailhost)
#   share/man/man1/       tavrilo.1, mailhost.1, smscenter.1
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SMS add-in for a desktop mail window, its mail window, message center and command")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrilo sends SMS from a desktop mail window: text messages to contacts, now or later, delivery reports,\n"
    "exports and incoming SMS. The package holds the add-in with its Thunderbird extension and bridge, the\n"
    "light mail window (mailhost), a local message\n"
    "center for offline use and the demo (smscenter), and the tavrilo command for scripts.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The add-in reaches the Secret Service through D-Bus; xdg-open opens the help page and exports.
# Thunderbird hosts the add-in through the extension and the bridge; without it the mail window does.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "thunderbird, gnome-keyring, xdg-utils")
include(CPack)
