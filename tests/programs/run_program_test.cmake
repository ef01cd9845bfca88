# Runs one program test: assembles PROGRAM (.wxs) with WEXEL_TOOL, runs it headless with
# WEXEL and compares standard output and the exit code with what the program file states:
#   ; expect: TEXT      one line of standard output (lines end in CR LF on output)
#   ; exit: N           the exit code (default 0)
#   ; stdin: TEXT       one line of standard input given to the program
#   ; options: ARGS     run-time options before the program (default --headless)
#   ; args: ARGS        arguments handed to the program
#   ; terminate-after: S  sends SIGTERM after S seconds (the program must end by itself)
#   ; workdir: fresh    runs in an empty directory of its own (WORK_DIR/NAME.d), made anew
cmake_minimum_required(VERSION 3.22)

get_filename_component(name "${PROGRAM}" NAME_WE)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(image "${WORK_DIR}/${name}.wxl")

file(STRINGS "${PROGRAM}" lines ENCODING UTF-8)
set(expected "")
set(expected_exit 0)
set(stdin_text "")
set(options "--headless")
set(args "")
set(terminate_after "")
set(workdir "")
foreach(line IN LISTS lines)
    if(line MATCHES "^; expect: ?(.*)$")
        string(APPEND expected "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^; exit: ([0-9]+)")
        set(expected_exit "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; stdin: ?(.*)$")
        string(APPEND stdin_text "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^; options: (.*)$")
        separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; args: (.*)$")
        separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; terminate-after: ([0-9.]+)")
        set(terminate_after "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; workdir: fresh")
        set(workdir "${WORK_DIR}/${name}.d")
    endif()
endforeach()

execute_process(COMMAND "${WEXEL_TOOL}" asm -o "${image}" "${PROGRAM}"
                RESULT_VARIABLE asm_result ERROR_VARIABLE asm_error)
if(NOT asm_result EQUAL 0)
    message(FATAL_ERROR "${name}: assembling failed (${asm_result}):\n${asm_error}")
endif()

set(stdin_file "${WORK_DIR}/${name}.stdin")
file(WRITE "${stdin_file}" "${stdin_text}")

set(command "${WEXEL}" ${options} "${image}" ${args})
if(terminate_after)
    # timeout reports the program's own exit status with --preserve-status.
    set(command timeout --preserve-status -s TERM -k 10 ${terminate_after} ${command})
endif()
if(workdir)
    file(REMOVE_RECURSE "${workdir}")
    file(MAKE_DIRECTORY "${workdir}")
else()
    set(workdir "${CMAKE_CURRENT_BINARY_DIR}")
endif()
execute_process(COMMAND ${command}
                WORKING_DIRECTORY "${workdir}"
                INPUT_FILE "${stdin_file}"
                OUTPUT_VARIABLE output
                ERROR_VARIABLE error_output
                RESULT_VARIABLE result
                TIMEOUT 60)

# Console lines end in CR LF, as the program writes them.
string(REPLACE "\r\n" "\n" output "${output}")
set(failed FALSE)
if(NOT output STREQUAL expected)
    message(SEND_ERROR "${name}: standard output differs\n--- expected\n${expected}--- got\n${output}---")
    set(failed TRUE)
endif()
if(NOT result STREQUAL expected_exit)
    message(SEND_ERROR "${name}: exit code ${result}, expected ${expected_exit}\n${error_output}")
    set(failed TRUE)
endif()
if(failed)
    message(FATAL_ERROR "${name}: failed")
endif()
