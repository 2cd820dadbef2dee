# The README's list of headers is the list cmake/Install.cmake installs: every header name the
# README names between "Headers, under" and "The order of calls" is installed, and every
# installed header is named there.
#
#   cmake -DREADME=<README.md> -DHEADERS=<name,name,...> -P ReadmeHeaders.cmake
file(READ ${README} text)
string(FIND "${text}" "Headers, under `include/velmora/`:" start)
string(FIND "${text}" "The order of calls:" end)
if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
  message(FATAL_ERROR "${README}: no header list between \"Headers, under\" and \"The order of calls\"")
endif()
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${text}" ${start} ${length} list)
string(REGEX MATCHALL "`(velmora/)?[A-Za-z0-9_]+\\.h`" quoted "${list}")
set(named)
foreach(q ${quoted})
  string(REGEX REPLACE "`(velmora/)?([A-Za-z0-9_]+\\.h)`" "\\2" name "${q}")
  list(APPEND named ${name})
endforeach()
list(REMOVE_DUPLICATES named)
list(SORT named)
string(REPLACE "," ";" installed "${HEADERS}")
list(SORT installed)
if(NOT named STREQUAL installed)
  set(missing ${installed})
  list(REMOVE_ITEM missing ${named})
  set(extra ${named})
  list(REMOVE_ITEM extra ${installed})
  message(FATAL_ERROR "the README's header list differs from the installed headers:\n"
    "  installed, not in the README: ${missing}\n  in the README, not installed: ${extra}")
endif()
