# velmora_make_archive(OUTPUT <file> ENTRIES <name> <source> [<name> <source> ...]
#                      [TARGET <target>] [UNCHECKED])
#
# Makes an encrypted archive at build time with the mkarchive tool: a zip archive whose entry
# <name> is a DES container of the LZARI stream of the file <source>. A relative OUTPUT is taken
# in the current binary folder, a relative source in the current source folder. The archive is
# remade when a source or the tool changes. With TARGET, a target of that name (built by default)
# makes the archive; otherwise list the OUTPUT file among the sources or dependencies of a target
# in the same folder. An archive the framework would not read (an entry that is not UTF-8, a
# tables_mac.xml that is not well-formed XML or lacks a table, a tables.dat without both its
# entries) fails the build, unless UNCHECKED (a fixture of broken entries) says it is meant so.
function(velmora_make_archive)
  cmake_parse_arguments(ARC "UNCHECKED" "OUTPUT;TARGET" "ENTRIES" ${ARGN})
  if(NOT ARC_OUTPUT)
    message(FATAL_ERROR "velmora_make_archive: OUTPUT is required")
  endif()
  list(LENGTH ARC_ENTRIES count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "velmora_make_archive: ENTRIES takes pairs of entry name and source file")
  endif()
  set(output ${ARC_OUTPUT})
  if(NOT IS_ABSOLUTE "${output}")
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${output})
  endif()
  set(flags)
  if(ARC_UNCHECKED)
    set(flags --unchecked)
  endif()
  set(args)
  set(sources)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARC_ENTRIES ${i} name)
    list(GET ARC_ENTRIES ${j} source)
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    list(APPEND args ${name} ${source})
    list(APPEND sources ${source})
  endforeach()
  get_filename_component(outdir ${output} DIRECTORY)
  get_filename_component(outname ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND mkarchive ${flags} ${output} ${args}
    DEPENDS mkarchive ${sources}
    COMMENT "Making encrypted archive ${outname}"
    VERBATIM)
  if(ARC_TARGET)
    add_custom_target(${ARC_TARGET} ALL DEPENDS ${output})
  endif()
endfunction()
