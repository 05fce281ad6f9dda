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

# orvik_db_lane(<lane> <var>): the test properties of a database lane. Each lane has a
# private server of its own (scripts/mariadb.sh), started by a setup test before the lane's
# tests and stopped after them; a lane's tests run one at a time, the lanes side by side.
# Lane "main" is the build's server (${ORVIK_DB_DIR}); any other lane's server lives in
# ${ORVIK_DB_DIR}-<lane> and its tests find it through ORVIK_DB_ENV.
function(orvik_db_lane lane var)
  if(lane STREQUAL "main")
    set(fixture mariadb)
    set(dir ${ORVIK_DB_DIR})
  else()
    set(fixture mariadb_${lane})
    set(dir ${ORVIK_DB_DIR}-${lane})
  endif()
  get_property(known GLOBAL PROPERTY ORVIK_DB_LANES)
  if(NOT fixture IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY ORVIK_DB_LANES ${fixture})
    add_test(NAME ${fixture}_setup COMMAND ${ORVIK_ROOT}/scripts/mariadb.sh setup ${dir})
    set_tests_properties(${fixture}_setup PROPERTIES FIXTURES_SETUP ${fixture} LABELS db
                         RESOURCE_LOCK ${fixture})
    add_test(NAME ${fixture}_stop COMMAND ${ORVIK_ROOT}/scripts/mariadb.sh stop ${dir})
    set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS db
                         RESOURCE_LOCK ${fixture})
  endif()
  set(props LABELS db FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture})
  if(NOT lane STREQUAL "main")
    list(APPEND props ENVIRONMENT_MODIFICATION ORVIK_DB_ENV=set:${dir}/db.env)
  endif()
  set(${var} ${props} PARENT_SCOPE)
endfunction()

# orvik_add_test_executable(<target> <sources> <libs>): an executable of tests.
function(orvik_add_test_executable target sources libs)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE orvik_testing ${libs} GTest::gmock GTest::gtest_main)
endfunction()

# orvik_discover_db_tests(<target> <lane> [PROC_TABLE] [PREFIX <p>] [ENVIRONMENT <var=value>]
#                         [TIMEOUT <s>]):
# the tests of <target> in a lane, named <p><test>, with a variable set and a time limit; with PROC_TABLE also
# named "procedure_table.<p><test>" with the procedure's callback table, in the lane
# "proc_table".
function(orvik_discover_db_tests target lane)
  cmake_parse_arguments(D "PROC_TABLE" "PREFIX;ENVIRONMENT;TIMEOUT" "" ${ARGN})
  orvik_db_lane(${lane} props)
  set(env)
  if(D_ENVIRONMENT)
    set(env ENVIRONMENT ${D_ENVIRONMENT})
  endif()
  if(D_TIMEOUT)
    list(APPEND props TIMEOUT ${D_TIMEOUT})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${D_PREFIX}"
                       PROPERTIES ${props} ${env})
  if(D_PROC_TABLE)
    # Every executable's second run in one lane beside the others.
    orvik_db_lane(proc_table props)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX procedure_table.${D_PREFIX}
                         PROPERTIES ${props} ENVIRONMENT ORVIK_DB_BRIDGE=proc)
  endif()
endfunction()

# orvik_add_tests(<dir> <name> [PROC_TABLE] [DB_LANE <lane>] [SWEEP_SHARDS <n>] [LIBS ...]):
# the tests of <dir>/tests.
#   *_test.cpp   -> executable <name>_tests, label "unit"
#   *_dbtest.cpp -> executable <name>_dbtests, label "db"; these need a private database
#                   server and run in the lane given (default "main") after the fixture that
#                   starts its server. With PROC_TABLE they run a second time, named
#                   "procedure_table.<test>", with the database slots of the database host
#                   served by the procedure's own callback table.
#   fault_sweep_dbtest.cpp -> executable <name>_sweep_dbtests, label "db", in a lane of its
#                   own ("<name>_sweep"); with SWEEP_SHARDS n, in n shards side by side, each
#                   in a lane of its own.
function(orvik_add_tests dir name)
  cmake_parse_arguments(T "PROC_TABLE" "DB_LANE;SWEEP_SHARDS" "LIBS" ${ARGN})
  if(NOT T_DB_LANE)
    set(T_DB_LANE main)
  endif()
  file(GLOB unit CONFIGURE_DEPENDS ${ORVIK_ROOT}/${dir}/tests/*_test.cpp)
  file(GLOB dbt CONFIGURE_DEPENDS ${ORVIK_ROOT}/${dir}/tests/*_dbtest.cpp)
  if(unit)
    orvik_add_test_executable(${name}_tests "${unit}" "${T_LIBS}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS unit)
  endif()
  # The fault sweeps take minutes each: they get an executable and a lane of their own.
  set(sweep ${dbt})
  list(FILTER sweep INCLUDE REGEX "/fault_sweep_dbtest\\.cpp$")
  list(FILTER dbt EXCLUDE REGEX "/fault_sweep_dbtest\\.cpp$")
  set(proc_table)
  if(T_PROC_TABLE)
    set(proc_table PROC_TABLE)
  endif()
  if(dbt)
    orvik_add_test_executable(${name}_dbtests "${dbt}" "${T_LIBS}")
    orvik_discover_db_tests(${name}_dbtests ${T_DB_LANE} ${proc_table})
  endif()
  if(sweep)
    orvik_add_test_executable(${name}_sweep_dbtests "${sweep}" "${T_LIBS}")
    # A sweep may take several times its quiet-machine time on a busy one: a limit of its own.
    set(limit TIMEOUT 1800)
    if(NOT T_SWEEP_SHARDS GREATER 1)
      orvik_discover_db_tests(${name}_sweep_dbtests ${name}_sweep ${proc_table} ${limit})
    else()
      # Shard k of n: its own lane, named "shard<k>.<test>", told its share of the calls by
      # ORVIK_SWEEP_SHARD (SweepShard in testing/fault_sweep.h).
      foreach(k RANGE 1 ${T_SWEEP_SHARDS})
        orvik_discover_db_tests(${name}_sweep_dbtests ${name}_sweep${k} PREFIX shard${k}.
                                ENVIRONMENT ORVIK_SWEEP_SHARD=${k}/${T_SWEEP_SHARDS} ${limit})
      endforeach()
      if(T_PROC_TABLE)
        message(FATAL_ERROR "${dir}: a sweep in shards has no procedure-table run")
      endif()
    endif()
  endif()
endfunction()
