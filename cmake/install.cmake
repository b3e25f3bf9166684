# What `cmake --install <build> --prefix <p>` puts where. Everything lands
# under <p> (GNUInstallDirs), except the configuration templates when <p> is
# /usr: those go to /etc. Paths are decided when the install runs, so the
# prefix given to `cmake --install` holds, not the one configured.
#
#   <p>/sbin                  the daemons, and kivctl-list and kivdev-list
#   <p>/bin                   kivsimctl, the launchers and the clients
#   <p>/lib..., <p>/include   vxllib, the storage library and what they need
#   <p>/share/kiv/scenarios   the simulated host's scenarios
#   <p>/share/snmp, <p>/share/kivagent   the agent's definitions, snmpd lines
#   <p>/share/ruk, <p>/share/kiv         the clients' help pages (html/)
#   <p>/share/applications    the launchers' desktop entries
#   <p>/share/icons/hicolor   the programs' icons (PNG, 16 to 256 pixels)
#   <p>/lib/systemd/system    units of kivdrvd, kivevent, kivevlog, kivagent
#   <etc>                     kivagent.conf, kivserv.conf, xinetd.d/kivserv
#                             (kept when already there)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# ---- Programs.
set(kiv_SBIN_programs kivdrvd kivserv kivevent kivevlog kivagent kivctl-list kivdev-list)
set(kiv_BIN_programs kivsimctl rukstart kivstart rukcl kiv2cl)
set(KIV_INSTALLED_PROGRAMS) # "sbin/kivdrvd" ..., for the install test
foreach(kind IN ITEMS SBIN BIN)
  foreach(program IN LISTS kiv_${kind}_programs)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_${kind}DIR})
      list(APPEND KIV_INSTALLED_PROGRAMS ${CMAKE_INSTALL_${kind}DIR}/${program})
    endif()
  endforeach()
endforeach()

# ---- Libraries and their public headers, with a CMake package:
#   find_package(kiv) ... target_link_libraries(app PRIVATE kiv::vxllib)
set(kiv_libraries vxllib vxllib_mt kivprotocol kivkel kivplatform kivhostseam kivstoragetrace)
foreach(library IN LISTS kiv_libraries)
  target_include_directories(${library} INTERFACE "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
endforeach()
install(TARGETS ${kiv_libraries} EXPORT kivTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT kivTargets NAMESPACE kiv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kiv)
file(WRITE ${PROJECT_BINARY_DIR}/kivConfig.cmake
     "include(CMakeFindDependencyMacro)\nfind_dependency(Threads)\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/kivTargets.cmake\")\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kivConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kivConfig.cmake ${PROJECT_BINARY_DIR}/kivConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kiv)

# The public headers and every header of the tree they include, found by
# following their #include "..." lines.
file(GLOB kiv_header_todo RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/vxllib/vxl*.h)
list(APPEND kiv_header_todo kel/kel.h kel/kel_config.h kel/kel_status.h)
set(kiv_headers)
while(kiv_header_todo)
  list(POP_FRONT kiv_header_todo header)
  if(header IN_LIST kiv_headers OR NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    continue()
  endif()
  list(APPEND kiv_headers ${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND kiv_header_todo ${included})
  endforeach()
endwhile()
foreach(header IN LISTS kiv_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endforeach()

# ---- Data.
file(GLOB kiv_scenarios ${PROJECT_SOURCE_DIR}/etc/scenarios/*.json)
install(FILES ${kiv_scenarios} DESTINATION ${CMAKE_INSTALL_DATADIR}/kiv/scenarios)
if(TARGET kivagent)
  install(FILES ${KIV_AGENT_DEFINITIONS} DESTINATION ${CMAKE_INSTALL_DATADIR}/snmp)
  install(FILES ${KIV_AGENT_SNMPD_CONF} DESTINATION ${CMAKE_INSTALL_DATADIR}/kivagent)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The clients' help pages (component "help", which the help tests install
# alone): rukcl's into share/ruk/html, kiv2cl's into share/kiv/html, each
# beside the one style sheet both share.
if(TARGET rukstart)
  foreach(folder IN ITEMS ruk kiv)
    file(GLOB kiv_help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/launcher/html/${folder}/*.htm)
    install(FILES ${kiv_help_pages} ${PROJECT_SOURCE_DIR}/launcher/html/help.css
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}/html COMPONENT help)
  endforeach()
endif()

# ---- Files that name installed paths: written for the prefix /usr, and
# rewritten at install time for another (/usr/sbin/, /usr/bin/ and
# /usr/share/ to the prefix's folders, /etc/ to <etc>).
install(CODE "
  set(kiv_install_sbindir \"${CMAKE_INSTALL_SBINDIR}\")
  set(kiv_install_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(kiv_install_datadir \"${CMAKE_INSTALL_DATADIR}\")
  set(kiv_install_work \"${PROJECT_BINARY_DIR}/install-files\")
")
install(CODE [[
  string(REGEX REPLACE "/+$" "" kiv_prefix "${CMAKE_INSTALL_PREFIX}")
  if(kiv_prefix STREQUAL "/usr")
    set(kiv_etc "/etc")
  else()
    set(kiv_etc "${kiv_prefix}/etc")
  endif()
  # kiv_install_rewritten(<source> <folder> [KEEP] [PRIVATE]): the source
  # with its /usr and /etc paths made this install's, into folder. KEEP
  # leaves a file already there alone (an administrator's settings);
  # PRIVATE installs it with mode 0600.
  function(kiv_install_rewritten source folder)
    get_filename_component(name "${source}" NAME)
    # (The install script runs without the project's policies: no IN_LIST.)
    list(FIND ARGN KEEP keep)
    list(FIND ARGN PRIVATE private)
    if(keep GREATER -1 AND EXISTS "$ENV{DESTDIR}${folder}/${name}")
      message(STATUS "Keeping: $ENV{DESTDIR}${folder}/${name}")
      return()
    endif()
    file(READ "${source}" text)
    string(REPLACE "/usr/sbin/" "${kiv_prefix}/${kiv_install_sbindir}/" text "${text}")
    string(REPLACE "/usr/bin/" "${kiv_prefix}/${kiv_install_bindir}/" text "${text}")
    string(REPLACE "/usr/share/" "${kiv_prefix}/${kiv_install_datadir}/" text "${text}")
    string(REPLACE "/etc/" "${kiv_etc}/" text "${text}")
    file(WRITE "${kiv_install_work}/${name}" "${text}")
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(private GREATER -1)
      set(mode OWNER_READ OWNER_WRITE)
    endif()
    file(INSTALL DESTINATION "${folder}" TYPE FILE PERMISSIONS ${mode} FILES "${kiv_install_work}/${name}")
  endfunction()
]])
set(kiv_etc_source ${PROJECT_SOURCE_DIR}/etc)
install(CODE "
  kiv_install_rewritten(\"${kiv_etc_source}/kivagent.conf\" \"\${kiv_etc}\" KEEP PRIVATE)
  kiv_install_rewritten(\"${kiv_etc_source}/kivserv.conf\" \"\${kiv_etc}\" KEEP)
  kiv_install_rewritten(\"${kiv_etc_source}/xinetd.d/kivserv\" \"\${kiv_etc}/xinetd.d\" KEEP)
")
# The launchers' desktop entries (their Exec names the installed launcher)
# and the icons they name.
foreach(launcher IN ITEMS rukstart kivstart)
  if(TARGET ${launcher})
    install(CODE "kiv_install_rewritten(\"${PROJECT_SOURCE_DIR}/launcher/${launcher}.desktop\" \"\${kiv_prefix}/\${kiv_install_datadir}/applications\")")
  endif()
endforeach()
if(TARGET kiv-icons)
  install(DIRECTORY ${KIV_ICON_FOLDER}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
foreach(unit IN ITEMS kivdrvd kivevent kivevlog kivagent)
  install(CODE "kiv_install_rewritten(\"${kiv_etc_source}/systemd/${unit}.service\" \"\${kiv_prefix}/lib/systemd/system\")")
endforeach()
