# Runs the example host and compares the error trail it prints with the one docs/errors.md
# shows after "The example host's failing call gives:", source lines included, so that the
# documented example cannot drift from what a run gives. On a difference it prints the run's
# trail, ready to be pasted into the document.
#
#   cmake -DHOST=<host> -DDATA=<data folder> -DDOC=<docs/errors.md> -P CompareTrail.cmake
execute_process(COMMAND ${HOST} ${DATA} OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example host failed (${status}):\n${output}")
endif()
set(marker "Error trail:\n")
string(FIND "${output}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "the example host printed no error trail:\n${output}")
endif()
string(LENGTH "${marker}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${output}" ${at} -1 trail)

file(READ ${DOC} doc)
set(marker "The example host's failing call gives:\n\n```\n")
string(FIND "${doc}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC} shows no example trail (after \"${marker}\")")
endif()
string(LENGTH "${marker}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${doc}" ${at} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} documented)

if(NOT trail STREQUAL documented)
  message("${DOC} shows the trail\n${documented}but a run of the example host gives\n${trail}")
  message(FATAL_ERROR "the documented trail differs from the run's (above)")
endif()
message(STATUS "the documented trail is the run's:\n${trail}")
