# Writes a man page from a program's own --help and --version (help2man),
# gzipped as Debian wants it. Run with cmake -P:
#   -DPROGRAM=path -DNAME=text -DOUTPUT=file.1.gz -DINCLUDES=a.h2m|b.h2m
#   [-DCOMMANDS=ON]: also a COMMANDS section from `PROGRAM CMD --help` for
#   each command that `PROGRAM --help` lists under "commands:".
cmake_minimum_required(VERSION 3.25)
get_filename_component(base ${OUTPUT} NAME_WLE)  # name.1
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(include_file ${folder}/${base}.h2m)
set(text "")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
foreach(file IN LISTS INCLUDES)
  file(READ ${file} part)
  string(APPEND text "${part}\n")
endforeach()

# Roff: backslashes, minus signs and a leading dot or quote are escaped.
function(roff_escape in out)
  string(REPLACE "\\" "\\e" escaped "${in}")
  string(REPLACE "-" "\\-" escaped "${escaped}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" escaped "${escaped}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

if(COMMANDS)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "\ncommands:\n(([ ]+[^\n]+\n)+)" listed "${help}")
  string(REGEX MATCHALL "\n  [a-z]+ " names "\n${CMAKE_MATCH_1}")
  string(APPEND text "[COMMANDS]\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE usage
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "^usage:\n" "" usage "${usage}")
    string(STRIP "${usage}" usage)
    roff_escape("${usage}" usage)
    string(APPEND text ".SS ${name}\n.nf\n${usage}\n.fi\n")
  endforeach()
endif()
file(WRITE ${include_file} "${text}")

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 "--name=${NAME}"
          --include=${include_file} --output=${folder}/${base} ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GZIP} -9nf ${folder}/${base} COMMAND_ERROR_IS_FATAL ANY)
