# The program's QML compiled ahead of time. Every QML and JavaScript file of a program
# library's resource files is compiled by qmlcachegen into a unit linked into that
# library; a loader per resource file makes the units known to the QML engine, which then
# finds each one by its resource path instead of compiling the source. So the first start
# in a fresh home (no disk cache yet) compiles no QML on the way to the first frame.
#
# The sources stay in the resources as well: the type loader lists resource folders to
# find the types of a folder, and tests read the files. That is also why this does not
# use qtquick_compiler_add_resources, which takes the sources out.
#
# The units are made when CMake runs (a QML file is a configure dependency), so they are
# plain sources of the library wherever its resource files were added from; a file is
# compiled again only when it, or its resource file, is newer than its unit.

find_program(SKYLOOM_QMLCACHEGEN qmlcachegen
  PATHS /usr/lib/qt5/bin ${_qt5Core_install_prefix}/lib/qt5/bin NO_DEFAULT_PATH)
option(SKYLOOM_QML_AHEAD_OF_TIME "Compile the program's QML ahead of time" ON)

# The units in out_dir for the QML of one resource file, and its loader; their paths go
# to out_sources.
function(_skyloom_qml_units qrc out_dir out_sources)
  get_target_property(rcc Qt5::rcc IMPORTED_LOCATION)
  execute_process(COMMAND ${rcc} -list ${qrc} OUTPUT_VARIABLE listed RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    set(${out_sources} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "[\r\n]+" ";" listed "${listed}")
  set(units)
  set(stale)
  get_filename_component(qrc_dir ${qrc} DIRECTORY)
  foreach(file IN LISTS listed)
    if(NOT file MATCHES "\\.(qml|js|mjs)$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${qrc_dir} ${file})
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" rel "${rel}")
    set(unit ${out_dir}/${rel}.cpp)
    list(APPEND units ${unit})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    if(NOT EXISTS ${unit} OR ${file} IS_NEWER_THAN ${unit} OR ${qrc} IS_NEWER_THAN ${unit})
      list(APPEND stale ${file} ${unit})
    endif()
  endforeach()
  if(NOT units)
    set(${out_sources} "" PARENT_SCOPE)
    return()
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
  file(MAKE_DIRECTORY ${out_dir})
  # Eight compilers at a time: execute_process starts all its commands together.
  list(LENGTH stale count)
  set(i 0)
  while(i LESS count)
    set(commands)
    foreach(k RANGE 7)
      if(i LESS count)
        list(GET stale ${i} file)
        math(EXPR j "${i} + 1")
        list(GET stale ${j} unit)
        list(APPEND commands COMMAND ${SKYLOOM_QMLCACHEGEN} --resource=${qrc} ${file} -o ${unit})
        math(EXPR i "${i} + 2")
      endif()
    endforeach()
    execute_process(${commands} RESULTS_VARIABLE results ERROR_VARIABLE errors)
    foreach(result IN LISTS results)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "qmlcachegen failed for ${qrc}: ${errors}")
      endif()
    endforeach()
  endwhile()

  # The loader qmlcachegen writes also names the resource file's init function after it;
  # the resource file is still compiled as it is (its init function stays rcc's), so
  # only the unit registry is kept and made at load time.
  get_filename_component(name ${qrc} NAME_WE)
  set(loader ${out_dir}/${name}_qmlcache_loader.cpp)
  if(stale OR NOT EXISTS ${loader})
    execute_process(COMMAND ${SKYLOOM_QMLCACHEGEN} --resource-file-mapping=${qrc}=${qrc} ${qrc} -o ${loader}
      RESULT_VARIABLE rc ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qmlcachegen could not write the loader of ${qrc}: ${errors}")
    endif()
    file(READ ${loader} text)
    string(FIND "${text}" "int QT_MANGLE_NAMESPACE(qInitResources_" cut)
    if(cut LESS 0)
      message(FATAL_ERROR "Unexpected loader from qmlcachegen for ${qrc}")
    endif()
    string(SUBSTRING "${text}" 0 ${cut} text)
    string(APPEND text "namespace {\nconst bool unitsRegistered = (::unitRegistry(), true);\n}\n")
    file(WRITE ${loader} "${text}")
  endif()
  set(${out_sources} ${units} ${loader} PARENT_SCOPE)
endfunction()

# Adds the units of every resource file of the program libraries. Runs once the whole
# tree has been read (resource files are added to libraries from other folders too).
function(skyloom_qml_ahead_of_time)
  if(NOT SKYLOOM_QML_AHEAD_OF_TIME)
    return()
  endif()
  if(NOT SKYLOOM_QMLCACHEGEN)
    message(WARNING "qmlcachegen not found (Debian: qtdeclarative5-dev-tools): QML is compiled when the program runs")
    return()
  endif()
  get_property(libs GLOBAL PROPERTY SKYLOOM_LIBRARIES)
  foreach(lib IN LISTS libs)
    get_target_property(sources ${lib} SOURCES)
    get_target_property(source_dir ${lib} SOURCE_DIR)
    set(added)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.qrc$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      get_filename_component(name ${source} NAME_WE)
      _skyloom_qml_units(${source} ${CMAKE_BINARY_DIR}/qmlcache/${lib}/${name} units)
      list(APPEND added ${units})
    endforeach()
    if(added)
      set_source_files_properties(${added} TARGET_DIRECTORY ${lib} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOGEN ON COMPILE_OPTIONS -w)
      target_sources(${lib} PRIVATE ${added})
    endif()
  endforeach()
endfunction()
