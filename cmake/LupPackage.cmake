# What an installation holds besides the programs, the desktop file and the icons: the man pages
# and the AppStream metainfo. And the Debian package: `cpack --preset package` writes
# build/package/lupwin_<version>-1_<arch>.deb, its runtime dependencies found by dpkg-shlibdeps.
# The package installs where the build was configured to (the preset: /usr), so that paths written
# into installed files, such as the lup-send of the systemd unit, name where it really is.
set(LUP_APPSTREAM_ID com.tarvelin.lupWin)

install(FILES ${PROJECT_SOURCE_DIR}/data/${LUP_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages, compressed as Debian ships them (gzip -9n: no name, no time). The pages in docs/man/ are
# read as they are (man -l), so they carry the version themselves; a page behind the project's
# version stops the configuration.
find_program(LUP_GZIP gzip REQUIRED)
set(lup_man_pages)
foreach(page lupWin.1 lup-send.1)
    file(STRINGS ${PROJECT_SOURCE_DIR}/docs/man/${page} lup_title REGEX "^\\.TH ")
    if(NOT lup_title MATCHES "\"lupWin ${PROJECT_VERSION}\"")
        message(FATAL_ERROR "docs/man/${page}: its .TH line names no \"lupWin ${PROJECT_VERSION}\": ${lup_title}")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page} COPYONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
        COMMAND ${LUP_GZIP} -9nkf ${page}
        DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man
        VERBATIM)
    list(APPEND lup_man_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(lup_man_pages ALL DEPENDS ${lup_man_pages})
install(FILES ${lup_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian asks of every package's documentation folder: the copyright file (machine-readable
# format) and the packaging changelog, compressed like the man pages.
set(LUP_DEB_RELEASE 1)
set(LUP_DEB_VERSION ${PROJECT_VERSION}-${LUP_DEB_RELEASE})
set(lup_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/lupwin)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
    COMMAND ${LUP_GZIP} -9nkf changelog.Debian
    DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
    VERBATIM)
add_custom_target(lup_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        DESTINATION ${lup_doc_dir})
# Where lintian finds the package's overrides (each with its reason).
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME lupwin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lupwin)
set(CPACK_PACKAGE_VENDOR "Tar!velin")
set(CPACK_PACKAGE_CONTACT "Tar!velin <maintainer@tarvelin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "birthday reminder in the tray (Wiegenfestwecker)")
# Lines of at most 80 columns, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "lupWin keeps a list of birthdays in a local SQLite file and shows a desktop
notification for each birthday due today, tomorrow or after the lead times you
chose, with the age the person turns. The list is sent whole from a companion
on the local network, paired with a six-digit code; lup-send is the
command-line companion.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUP_DEB_RELEASE})
# Only there to keep the package known to dpkg from "remove" to "purge" (see the script).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the Wayland platform plugin, the
# desktop's platform themes and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "notification-daemon")
include(CPack)
