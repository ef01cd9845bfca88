# Runs one program test: assembles PROGRAM (.wxs) with WEXEL_TOOL, runs it headless with
# WEXEL and compares standard output and the exit code with what the program file states:
#   ; expect: TEXT      one line of standard output (lines end in CR LF on output)
#   ; exit: N           the exit code (default 0)
#   ; stdin: TEXT       one line of standard input given to the program
#   ; options: ARGS     run-time options before the program (default --headless)
#   ; args: ARGS        arguments handed to the program
#   ; terminate-after: S  sends SIGTERM after S seconds (the program must end by itself)
#   ; input: LINE       one line of the input script the run gets with --input (the format
#                       of display/input_script.h: "TICK VERB ARGUMENTS")
#   ; frame: SHA256     the hash of the final frame (the last one presented), see below
#   ; frame-png: FILE   the final frame shows exactly what FILE (a PNG beside the program)
#                       shows, index for index
#   ; audio: SHA256     captures the sound (--audio) and compares the SHA-256 of the whole
#                       captured file: a 16-bit stereo 22050 Hz WAV, its 44-byte header and
#                       every frame played on the virtual clock from the start of the run
#   ; audio-wav: FILE   the captured file is byte for byte FILE (a WAV beside the program)
#   ; warning: TEXT     one line that asm warns with, without the program's path in front
#                       ("5:12: warning: ..."); a program without such lines must assemble
#                       without warnings
#   ; audio-frames: N   the captured file holds exactly N frames (4 bytes each)
#   ; workdir: fresh    runs in an empty directory of its own (WORK_DIR/NAME.d), made anew
#   ; env: NAME=VALUE   sets one environment variable for the run (TZ=EST5 for a fixed zone)
# A frame is compared by what it shows: `wexel-tool pixels` turns the PNG that --screenshot
# writes into its width and height (each a 32-bit little-endian word) followed by one
# palette index byte per pixel, the top row first and each row from the left; the hash is
# the SHA-256 of exactly those bytes, written as 64 lowercase hexadecimal digits.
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
set(input_script "")
set(frame_hash "")
set(frame_png "")
set(audio_hash "")
set(audio_wav "")
set(expected_warnings "")
set(audio_frames "")
set(workdir "")
set(environment "")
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
    elseif(line MATCHES "^; input: ?(.*)$")
        string(APPEND input_script "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^; frame: ([0-9a-fA-F]+)")
        string(TOLOWER "${CMAKE_MATCH_1}" frame_hash)
    elseif(line MATCHES "^; frame-png: (.+)$")
        get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
        set(frame_png "${program_dir}/${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; audio: ([0-9a-fA-F]+)")
        string(TOLOWER "${CMAKE_MATCH_1}" audio_hash)
    elseif(line MATCHES "^; warning: (.+)$")
        string(APPEND expected_warnings "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^; audio-frames: ([0-9]+)")
        set(audio_frames "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; audio-wav: (.+)$")
        get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
        set(audio_wav "${program_dir}/${CMAKE_MATCH_1}")
    elseif(line MATCHES "^; workdir: fresh")
        set(workdir "${WORK_DIR}/${name}.d")
    elseif(line MATCHES "^; env: ([A-Za-z_][A-Za-z0-9_]*=.*)$")
        list(APPEND environment "${CMAKE_MATCH_1}")
    endif()
endforeach()

execute_process(COMMAND "${WEXEL_TOOL}" asm -o "${image}" "${PROGRAM}"
                RESULT_VARIABLE asm_result ERROR_VARIABLE asm_error)
if(NOT asm_result EQUAL 0)
    message(FATAL_ERROR "${name}: assembling failed (${asm_result}):\n${asm_error}")
endif()
string(REPLACE "${PROGRAM}:" "" asm_warnings "${asm_error}")
if(NOT asm_warnings STREQUAL expected_warnings)
    message(FATAL_ERROR "${name}: asm warned otherwise than stated:\n--- expected\n"
                        "${expected_warnings}--- got\n${asm_warnings}")
endif()

set(stdin_file "${WORK_DIR}/${name}.stdin")
file(WRITE "${stdin_file}" "${stdin_text}")

set(screenshot "${WORK_DIR}/${name}.frame.png")
file(REMOVE "${screenshot}")
set(frame_options "")
if(frame_hash OR frame_png)
    set(frame_options --screenshot "${screenshot}")
endif()

if(NOT input_script STREQUAL "")
    set(input_file "${WORK_DIR}/${name}.input")
    file(WRITE "${input_file}" "${input_script}")
    list(APPEND options --input "${input_file}")
endif()

set(audio_file "${WORK_DIR}/${name}.wav")
file(REMOVE "${audio_file}")
set(audio_options "")
if(audio_hash OR audio_wav OR audio_frames)
    set(audio_options --audio "${audio_file}")
endif()
set(command "${WEXEL}" ${options} ${frame_options} ${audio_options} "${image}" ${args})
if(terminate_after)
    # timeout reports the program's own exit status with --preserve-status.
    set(command timeout --preserve-status -s TERM -k 10 ${terminate_after} ${command})
endif()
if(environment)
    set(command "${CMAKE_COMMAND}" -E env ${environment} ${command})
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

# The bytes a frame PNG shows (see the head of this file), into `out_file`.
function(frame_bytes png out_file)
    execute_process(COMMAND "${WEXEL_TOOL}" pixels -o "${out_file}" "${png}"
                    RESULT_VARIABLE pixels_result ERROR_VARIABLE pixels_error)
    if(NOT pixels_result EQUAL 0)
        message(FATAL_ERROR "${name}: reading the frame ${png} failed:\n${pixels_error}")
    endif()
endfunction()

if(frame_hash OR frame_png)
    if(NOT EXISTS "${screenshot}")
        message(SEND_ERROR "${name}: no frame was presented\n${error_output}")
        set(failed TRUE)
    else()
        frame_bytes("${screenshot}" "${WORK_DIR}/${name}.frame.bytes")
        file(SHA256 "${WORK_DIR}/${name}.frame.bytes" got_hash)
        if(frame_hash AND NOT got_hash STREQUAL frame_hash)
            message(SEND_ERROR "${name}: the final frame differs\n  expected ${frame_hash}\n"
                               "  got      ${got_hash}\n  the frame: ${screenshot}")
            set(failed TRUE)
        endif()
        if(frame_png)
            frame_bytes("${frame_png}" "${WORK_DIR}/${name}.golden.bytes")
            file(SHA256 "${WORK_DIR}/${name}.golden.bytes" golden_hash)
            if(NOT got_hash STREQUAL golden_hash)
                message(SEND_ERROR "${name}: the final frame differs from ${frame_png}\n"
                                   "  the frame: ${screenshot}")
                set(failed TRUE)
            endif()
        endif()
    endif()
endif()

if(audio_hash OR audio_wav OR audio_frames)
    if(NOT EXISTS "${audio_file}")
        message(SEND_ERROR "${name}: no sound was captured\n${error_output}")
        set(failed TRUE)
    else()
        file(SHA256 "${audio_file}" got_audio)
        if(audio_hash AND NOT got_audio STREQUAL audio_hash)
            message(SEND_ERROR "${name}: the captured sound differs\n  expected ${audio_hash}\n"
                               "  got      ${got_audio}\n  the capture: ${audio_file}")
            set(failed TRUE)
        endif()
        if(audio_wav)
            file(SHA256 "${audio_wav}" golden_audio)
            if(NOT got_audio STREQUAL golden_audio)
                message(SEND_ERROR "${name}: the captured sound differs from ${audio_wav}\n"
                                   "  the capture: ${audio_file}")
                set(failed TRUE)
            endif()
        endif()
        if(audio_frames)
            file(SIZE "${audio_file}" audio_bytes)
            math(EXPR got_frames "(${audio_bytes} - 44) / 4")
            if(NOT got_frames EQUAL audio_frames)
                message(SEND_ERROR "${name}: ${got_frames} frames were captured, expected "
                                   "${audio_frames}\n  the capture: ${audio_file}")
                set(failed TRUE)
            endif()
        endif()
    endif()
endif()

if(failed)
    message(FATAL_ERROR "${name}: failed")
endif()
