# One library per folder: every .cpp in the folder is part of it, so adding a
# unit never means editing a shared list.
function(orivant_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A layer with headers only so far.
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# One test program per test folder: every *_test.cpp in it. Tests run
# headless with pinned fonts and DPI; the environment below is what every
# test sees, under ctest and (through pinTestEnvironment) when started by hand.
# The UTF-8 locale: the peer tools take non-Latin text as arguments and
# print their messages in it, whatever locale the caller has.
set(ORIVANT_TEST_ENV
  "LC_ALL=C.UTF-8"
  "QT_QPA_PLATFORM=offscreen"
  "SDL_VIDEODRIVER=dummy"
  "SDL_AUDIODRIVER=dummy"
  "QT_FONT_DPI=96"
  "FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/fonts.conf"
  "ORIVANT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "ORIVANT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
)
# The address checker's guess at where a dynamically loaded library's thread
# storage lies misreads a block glibc 2.36 allocates at 16 bytes into a page,
# and the leak checker then crashes at exit scanning the range it made up.
# glibc allocates those blocks from the loader, whose allocations the leak
# checker already keeps and scans, so nothing is lost by not guessing. The
# tools the tests start inherit it; the test programs take it in
# __asan_default_options as well, for when they are started by hand.
if(ORIVANT_SANITIZE)
  list(APPEND ORIVANT_TEST_ENV "ASAN_OPTIONS=intercept_tls_get_addr=0")
endif()

function(orivant_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The sanitizer builds run the same peer comparisons several times slower.
  if(ORIVANT_SANITIZE OR ORIVANT_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orivant_test_support GTest::gtest GTest::gmock)
  # The test programs are most of the build's time and their own code only
  # drives the libraries, which keep their optimisation and full debug
  # information. Line tables are enough for a failing test's backtrace.
  # The sanitizer builds keep their flags: they run only on machines with
  # the cores for them, where the build's time matters less.
  if(NOT ORIVANT_SANITIZE AND NOT ORIVANT_TSAN)
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1 -g1>)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # The environment is a list, and gtest_discover_tests' PROPERTIES flattens
  # lists (only the first variable would survive). Set the properties from an
  # include file that ctest reads after the discovered tests, where the list
  # can be written out quoted.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file}
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT [==[${ORIVANT_TEST_ENV}]==]\n"
    "    TIMEOUT ${ARG_TIMEOUT} LABELS [==[${ARG_LABELS}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
