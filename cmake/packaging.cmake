# What `cmake --install` puts where, and the Debian package CPack builds from it (scripts/package.sh).
# Included at the end of the root CMakeLists.txt, once every program's target exists.

include(GNUInstallDirs)

set(TANKDEF_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TANKDEF_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# The version has one source, project(); the package's version is it with the packaging's revision, and
# the release histories must start with an entry for it.
set(TANKDEF_DEBIAN_REVISION 1)
file(STRINGS ${TANKDEF_PACKAGING_DIR}/changelog tankdef_changelog_top LIMIT_COUNT 1)
if(NOT tankdef_changelog_top MATCHES "^tankdef \\(${PROJECT_VERSION}-${TANKDEF_DEBIAN_REVISION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not start with an entry for version "
                        "${PROJECT_VERSION}-${TANKDEF_DEBIAN_REVISION}: ${tankdef_changelog_top}")
endif()
file(READ ${TANKDEF_PACKAGING_DIR}/org.tankdef.tankdef.metainfo.xml tankdef_metainfo)
if(NOT tankdef_metainfo MATCHES "<releases>[ \t\r\n]*<release version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "the first release of packaging/org.tankdef.tankdef.metainfo.xml is not "
                        "${PROJECT_VERSION}")
endif()

# Folders the installation creates are 0755 whatever the umask (read when each install() below is declared).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# Programs. The command-line program joins when its target is there.
set(tankdef_programs tankdef tankdef-sim)
if(TARGET tankdef-cli)
    list(APPEND tankdef_programs tankdef-cli)
endif()
install(TARGETS ${tankdef_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installation (cmake --install --strip, and the package) also drops the compiler's notes, as
# Debian's own packages do.
foreach(program IN LISTS tankdef_programs)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# Desktop integration.
install(FILES ${TANKDEF_PACKAGING_DIR}/tankdef.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TANKDEF_PACKAGING_DIR}/tankdef.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TANKDEF_PACKAGING_DIR}/org.tankdef.tankdef.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog, compressed as Debian wants them: gzip -9 without name or time stamp, so
# the same sources give the same bytes. The simulator's fault modes come from the simulator itself
# (--help), so its page lists every mode it has.
find_program(TANKDEF_GZIP gzip REQUIRED)
set(tankdef_compressed)
function(tankdef_compress source name)
    set(plain ${TANKDEF_PACKAGING_OUT}/${name})
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND ${TANKDEF_GZIP} -9nf ${plain}
        DEPENDS ${source} ${ARGN}
        VERBATIM)
    set(tankdef_compressed ${tankdef_compressed} ${plain}.gz PARENT_SCOPE)
endfunction()

set(tankdef_sim_page ${TANKDEF_PACKAGING_OUT}/generated/tankdef-sim.1)
add_custom_command(OUTPUT ${tankdef_sim_page}
    COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:tankdef-sim>
            -DIN=${TANKDEF_PACKAGING_DIR}/man/tankdef-sim.1.in -DOUT=${tankdef_sim_page}
            -P ${PROJECT_SOURCE_DIR}/cmake/sim_man_page.cmake
    DEPENDS tankdef-sim ${TANKDEF_PACKAGING_DIR}/man/tankdef-sim.1.in ${PROJECT_SOURCE_DIR}/cmake/sim_man_page.cmake
    VERBATIM)

tankdef_compress(${TANKDEF_PACKAGING_DIR}/man/tankdef.1 tankdef.1)
tankdef_compress(${tankdef_sim_page} tankdef-sim.1)
set(tankdef_man_pages ${tankdef_compressed})
if(TARGET tankdef-cli)
    tankdef_compress(${TANKDEF_PACKAGING_DIR}/man/tankdef-cli.1 tankdef-cli.1)
    set(tankdef_man_pages ${tankdef_man_pages} ${TANKDEF_PACKAGING_OUT}/tankdef-cli.1.gz)
endif()
tankdef_compress(${TANKDEF_PACKAGING_DIR}/changelog changelog.Debian)

# Built with everything, so that `cmake --install` finds them, except in the sanitizer and fuzzing builds,
# where running the instrumented simulator at build time would only add noise.
if(TANKDEF_SANITIZE OR TANKDEF_FUZZ)
    add_custom_target(tankdef_packaging_files DEPENDS ${tankdef_compressed})
else()
    add_custom_target(tankdef_packaging_files ALL DEPENDS ${tankdef_compressed})
endif()
# Everything the installation holds, for builds that do not build every target (scripts/package.sh).
add_custom_target(tankdef_installable)
add_dependencies(tankdef_installable tankdef tankdef-sim tankdef_packaging_files)
if(TARGET tankdef-cli)
    add_dependencies(tankdef_installable tankdef-cli)
endif()

install(FILES ${tankdef_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TANKDEF_PACKAGING_OUT}/changelog.Debian.gz ${TANKDEF_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: tankdef_<version>-<revision>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tankdef)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TANKDEF_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library dependencies come from dpkg-shlibdeps. The window also needs what it loads at run time and
# shlibdeps therefore cannot see, named by hand: Qt's platform plugins, and Qt's Italian texts
# (qtbase_it.qm) for its buttons and file dialogs in Italian.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# A role of the project, not a person.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tankdef packaging <packaging@tankdef.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up tool for tank-level monitoring controllers")
set(CPACK_PACKAGE_DESCRIPTION
"tankdef configures a tank-level monitoring controller over an RS-232 line
(9600 baud, 8N1): each channel's configuration (description, address,
product, unit, alarm thresholds, water zero, offset, relay functions), its
strapping table (level in millimetres to volume, with import and export of
table files), the SMS numbers and the station name, with a console pane of
the traffic, in Italian or English.

The package holds the window (tankdef), a command-line program that backs up
a whole controller to a file, compares it with a file and restores it with
read-back verification (tankdef-cli), and a controller simulator on a
pseudo-terminal for trying them without hardware (tankdef-sim).")
include(CPack)
