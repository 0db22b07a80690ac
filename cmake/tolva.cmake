# tolva_kutuphane(NAME [DEPENDS lib...])
# A static library libs/NAME with include/tolva/NAME/, src/*.cpp and tests/*_test.cpp.
# Each test file becomes its own executable so that ctest runs them in parallel.
function(tolva_kutuphane ad)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _kaynak CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(tolva_${ad} STATIC ${_kaynak})
  add_library(tolva::${ad} ALIAS tolva_${ad})
  target_include_directories(tolva_${ad} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                          PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(tolva_${ad} PUBLIC ${A_DEPENDS})
  if(TOLVA_TESTLER)
    tolva_testler(${CMAKE_CURRENT_SOURCE_DIR}/tests tolva_${ad})
  endif()
endfunction()

# tolva_testler(DIR [ONEK <prefix>] LIB...): one gtest executable <prefix>_<file> per
# DIR/*_test.cpp, linked to LIB...; the prefix is by default the name of DIR's parent
# (libs/<name>/tests -> <name>). Fixtures under DIR/veri are reachable through the
# TOLVA_TEST_VERI define.
function(tolva_testler dizin)
  cmake_parse_arguments(A "" "ONEK" "" ${ARGN})
  if(NOT A_ONEK)
    get_filename_component(_ust ${dizin} DIRECTORY)
    get_filename_component(A_ONEK ${_ust} NAME)
  endif()
  file(GLOB _testler CONFIGURE_DEPENDS ${dizin}/*_test.cpp)
  foreach(_t ${_testler})
    get_filename_component(_ad ${_t} NAME_WE)
    set(_hedef ${A_ONEK}_${_ad})
    add_executable(${_hedef} ${_t})
    target_link_libraries(${_hedef} PRIVATE ${A_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${_hedef} PRIVATE TOLVA_TEST_VERI="${dizin}/veri"
                                                 TOLVA_KAYNAK_KOK="${CMAKE_SOURCE_DIR}")
    target_include_directories(${_hedef} PRIVATE ${dizin})
    gtest_discover_tests(${_hedef} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
