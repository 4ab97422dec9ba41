# Helpers shared by every CMakeLists.txt of the tree.

# Re-runs moc for a target when its list of files changes: with Ninja the
# moc step only watches the files it has seen, so a new Q_OBJECT header would
# otherwise be missed until the build folder is made afresh. Removing the
# step's stamp when the list differs makes Ninja run it again.
function(tn_watch_file_list target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
  string(REPLACE ";" "\n" content "${ARGN}")
  set(old "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${list_file}" "${content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# tn_add_library(<target> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [EXCLUDE file ...])
# One static library per source folder; sources are the folder's .cpp files
# but those named in EXCLUDE (a program's main.cpp beside its library).
function(tn_add_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(name IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources} ${headers})
  tn_watch_file_list(${target} ${sources} ${headers})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# tn_add_test(<target> [OWN_MAIN] LIBS ... [LABELS ...])
# One GoogleTest executable per test folder; sources are the folder's .cpp files.
# Without OWN_MAIN the test gets a main() that creates a QCoreApplication.
# LABELS mark its tests for ctest -L / -LE (for example "slow").
function(tn_add_test target)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  tn_watch_file_list(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tn_testsupport GTest::gtest GTest::gmock)
  # Every test file prints Qt values the same way (one printer per program).
  target_compile_options(${target} PRIVATE -include "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h")
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE tn_testmain)
  endif()
  # Fixtures of a test folder live in its data/ folder.
  target_compile_definitions(${target} PRIVATE TN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    PROPERTIES ${props})
endfunction()

# tn_add_program(<target> <sources>... LIBS <libs>...)
# One program of the suite: built by the target tn_programs (what ./run.sh
# builds, without the tests) and installed to bin/.
function(tn_add_program target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  add_dependencies(tn_programs ${target})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()
