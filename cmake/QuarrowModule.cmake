# Helpers shared by the module CMakeLists. Sources are globbed so that adding a file to a module
# needs no edit here; each module keeps its tests in <module>/tests.

# quarrow_glob_sources(<var> <dir> [EXCLUDE <file>...]) collects *.cpp/*.h/*.qrc of a folder.
function(quarrow_glob_sources var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM found ${dir}/${ex})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# A deliverable lands in the program folder and finds its sibling libraries through $ORIGIN.
function(quarrow_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QUARROW_APP_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${QUARROW_APP_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A support library: hidden symbols, only its extern "C" exports are visible. The static code
# linked into it keeps its symbols to itself too, so a host or another library never binds to
# the library's copy of a shared unit (its message service, say) instead of its own.
function(quarrow_support_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT MSVC AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  endif()
  quarrow_deliverable(${target})
endfunction()

# quarrow_module_tests(<module> LIBS <libs...>): one test executable per tests/tst_*.cpp;
# tests/support/*.cpp are compiled into each of them.
function(quarrow_module_tests module)
  if(NOT QUARROW_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.h)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "^tst_" "" name ${name})
    set(target ${module}_${name})
    add_executable(${target} ${src} ${support})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} quarrow_testmain GTest::gtest Qt6::Test)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      QUARROW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      QUARROW_APP_DIR="${QUARROW_APP_DIR}"
      QUARROW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARROW_TEST_DIR})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUARROW_TEST=1"
      TIMEOUT 600)
  endforeach()
endfunction()
