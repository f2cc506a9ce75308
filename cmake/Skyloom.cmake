# Helpers shared by every folder of the build.
#
#   skyloom_library(NAME [QT <modules>] [LIBS <targets>])
#       a static library of program code; folders add their files with
#       target_sources(NAME PRIVATE ...). The libraries are not linked by
#       programs themselves: skyloom_core_library() makes one shared library,
#       skyloom_core, of all of them whole (so static registrations such as
#       logging categories survive), and the executable, the tests and the
#       benchmarks link that. Each test program then carries only its own code,
#       not a copy of the program with its debug information.
#   skyloom_link(TARGET <libs>)
#       target_link_libraries(TARGET PRIVATE ...) where program libraries stand
#       for skyloom_core.
#   skyloom_qtest(NAME SOURCES <files> [LIBS <targets>] [LABELS <labels>] [ENV <k=v>...] [OWN_NETWORK])
#       a Qt Test executable registered with CTest, headless by default. OWN_NETWORK
#       runs it in a network namespace of its own (scripts/own-netns.sh): tests that
#       start the program or bind fixed ports such as UDP 14550 then meet nothing
#       else on the machine and may run in parallel with each other.
#   skyloom_gtest(NAME SOURCES <files> [LIBS <targets>])
#       a GoogleTest executable registered with CTest.
#   skyloom_benchmark(NAME SOURCES <files> [LIBS <targets>])
#       a Google Benchmark executable under bench/ (built, never run by CTest).

set(SKYLOOM_WARNINGS -Wall -Wextra -Wno-unused-parameter)

set(SKYLOOM_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QVector> <QtCore/QTimer>
  <QtCore/QDebug> <QtCore/QLoggingCategory> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QJsonValue> <QtCore/QJsonDocument> <QtCore/QFile> <QtCore/QDir>
  <QtCore/QSettings> <QtCore/QPointer> <QtCore/QSharedPointer>
  <memory> <vector> <string> <functional> <algorithm>)

define_property(GLOBAL PROPERTY SKYLOOM_LIBRARIES
  BRIEF_DOCS "program libraries" FULL_DOCS "static libraries linked whole into the program")

function(skyloom_library name)
  cmake_parse_arguments(ARG "" "" "QT;LIBS" ${ARGN})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${SKYLOOM_WARNINGS})
  target_compile_definitions(${name} PUBLIC QT_MESSAGELOGCONTEXT)
  set(qtlibs)
  foreach(m IN LISTS ARG_QT)
    list(APPEND qtlibs Qt5::${m})
  endforeach()
  target_link_libraries(${name} PUBLIC Qt5::Core ${qtlibs} ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${SKYLOOM_PCH_HEADERS})
  set_property(GLOBAL APPEND PROPERTY SKYLOOM_LIBRARIES ${name})
endfunction()

# The names of program libraries in a list of link items replaced by skyloom_core.
function(_skyloom_map_program_libs out)
  get_property(libs GLOBAL PROPERTY SKYLOOM_LIBRARIES)
  set(result)
  set(core FALSE)
  foreach(item IN LISTS ARGN)
    if(item IN_LIST libs)
      set(core TRUE)
    else()
      list(APPEND result ${item})
    endif()
  endforeach()
  if(core)
    list(PREPEND result skyloom_core)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(skyloom_link target)
  _skyloom_map_program_libs(items ${ARGN})
  target_link_libraries(${target} PRIVATE ${items})
endfunction()

# Usage requirements of skyloom_core: those of every program library, and their
# links to outside libraries (never to the static program libraries, whose code the
# shared library already holds). Runs once the whole tree has been read, when every
# folder has added its links.
function(_skyloom_core_interface)
  get_property(libs GLOBAL PROPERTY SKYLOOM_LIBRARIES)
  foreach(lib IN LISTS libs)
    target_include_directories(skyloom_core INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(skyloom_core INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(skyloom_core INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_OPTIONS>)
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(NOT deps)
      continue()
    endif()
    foreach(dep IN LISTS deps)
      set(name "${dep}")
      if(name MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(name "${CMAKE_MATCH_1}")
      endif()
      if(NOT name IN_LIST libs)
        target_link_libraries(skyloom_core INTERFACE "${name}")
      endif()
    endforeach()
  endforeach()
endfunction()

# No program links a static program library itself: it would carry a second copy of
# that code (and its singletons) beside skyloom_core's.
function(_skyloom_check_program_links dir)
  get_property(libs GLOBAL PROPERTY SKYLOOM_LIBRARIES)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target IN_LIST libs OR target STREQUAL skyloom_core)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(item IN LISTS links)
      if(item IN_LIST libs)
        message(FATAL_ERROR "${target} links the program library ${item}: use skyloom_link()")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _skyloom_check_program_links(${sub})
  endforeach()
endfunction()

function(_skyloom_core_finish)
  _skyloom_core_interface()
  _skyloom_check_program_links(${CMAKE_SOURCE_DIR})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/QmlAheadOfTime.cmake)

# The one shared library of program code (see skyloom_library above).
function(skyloom_core_library)
  get_property(libs GLOBAL PROPERTY SKYLOOM_LIBRARIES)
  set(src ${CMAKE_BINARY_DIR}/skyloom_core.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The program libraries, linked whole into one shared library.\n")
  endif()
  add_library(skyloom_core SHARED ${src})
  # Plain linker flags rather than $<LINK_LIBRARY:WHOLE_ARCHIVE,...>: libraries that
  # name other program libraries as dependencies would otherwise clash with the feature.
  target_link_libraries(skyloom_core PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  set_target_properties(skyloom_core PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _skyloom_core_finish)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL skyloom_qml_ahead_of_time)
endfunction()

# Environment every test runs with: headless Qt, no user settings touched.
set(SKYLOOM_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  QT_QUICK_BACKEND=software
  QT_LOGGING_TO_CONSOLE=1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  # Allocation stacks unwound in full: through Qt's frames to our own code, which
  # the suppressions and every leak report need.
  LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/test/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Map, terrain and geocoding services (and the internet test) on a closed loopback
  # port: no test reaches an outside host; map tests point it at their own server.
  SKYLOOM_MAP_SERVICES_URL=http://127.0.0.1:9)

# A test whose code allocates very heavily (exact-arithmetic geometry, files of tens of
# megabytes): in the sanitized tree it runs with short allocation stacks, which Qt's leaks are
# matched by in test/lsan-short-stacks.supp; unwound in full, as the others are, it takes
# many minutes there. It starts first and may take longer.
function(skyloom_sanitized_short_stacks name)
  if(SKYLOOM_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/test/lsan-short-stacks.supp:print_suppressions=0:fast_unwind_on_malloc=1")
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 COST 100000)
  endif()
endfunction()

function(_skyloom_register_test name labels env own_network)
  if(own_network)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/own-netns.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${SKYLOOM_TEST_ENV};${env}"
    TIMEOUT 300
    LABELS "${labels}")
  set(_labels ${labels})
  if("px4sitl" IN_LIST _labels)
    skyloom_kit_tests(${name})
  endif()
  skyloom_qt_watchdog(${name})
endfunction()

# A test against the PX4 kit runs the autopilot and its simulator in lockstep beside the
# station. A test run starts its longest tests first, which are these: the kits of one run
# draw on a pool of slots that scripts/test.sh sizes to about half the run's jobs (a ctest
# resource file), so that the run does not start a kit per core and starve their
# simulators of sensor data. A ctest run without that file ignores the pool. Call it for a
# kit test added without the functions below, in the folder that adds it.
function(skyloom_kit_tests)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "kits:1")
endfunction()

# Qt Test's watchdog (five minutes unless QTEST_FUNCTION_TIMEOUT says otherwise) is meant
# per test function, but Qt 5.15's goes on timing from the first function when the next
# starts at once after the last one ended, so it often times the whole program: a test
# given more time than that by ctest would be ended by its own watchdog first. Once the
# folder has set its tests' time-outs, a test given more than five minutes, and no watchdog
# of its own, has its watchdog set a little inside its ctest time-out, so that a hang still
# ends with the watchdog's stack trace.
# Call it for a Qt test added without the functions below, in the folder that adds it.
function(skyloom_qt_watchdog)
  foreach(_test IN LISTS ARGN)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _skyloom_test_watchdog [[${_test}]])")
  endforeach()
endfunction()

function(_skyloom_test_watchdog name)
  get_test_property(${name} TIMEOUT _timeout)
  get_test_property(${name} ENVIRONMENT _env)
  if(NOT _timeout OR "${_env}" MATCHES "QTEST_FUNCTION_TIMEOUT=")
    return()
  endif()
  math(EXPR _watchdog "${_timeout} * 1000 - 10000")
  if(_watchdog GREATER 300000)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=${_watchdog})
  endif()
endfunction()

function(skyloom_qtest name)
  cmake_parse_arguments(ARG "OWN_NETWORK" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SKYLOOM_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/test ${CMAKE_CURRENT_SOURCE_DIR})
  skyloom_link(${name} Qt5::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    SKYLOOM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SKYLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKYLOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  _skyloom_register_test(${name} "qt;${ARG_LABELS}" "${ARG_ENV}" "${ARG_OWN_NETWORK}")
endfunction()

find_package(GTest QUIET)
function(skyloom_gtest name)
  cmake_parse_arguments(ARG "OWN_NETWORK" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SKYLOOM_WARNINGS})
  skyloom_link(${name} GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    SKYLOOM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SKYLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKYLOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  _skyloom_register_test(${name} "gtest;${ARG_LABELS}" "${ARG_ENV}" "${ARG_OWN_NETWORK}")
endfunction()

find_package(benchmark QUIET)
function(skyloom_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skyloom_link(${name} benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    SKYLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKYLOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(skyloom_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
