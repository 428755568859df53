# Installing the client and its Debian package (CPack): the production
# keeper as bin/tivalona, the client it starts and its web process extension
# under lib/tivalona/, the desktop entry, icons in the hicolor theme
# rendered from the artwork, AppStream metadata, a manual page, the
# copyright and changelog Debian asks for, and the entry that starts the
# keeper at sign-in. `cmake --install` and the package install the same
# files (component "client").
if(WIN32 OR NOT TIVALONA_BUILD_HOST)
  return()
endif()

include(GNUInstallDirs)
find_program(TIVALONA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TIVALONA_GZIP gzip REQUIRED)

set(TIVALONA_PACKAGE_MAINTAINER "Тивалона <support@tivalona.ru>" CACHE STRING
    "Maintainer of the Debian package (name <address>)")

set(app_id ru.tivalona.player)
set(resources ${PROJECT_SOURCE_DIR}/resources)
set(staged ${PROJECT_BINARY_DIR}/package-files)
set(staged_files)

# The icon at each size a desktop asks the theme for.
foreach(size 16 32 48 64 128 256)
  set(png ${staged}/icons/${size}x${size}/${app_id}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}x${size}
    COMMAND ${TIVALONA_RSVG_CONVERT} --width ${size} --height ${size} --format png
            --output ${png} ${resources}/icon.svg
    DEPENDS ${resources}/icon.svg
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND staged_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT client)
endforeach()

# Debian keeps manual pages and changelogs compressed, without a name or
# time stamp in the header so the package is the same from build to build.
configure_file(${resources}/changelog.in ${staged}/changelog @ONLY)
foreach(pair "${resources}/tivalona.1|tivalona.1.gz" "${staged}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${staged}/${name}
    COMMAND sh -c "\"$1\" -9n < \"$2\" > \"$3\"" gzip ${TIVALONA_GZIP} ${source} ${staged}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND staged_files ${staged}/${name})
endforeach()
add_custom_target(tivalona_package_files ALL DEPENDS ${staged_files})

# What people start is the keeper; the client it starts stays off PATH.
install(TARGETS tivalona RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(TARGETS tivalona-client RUNTIME DESTINATION ${TIVALONA_CLIENT_INSTALL_DIR}
        COMPONENT client)
# The client's extension in the engine's web processes, where the host looks
# for it relative to the program.
install(TARGETS tivalona_page_extension LIBRARY DESTINATION ${TIVALONA_PAGE_EXTENSION_INSTALL_DIR}
        COMPONENT client)
install(FILES ${resources}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT client)
install(FILES ${resources}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT client)
# Start at sign-in, on unless switched off: where every desktop session
# looks (XDG_CONFIG_DIRS defaults to /etc/xdg whatever the prefix), and a
# configuration file of the package, so an administrator's change or
# removal outlives upgrades.
set(autostart_dir /etc/xdg/autostart)
install(FILES ${resources}/${app_id}.autostart.desktop DESTINATION ${autostart_dir}
        RENAME ${app_id}.desktop COMPONENT client)
file(WRITE ${staged}/conffiles "${autostart_dir}/${app_id}.desktop\n")
install(FILES ${resources}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${app_id}.svg COMPONENT client)
install(FILES ${staged}/tivalona.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
install(FILES ${resources}/copyright ${staged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tivalona)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Тивалона")
set(CPACK_PACKAGE_CONTACT "${TIVALONA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL client)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIVALONA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the player's formats need beyond the linked libraries: WebKitGTK
# plays media through GStreamer and only recommends the AAC decoder
# (libav); MP3, MP4 and the Media Source Extensions' parsers are in "good".
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${staged}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "desktop client of the Тивалона music service for businesses
Plays the music of a shop, café or office from the service's web player in
a window of its own, with a loading window while the player starts. One
client runs per user and data folder: starting it again brings the running
window to the front.")
include(CPack)

# The package as a user gets it, checked in `make test` (label "package").
find_program(TIVALONA_XVFB_RUN xvfb-run)
if(TIVALONA_XVFB_RUN)
  add_test(NAME package_check
           COMMAND ${TIVALONA_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   ${PROJECT_SOURCE_DIR}/tests/package/check-package ${PROJECT_BINARY_DIR}
                   ${PROJECT_BINARY_DIR}/package-check ${PROJECT_VERSION})
  set_tests_properties(package_check PROPERTIES LABELS package TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
