# Install rules: the program folder (program file, help file, MIDI/ with the melodies) under
# <prefix>/lib/jukebox, a launcher in <prefix>/bin, and the desktop entry, icons and AppStream
# metainfo in the freedesktop places under <prefix>/share.
#
# The program finds its files beside its program file. A program folder its user can write (the
# default prefix, the user's own ~/.local) takes the lists and added files too; under a system prefix
# each user's go to their own data folder instead.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix (the user's own by default)" FORCE)
endif()

set(JUKEBOX_DESKTOP_ID org.midi_jukebox.Jukebox)
set(JUKEBOX_INSTALL_PROGRAM_DIR lib/jukebox CACHE STRING "Program folder, relative to the prefix")
set(JUKEBOX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(JUKEBOX_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(JUKEBOX_METAINFO ${packaging}/${JUKEBOX_DESKTOP_ID}.metainfo.xml)

# The desktop entry starts the program file by its full path, so it works whether or not the
# prefix's bin folder is on the desktop session's PATH. Written from the template for a given
# prefix; the same code runs at configure time (for the validator) and at install time (for the
# prefix given to cmake --install).
set(JUKEBOX_CONFIGURE_DESKTOP_ENTRY [=[
  set(program "${prefix}/${program_dir}/jukebox")
  if(program MATCHES "[\"`$%\\\\]")
    message(FATAL_ERROR "the desktop entry cannot name the program file ${program}: its path holds one of \" ` $ \\ %")
  endif()
  set(JUKEBOX_EXEC "\"${program}\"")
  set(JUKEBOX_TRY_EXEC "${program}")
  configure_file("${template}" "${output}" @ONLY)
]=])

function(jukebox_write_desktop_entry prefix output)
  set(program_dir ${JUKEBOX_INSTALL_PROGRAM_DIR})
  set(template ${packaging}/${JUKEBOX_DESKTOP_ID}.desktop.in)
  cmake_language(EVAL CODE "${JUKEBOX_CONFIGURE_DESKTOP_ENTRY}")
endfunction()

# The desktop entry as it would be installed under the configured prefix: what the validator checks.
set(JUKEBOX_DESKTOP_ENTRY ${JUKEBOX_PACKAGING_BUILD_DIR}/${JUKEBOX_DESKTOP_ID}.desktop)
jukebox_write_desktop_entry("${CMAKE_INSTALL_PREFIX}" ${JUKEBOX_DESKTOP_ENTRY})

# The icon's bitmap sizes, rendered from the one drawing.
find_program(JUKEBOX_RSVG_CONVERT rsvg-convert)
set(icon_svg ${packaging}/icons/${JUKEBOX_DESKTOP_ID}.svg)
set(icon_pngs "")
if(JUKEBOX_RSVG_CONVERT)
  foreach(size IN LISTS JUKEBOX_ICON_SIZES)
    set(png ${JUKEBOX_PACKAGING_BUILD_DIR}/icons/${size}x${size}/${JUKEBOX_DESKTOP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${JUKEBOX_PACKAGING_BUILD_DIR}/icons/${size}x${size}
      COMMAND ${JUKEBOX_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
      DEPENDS ${icon_svg}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND icon_pngs ${png})
  endforeach()
  add_custom_target(jukebox_icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
endif()

# The program folder.
if(TARGET jukebox)
  install(TARGETS jukebox RUNTIME DESTINATION ${JUKEBOX_INSTALL_PROGRAM_DIR})
  install(FILES ${JUKEBOX_PROGRAM_DIR}/jukebox.HLP DESTINATION ${JUKEBOX_INSTALL_PROGRAM_DIR})
endif()
install(FILES ${JUKEBOX_MELODIES} DESTINATION ${JUKEBOX_INSTALL_PROGRAM_DIR}/MIDI)

# The launcher: a relative symbolic link, so the installed tree can move as a whole. The program
# follows /proc/self/exe to its real file and so finds its folder through the link.
file(RELATIVE_PATH launcher_target /bin /${JUKEBOX_INSTALL_PROGRAM_DIR}/jukebox)
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/jukebox\")
  message(STATUS \"Installing: \${link} -> ${launcher_target}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"${launcher_target}\" \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
")

# The desktop entry for the prefix cmake --install is given, which may differ from the configured one.
# Written into a folder of its own for each destination, so that two installs at once (a package
# made while another prefix installs) do not take each other's entry.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(program_dir \"${JUKEBOX_INSTALL_PROGRAM_DIR}\")
  set(template \"${packaging}/${JUKEBOX_DESKTOP_ID}.desktop.in\")
  string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(output \"${JUKEBOX_PACKAGING_BUILD_DIR}/install/\${destination}/${JUKEBOX_DESKTOP_ID}.desktop\")
  ${JUKEBOX_CONFIGURE_DESKTOP_ENTRY}
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"\${output}\")
")

install(FILES ${JUKEBOX_METAINFO} DESTINATION share/metainfo)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size IN LISTS JUKEBOX_ICON_SIZES)
  if(JUKEBOX_RSVG_CONVERT)
    install(FILES ${JUKEBOX_PACKAGING_BUILD_DIR}/icons/${size}x${size}/${JUKEBOX_DESKTOP_ID}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endif()
endforeach()
