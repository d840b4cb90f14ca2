# velm_library(NAME DEPS...): a static library of every source in the calling
# folder (recursively), so that adding a file needs no edit here.
function(velm_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# velm_test(NAME DEPS...): one GoogleTest program of every *_test.cpp in the
# calling folder, registered with CTest suite by suite.
function(velm_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Eight files to a batch parse gtest and the project's headers once: half the compile time.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  # Test code is checked, not timed: under the sanitizers the optimiser
  # would only lengthen the build. The libraries under test keep theirs.
  if(VELM_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_compile_definitions(${name} PRIVATE
    VELM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # One CTest test per suite, listed from the program after each link.
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
            -D CTEST_FILE=${suites} -D TEST_ENVIRONMENT=ASAN_OPTIONS=detect_leaks=1
            -D TEST_TIMEOUT=600 -P ${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# velm_object_scan(TEST TARGETS...): the setup of the object scans of the
# test program TEST (tests/support/objectscan.h): the compiler and the flags
# the first library compiles with, then each library's source folder and
# objects (targets that are no library are left out). The libraries are
# built before TEST, which finds the file through VELM_OBJECT_SCAN.
function(velm_object_scan test)
  velm_object_scan_named(${test} VELM_OBJECT_SCAN ${ARGN})
endfunction()

# velm_object_scan_named(TEST DEFINITION TARGETS...): velm_object_scan whose
# file TEST finds through DEFINITION, for a program that scans two sets.
function(velm_object_scan_named test definition)
  set(targets)
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND targets ${target})
    endif()
  endforeach()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  list(GET targets 0 first)
  set(content "compiler ${CMAKE_CXX_COMPILER}\n")
  foreach(flag ${flags})
    string(APPEND content "flag ${flag}\n")
  endforeach()
  string(APPEND content "flag $<JOIN:$<TARGET_PROPERTY:${first},COMPILE_OPTIONS>,\nflag >\n"
         "flag -D$<JOIN:$<TARGET_PROPERTY:${first},COMPILE_DEFINITIONS>,\nflag -D>\n")
  foreach(target ${targets})
    get_target_property(folder ${target} SOURCE_DIR)
    string(APPEND content "library ${folder}\nobject $<JOIN:$<TARGET_OBJECTS:${target}>,\nobject >\n")
  endforeach()
  if(definition STREQUAL "VELM_OBJECT_SCAN")
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${test}_objects.txt)
  else()
    string(TOLOWER "${definition}" suffix)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${test}_${suffix}.txt)
  endif()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  add_dependencies(${test} ${targets})
  target_compile_definitions(${test} PRIVATE ${definition}="${file}")
endfunction()

# velm_object_scan_of_the_system(TEST): velm_object_scan of TEST over every
# library of src/.
function(velm_object_scan_of_the_system test)
  set(libraries)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
  foreach(folder ${folders})
    if(EXISTS ${folder}/CMakeLists.txt)
      get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND libraries ${targets})
    endif()
  endforeach()
  velm_object_scan(${test} ${libraries})
endfunction()
