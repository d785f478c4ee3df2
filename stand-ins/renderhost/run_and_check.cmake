# Runs a program and checks its exit status, standard output and standard
# error: cmake -DEMULATOR=... -DPROGRAM=... -DARGS=a|b -DSTATUS=n
#              -DOUT=regex -DERR=regex -P run_and_check.cmake
# ARGS separates the arguments with "|".
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(problems "")
if(NOT status STREQUAL "${STATUS}")
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(DEFINED OUT AND NOT out MATCHES "${OUT}")
  string(APPEND problems "standard output does not match ${OUT}\n")
endif()
if(DEFINED ERR AND NOT err MATCHES "${ERR}")
  string(APPEND problems "standard error does not match ${ERR}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}--- output:\n${out}--- error:\n${err}")
endif()
