# Fixtures of the script host tests: the data tables (tables.dat) and the script archive
# (scpt.dat, one entry per script of scripts/ and its VERSION) in one data-file folder. The
# script archive holds a Latin-1 script on purpose, for the reader's refusal: it is written
# unchecked.
velmora_make_archive(OUTPUT scripthost/tables.dat TARGET test_scripthost_tables
  ENTRIES
    tables_mac.xml scripthost/tables_mac.xml
    VERSION scripthost/VERSION)
velmora_make_archive(OUTPUT scripthost/scpt.dat TARGET test_scripthost_scripts UNCHECKED
  ENTRIES
    HostTests scripthost/scripts/HostTests.lua
    Loader scripthost/scripts/Loader.lua
    Helper scripthost/scripts/Helper.lua
    Broken scripthost/scripts/Broken.lua
    LoadError scripthost/scripts/LoadError.lua
    Latin1 scripthost/scripts/Latin1.lua
    VERSION scripthost/scripts/VERSION)
add_dependencies(test_${child} test_scripthost_tables test_scripthost_scripts)
target_compile_definitions(test_${child} PRIVATE
  SCRIPTHOST_DATA_DIR="${CMAKE_CURRENT_BINARY_DIR}/scripthost")
