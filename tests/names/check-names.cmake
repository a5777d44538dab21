# Fails where a line ctest prints for a test of this build would not fit a
# terminal of 100 columns:
#   "NNN/NNN Test #NNN: <name> <dots>***Skipped NNN.NN sec"
# ctest pads every name with a space and dots to four more than the longest
# one run, and its widest verdicts ("***Skipped ", "***Timeout ", "   Passed
# ") are 11 columns before a time of up to 900 seconds. The build's longest
# name and its count of tests bound every preset's run.
# The tests are listed by a ctest of their own, in SCRATCH, so that its log is
# not the one of the ctest that runs this check.
# usage: cmake -DCTEST=ctest -DBUILD=<build dir> -DSCRATCH=<folder> -P check-names.cmake
cmake_minimum_required(VERSION 3.25)
set(columns 100)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/CTestTestfile.cmake "subdirs(\"${BUILD}\")\n")
execute_process(COMMAND ${CTEST} --show-only=json-v1 WORKING_DIRECTORY ${SCRATCH}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check-names: ctest cannot list the tests of ${BUILD}: ${errors}")
endif()
string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "check-names: ctest lists no tests in ${BUILD}")
endif()

string(LENGTH "${count}" digits)
# "NNN/NNN Test #NNN: ", then the name's four more, then "***Skipped NNN.NN sec".
math(EXPR longest "${columns} - (3 * ${digits} + 10) - 4 - 21")
set(over "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${listing}" tests ${i} name)
  string(LENGTH "${name}" length)
  if(length GREATER longest)
    string(APPEND over "\n  ${name} (${length})")
  endif()
endforeach()
if(over)
  message(FATAL_ERROR "check-names: of the ${count} tests, these names are longer than the "
                      "${longest} characters a ${columns}-column line of ctest's leaves:${over}")
endif()
message(STATUS "check-names: the ${count} tests' names fit ${columns} columns")
