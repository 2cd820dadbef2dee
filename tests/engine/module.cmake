# Fixtures of the engine tests: the test data tables (tables.dat from tables_mac.xml and VERSION)
# and tables a start refuses, each made as it is on purpose: broken/ (the Inputs table missing),
# twice/ (the Methods table twice), noversion/ (no VERSION entry), notxml/ (an element never
# closed), dashes/ (a comment holding "--"), latin1/ (a byte that is not UTF-8) and utf16/ (the
# test tables saved as UTF-16, converted here by iconv).
velmora_make_archive(OUTPUT engine/tables.dat TARGET test_engine_tables
  ENTRIES
    tables_mac.xml engine/tables_mac.xml
    VERSION engine/VERSION)
velmora_make_archive(OUTPUT engine/broken/tables.dat TARGET test_engine_broken_tables UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_broken.xml
    VERSION engine/VERSION)
velmora_make_archive(OUTPUT engine/twice/tables.dat TARGET test_engine_twice_tables UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_twice.xml
    VERSION engine/VERSION)
velmora_make_archive(OUTPUT engine/noversion/tables.dat TARGET test_engine_noversion_tables
  UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_mac.xml)
velmora_make_archive(OUTPUT engine/notxml/tables.dat TARGET test_engine_notxml_tables UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_notxml.xml
    VERSION engine/VERSION)
velmora_make_archive(OUTPUT engine/dashes/tables.dat TARGET test_engine_dashes_tables UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_dashes.xml
    VERSION engine/VERSION)
velmora_make_archive(OUTPUT engine/latin1/tables.dat TARGET test_engine_latin1_tables UNCHECKED
  ENTRIES
    tables_mac.xml engine/tables_latin1.xml
    VERSION engine/VERSION)
find_program(ICONV_PROGRAM iconv REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/engine/tables_utf16.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/engine
  COMMAND ${ICONV_PROGRAM} -f UTF-8 -t UTF-16 -o ${CMAKE_CURRENT_BINARY_DIR}/engine/tables_utf16.xml
          ${CMAKE_CURRENT_SOURCE_DIR}/engine/tables_mac.xml
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/engine/tables_mac.xml
  VERBATIM)
velmora_make_archive(OUTPUT engine/utf16/tables.dat TARGET test_engine_utf16_tables UNCHECKED
  ENTRIES
    tables_mac.xml ${CMAKE_CURRENT_BINARY_DIR}/engine/tables_utf16.xml
    VERSION engine/VERSION)
add_dependencies(test_${child} test_engine_tables test_engine_broken_tables
  test_engine_twice_tables test_engine_noversion_tables test_engine_notxml_tables
  test_engine_dashes_tables test_engine_latin1_tables test_engine_utf16_tables)
target_compile_definitions(test_${child} PRIVATE
  ENGINE_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/engine"
  ENGINE_BROKEN_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/engine/broken")
velmora_make_archive(OUTPUT engine/compare/tables.dat TARGET test_engine_compare_tables
  ENTRIES
    tables_mac.xml engine/tables_compare.xml
    VERSION engine/VERSION)
add_dependencies(test_${child} test_engine_compare_tables)
target_compile_definitions(test_${child} PRIVATE
  ENGINE_COMPARE_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/engine/compare")
