# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE=... -P ExpectDiagnostics.cmake
# Compiles SOURCE with the thread-safety analysis and fails unless the
# compiler reports every diagnostic quoted in its comments (// "...").
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -Wthread-safety -I${INCLUDE} ${SOURCE}
                ERROR_VARIABLE output OUTPUT_VARIABLE output RESULT_VARIABLE result)
file(STRINGS ${SOURCE} quoted REGEX "// \"")
if(NOT quoted)
  message(FATAL_ERROR "${SOURCE} quotes no diagnostic")
endif()
foreach(line IN LISTS quoted)
  string(REGEX REPLACE ".*// \"([^\"]*)\".*" "\\1" diagnostic "${line}")
  string(FIND "${output}" "${diagnostic}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing diagnostic: ${diagnostic}\ncompiler said:\n${output}")
  endif()
endforeach()
