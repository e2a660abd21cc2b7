# The Debian package (scripts/package): CPack's DEB generator over the install rules of Install.cmake
# under /usr. The program folder lies in /usr/lib/jukebox, read-only for users, who then keep their
# lists and added files in their own data folder.

set(JUKEBOX_PACKAGE_MAINTAINER "The Jukebox team <jukebox@midi-jukebox.invalid>"
    CACHE STRING "The Debian package's Maintainer field: name <address>")

# Debian wants a copyright file, a changelog in the doc folder (for a package made by the program's
# own makers) and a manual page for each command. The changelog's entry is this version's release,
# dated as the metainfo dates it.
file(STRINGS ${JUKEBOX_METAINFO} release_line REGEX "<release version=\"${PROJECT_VERSION}\"")
if(NOT release_line MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
  message(FATAL_ERROR "${JUKEBOX_METAINFO} has no dated release ${PROJECT_VERSION}")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}T12:00:00Z" OUTPUT_VARIABLE JUKEBOX_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(package_doc ${JUKEBOX_PACKAGING_BUILD_DIR}/doc)
configure_file(${packaging}/debian/changelog.in ${package_doc}/changelog @ONLY)
find_program(JUKEBOX_GZIP gzip REQUIRED)
# -n: no name or time in the header, so the same sources give the same package.
add_custom_command(
  OUTPUT ${package_doc}/changelog.gz ${package_doc}/jukebox.1.gz
  COMMAND ${JUKEBOX_GZIP} -9n -c ${package_doc}/changelog > ${package_doc}/changelog.gz
  COMMAND ${JUKEBOX_GZIP} -9n -c ${packaging}/jukebox.1 > ${package_doc}/jukebox.1.gz
  DEPENDS ${package_doc}/changelog ${packaging}/jukebox.1
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(jukebox_package_doc ALL DEPENDS ${package_doc}/changelog.gz ${package_doc}/jukebox.1.gz)
install(FILES ${packaging}/debian/copyright ${package_doc}/changelog.gz DESTINATION share/doc/jukebox)
install(FILES ${package_doc}/jukebox.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jukebox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Jukebox team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI jukebox with a play list composer")
# The summary is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "MIDI Jukebox plays a list of MIDI melodies through FluidSynth and a General
MIDI SoundFont. Every entry shows the length and title of its track; a row of
twenty segments lights up as the track plays and takes clicks to jump inside
it. The composer builds a personal play list from the catalogue, which takes
the user's own MIDI files too. Ten melodies come with the program.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JUKEBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# jukebox_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages as dpkg-shlibdeps finds them, a General MIDI SoundFont for the sound, and
# Qt's Wayland platform so that the windows run natively on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fluid-soundfont-gm | timgm6mb-soundfont, qt6-wayland")
# Installed with DESTDIR under the real prefix, so the desktop entry names /usr/lib/jukebox/jukebox
# and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The debug symbols stay out of the package.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
