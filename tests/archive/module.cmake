# Fixtures of the archive tests: an encrypted archive made by mkarchive from the texts in data/,
# and the zip library for the zips the tests write themselves.
velmora_make_archive(OUTPUT archive/fixture.dat TARGET test_archive_fixtures
  ENTRIES
    greeting.txt archive/data/greeting.txt
    tables_mac.xml archive/data/tables_mac.xml
    VERSION archive/data/VERSION
    empty.txt archive/data/empty.txt)
add_dependencies(test_${child} test_archive_fixtures)
target_link_libraries(test_${child} PRIVATE PkgConfig::MINIZIP ZLIB::ZLIB)
target_include_directories(test_${child} PRIVATE ${VELMORA_GENERATED_DIR})
target_compile_definitions(test_${child} PRIVATE
  ARCHIVE_FIXTURE="${CMAKE_CURRENT_BINARY_DIR}/archive/fixture.dat"
  MKARCHIVE_PATH="$<TARGET_FILE:mkarchive>"
  MKSCRIPTZIP_PATH="$<TARGET_FILE:mkscriptzip>"
  VELMORA_README_PATH="${CMAKE_SOURCE_DIR}/README.md")
add_dependencies(test_${child} mkscriptzip)
