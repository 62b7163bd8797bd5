# `cmake --install` and `cpack -G DEB`: the door and its tools in bin/, a manual page for each,
# and the template a door directory is made from (zavvote-config --new-door) in share/zavvote/.
include(GNUInstallDirs)

install(TARGETS zavvote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(_tool ${ZV_TOOL_SOURCES})
  get_filename_component(_name ${_tool} NAME_WE)
  install(TARGETS zavvote-${_name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages, compressed as Debian wants them, with the build's version in their title line.
file(GLOB ZV_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.1)
set(_man_gz)
foreach(_page ${ZV_MAN_PAGES})
  get_filename_component(_name ${_page} NAME)
  set(_out ${CMAKE_BINARY_DIR}/man/${_name}.gz)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "sed 's/\"zavvote [0-9.]*\"/\"zavvote ${PROJECT_VERSION}\"/' \"$0\" | gzip -n -9 > \"$1\""
            ${_page} ${_out}
    DEPENDS ${_page} VERBATIM)
  list(APPEND _man_gz ${_out})
endforeach()
add_custom_target(zv_man_pages ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The door template.
install(FILES ${ZV_DOORDIR}/VADEVOZ.CFG ${ZV_DOORDIR}/ENGLISH.VDL ${CMAKE_BINARY_DIR}/lang/DEUTSCH.VDL
              ${CMAKE_CURRENT_SOURCE_DIR}/door/VADEVOZ.CFG.txt
              ${CMAKE_CURRENT_SOURCE_DIR}/lang/english.txt ${CMAKE_CURRENT_SOURCE_DIR}/lang/deutsch.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zavvote)

# The package's copyright and changelog (a native package: changelog.gz).
set(_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND sh -c "gzip -n -9 -c \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/door/changelog ${_changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/door/changelog VERBATIM)
add_custom_target(zv_changelog ALL DEPENDS ${_changelog})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/door/copyright ${_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zavvote)
# An example log rotation: the door directories are the sysop's, so it is not active as shipped.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/door/examples/zavvote.logrotate
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zavvote/examples)

set(CPACK_PACKAGE_NAME zavvote)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project's own name; a distribution's packager puts their own here.
set(CPACK_PACKAGE_CONTACT "ZAV-Vote developers <zavvote@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "voting-booth door for BBS systems
ZAV-Vote is a door a BBS starts for one caller at a time with a drop file
(DOOR.SYS, DORINFOn.DEF or DOOR32.SYS). Callers vote in booths (polls), add
answers, read results with bars, write comments and create booths; the sysop
watches on the local console and maintains booths, lock-outs and the log.

The package holds the door, its configuration, language and database tools,
and the template that zavvote-config --new-door makes a door directory from.")
include(CPack)
