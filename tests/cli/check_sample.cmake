# The committed sample logs are what orvilex-make-sample writes today.
#   cmake -DGEN=orvilex-make-sample -DWORK=dir -DPASS=a.kss -DEXTRA=b.kss -P check_sample.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${GEN}" "${WORK}/pass.kss" RESULT_VARIABLE s1 OUTPUT_QUIET)
execute_process(COMMAND "${GEN}" --extra "${WORK}/extra.kss" RESULT_VARIABLE s2 OUTPUT_QUIET)
if(NOT s1 EQUAL 0 OR NOT s2 EQUAL 0)
  message(FATAL_ERROR "orvilex-make-sample failed")
endif()
set(failures "")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/pass.kss" "${PASS}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  string(APPEND failures "${PASS} is not what orvilex-make-sample writes\n")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/extra.kss" "${EXTRA}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  string(APPEND failures "${EXTRA} is not what orvilex-make-sample --extra writes\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
