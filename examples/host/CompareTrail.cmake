# Runs the example host and compares the error trail it prints with the one docs/errors.md
# shows after "The example host's failing call gives:", source lines included, so that the
# documented example cannot drift from what a run gives. On a difference it prints the run's
# trail, ready to be pasted into the document. The host's code the document shows for a failed
# start must stand in the host's source as it is shown.
#
#   cmake -DHOST=<host> -DSOURCE=<host.cpp> -DDATA=<data folder> -DDOC=<docs/errors.md>
#         -P CompareTrail.cmake

# `out` = the part of `text` after `marker`; fails with `missing` when `text` lacks it.
function(text_after text marker missing out)
  string(FIND "${text}" "${marker}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${missing}")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${HOST} ${DATA} OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example host failed (${status}):\n${output}")
endif()
text_after("${output}" "Error trail:\n" "the example host printed no error trail:\n${output}" trail)

file(READ ${DOC} doc)
file(READ ${SOURCE} source)
set(marker "these lines are the host's):\n\n```cpp\n")
text_after("${doc}" "${marker}" "${DOC} shows no start-up code of the host (after \"${marker}\")" rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} shown)
string(FIND "${source}" "${shown}" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC} shows the host's code\n${shown}but ${SOURCE} does not hold it")
endif()

set(marker "The example host's failing call gives:\n\n```\n")
text_after("${doc}" "${marker}" "${DOC} shows no example trail (after \"${marker}\")" rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} documented)

if(NOT trail STREQUAL documented)
  message("${DOC} shows the trail\n${documented}but a run of the example host gives\n${trail}")
  message(FATAL_ERROR "the documented trail differs from the run's (above)")
endif()
message(STATUS "the documented trail is the run's:\n${trail}")
