# AUTOMOC in CMake 3.25 does not notice a header that a re-glob added: its
# step reruns only when an input it already knows changes. When the target's
# file list differs from the last configure, drop the step's stamp so it runs.
function(halvora_autogen_tracks_files target)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  string(JOIN "\n" _content ${ARGN})
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE ${_list} "${_content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# One static library per subsystem folder. Sources are picked up by glob so a
# new type only needs its .h/.cpp pair.
function(halvora_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "/${_ex}$")
  endforeach()
  file(GLOB _qrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT _sources)
    # A subsystem not built yet: a header-only placeholder so others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_sources} ${_headers} ${_qrc})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    halvora_autogen_tracks_files(${name} ${_sources} ${_headers} ${_qrc})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per tests/ folder, from every *Test.cpp in it.
function(halvora_tests name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    file(GLOB _test_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    # One QApplication for the whole test program, with settings of its own.
    target_sources(${name} PRIVATE ${_test_headers} ${PROJECT_SOURCE_DIR}/tests/support/qt/QtAppEnvironment.cpp)
    halvora_autogen_tracks_files(${name} ${_sources} ${_test_headers})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} halvora_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    HALVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HALVORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    HALVORA_EXE="$<TARGET_FILE:halvora>")
  if(TARGET halvora)
    add_dependencies(${name} halvora)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()
