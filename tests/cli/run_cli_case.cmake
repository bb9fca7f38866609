# Runs orvilex-cli once in a fresh work directory and checks what it did.
#   cmake -DCLI=... -DWORK=... -DDATA=... [-DCOPY=a.kss|/abs/b.kss]
#         -DARGS=csv|@WORK@/a.kss -DEXIT=0 [-DSTDOUT_FILE=expected/x]
#         [-DCOMPARE=produced=expected|...] [-DSTDOUT_MATCH=regex]
#         [-DSTDERR_FILE=expected/x] [-DABSENT=a.csv|b.tlm] -P run_cli_case.cmake
# Standard error must be empty unless STDERR_FILE names what it must be.
# Lists use "|" between items; @WORK@ in ARGS stands for the work directory.
# Files to copy are named relative to DATA (or absolutely), expected files
# relative to DATA/expected, produced ones relative to WORK.

cmake_minimum_required(VERSION 3.20)

foreach(var CLI WORK DATA ARGS EXIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(COPY)
  string(REPLACE "|" ";" copy_list "${COPY}")
  foreach(name IN LISTS copy_list)
    if(NOT IS_ABSOLUTE "${name}")
      set(name "${DATA}/${name}")
    endif()
    file(COPY "${name}" DESTINATION "${WORK}")
  endforeach()
endif()

string(REPLACE "@WORK@" "${WORK}" args "${ARGS}")
string(REPLACE "|" ";" args "${args}")
if(args STREQUAL "<none>")
  set(args "")
endif()

# The C locale, so that the decimal separator is "." whatever the machine says.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C LANG=C "${CLI}" ${args}
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK}/stdout.bin"
  ERROR_VARIABLE stderr_text)
file(READ "${WORK}/stdout.bin" stdout_text)

set(failures "")
if(NOT status STREQUAL "${EXIT}")
  string(APPEND failures "exit status ${status}, expected ${EXIT}\n")
endif()
if(DEFINED STDOUT_MATCH AND NOT stdout_text MATCHES "${STDOUT_MATCH}")
  string(APPEND failures "standard output does not match \"${STDOUT_MATCH}\"\n")
endif()
if(STDERR_FILE)
  file(READ "${DATA}/expected/${STDERR_FILE}" expected_stderr)
  if(NOT stderr_text STREQUAL expected_stderr)
    string(APPEND failures "standard error differs from expected/${STDERR_FILE}\n")
  endif()
elseif(NOT stderr_text STREQUAL "")
  string(APPEND failures "unexpected standard error output\n")
endif()

set(pairs "")
if(STDOUT_FILE)
  list(APPEND pairs "stdout.bin=${STDOUT_FILE}")
endif()
if(COMPARE)
  string(REPLACE "|" ";" compare_list "${COMPARE}")
  list(APPEND pairs ${compare_list})
endif()
foreach(pair IN LISTS pairs)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} produced)
  math(EXPR after "${eq} + 1")
  string(SUBSTRING "${pair}" ${after} -1 expected)
  if(NOT EXISTS "${WORK}/${produced}")
    string(APPEND failures "${produced} was not written\n")
    continue()
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${produced}" "${DATA}/expected/${expected}"
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    string(APPEND failures "${produced} differs from expected/${expected}\n")
  endif()
endforeach()

if(ABSENT)
  string(REPLACE "|" ";" absent_list "${ABSENT}")
  foreach(name IN LISTS absent_list)
    if(EXISTS "${WORK}/${name}")
      string(APPEND failures "${name} should not have been written\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "orvilex-cli ${args}\n${failures}--- stdout:\n${stdout_text}--- stderr:\n${stderr_text}")
endif()
