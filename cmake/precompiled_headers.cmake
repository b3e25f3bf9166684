# Qt's widget headers are most of what a client source costs to compile:
# parsing them takes several seconds, the source's own code a fraction of
# that. The clients' libraries and programs compile with the headers of
# cmake/precompiled_qt.h precompiled once per tree and per set of Qt
# definitions (clients/CMakeLists.txt includes this file): kivqtheaders for
# sources that read Qt with its keywords (signals, slots, emit), and
# kivqtheaders_nokeywords for those that build on kiv2cl's link room, which
# turns them off (QT_NO_KEYWORDS). Each target reuses one of the two rather
# than precompiling its own (a precompiled header is large).
#
# A precompiled header is used only where the compile settings match those it
# was made with; GCC says so (-Winvalid-pch, an error under KIV_WERROR). The
# test programs, whose unity batches parse their headers once per batch
# anyway, keep to their own includes.

function(_kiv_qt_headers_target name)
  add_library(${name} OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/precompiled_qt.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  target_precompile_headers(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/precompiled_qt.h)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()
_kiv_qt_headers_target(kivqtheaders)
_kiv_qt_headers_target(kivqtheaders_nokeywords QT_NO_KEYWORDS)

# _kiv_qt_use(<target> <uses-widgets> <no-keywords>): whether <target> builds
# on Qt's widgets, directly or through the libraries it links, and whether
# one of those turns Qt's keywords off for it.
function(_kiv_qt_use target uses_result keywords_result)
  set(pending ${target})
  set(seen "")
  set(uses FALSE)
  set(no_keywords FALSE)
  while(pending)
    list(POP_FRONT pending current)
    # By name: Qt's imported targets are seen only below the folder that
    # found Qt.
    if(current STREQUAL "Qt6::Widgets")
      set(uses TRUE)
      continue()
    endif()
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    set(definitions "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    if(current STREQUAL target)
      get_target_property(own ${current} COMPILE_DEFINITIONS)
      if(own)
        list(APPEND definitions ${own})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    get_target_property(published ${current} INTERFACE_COMPILE_DEFINITIONS)
    if(published)
      list(APPEND definitions ${published})
    endif()
    if("QT_NO_KEYWORDS" IN_LIST definitions)
      set(no_keywords TRUE)
    endif()
    foreach(link IN LISTS links)
      # Generator expressions (Qt's own, for example) name no plain target.
      if(NOT link MATCHES "^\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${uses_result} ${uses} PARENT_SCOPE)
  set(${keywords_result} ${no_keywords} PARENT_SCOPE)
endfunction()

# kiv_qt_precompiled_headers_below(<folder>): every library and program that
# <folder> or a folder below it defines and that builds on Qt's widgets.
function(kiv_qt_precompiled_headers_below folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^kivqtheaders")
      continue()
    endif()
    _kiv_qt_use(${target} uses_widgets no_keywords)
    if(NOT uses_widgets)
      continue()
    endif()
    if(no_keywords)
      target_precompile_headers(${target} REUSE_FROM kivqtheaders_nokeywords)
    else()
      target_precompile_headers(${target} REUSE_FROM kivqtheaders)
    endif()
    # GCC 12 reports copies out of bounds inside libstdc++'s std::string
    # (operator+ on a temporary) in a source that reads the headers
    # precompiled, where the same source reading them as text is clean.
    # These checks still run where the headers are read as text (the
    # sanitizer tree, and KIV_PRECOMPILED_HEADERS=OFF).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    kiv_qt_precompiled_headers_below(${subfolder})
  endforeach()
endfunction()
