# Helpers that keep the build free of per-file lists: every folder's sources are found by
# pattern, so adding a file needs no edit here.

# orvik_sources(<var> <dir>): the .cpp and .c files under <dir>, without its tests and fuzz
# folders.
function(orvik_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${ORVIK_ROOT}/${dir}/*.cpp ${ORVIK_ROOT}/${dir}/*.c)
  list(FILTER found EXCLUDE REGEX "/(tests|fuzz)/")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# orvik_add_tests(<dir> <name> [PROC_TABLE] [LIBS ...]): the unit tests of <dir>/tests.
#   *_test.cpp   -> executable <name>_tests, label "unit"
#   *_dbtest.cpp -> executable <name>_dbtests, label "db"; these need the private database
#                   server and run after the fixture that starts it. With PROC_TABLE they run
#                   a second time, named "procedure_table.<test>", with the database slots of
#                   the database host served by the procedure's own callback table.
function(orvik_add_tests dir name)
  cmake_parse_arguments(T "PROC_TABLE" "" "LIBS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${ORVIK_ROOT}/${dir}/tests/*_test.cpp)
  file(GLOB dbt CONFIGURE_DEPENDS ${ORVIK_ROOT}/${dir}/tests/*_dbtest.cpp)
  if(unit)
    add_executable(${name}_tests ${unit})
    target_link_libraries(${name}_tests PRIVATE orvik_testing ${T_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS unit)
  endif()
  if(dbt)
    add_executable(${name}_dbtests ${dbt})
    target_link_libraries(${name}_dbtests PRIVATE orvik_testing ${T_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_dbtests DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS db FIXTURES_REQUIRED mariadb RESOURCE_LOCK mariadb)
    if(T_PROC_TABLE)
      gtest_discover_tests(${name}_dbtests DISCOVERY_MODE PRE_TEST TEST_PREFIX procedure_table.
                           PROPERTIES LABELS db FIXTURES_REQUIRED mariadb RESOURCE_LOCK mariadb
                                      ENVIRONMENT ORVIK_DB_BRIDGE=proc)
    endif()
  endif()
endfunction()
