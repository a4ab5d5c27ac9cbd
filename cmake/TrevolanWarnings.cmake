# Warnings for the project's own targets; third-party sources compiled into the
# tree (the script engine) do not use this.
function(trevolan_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    -Wimplicit-fallthrough
    # Designated initialisers that leave optional members out are the intended
    # style for parameter structs; GCC 12 warns about them under -Wextra.
    -Wno-missing-field-initializers)
  if(TREVOLAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(TREVOLAN_WERROR "Treat warnings as errors" OFF)

# A test executable registered with CTest through GoogleTest's discovery.
function(trevolan_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  trevolan_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
