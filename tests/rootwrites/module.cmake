# Every place root makes or writes a file, run beside a user who renames links over its names:
# the programs themselves, and the sources scanned for write-mode opens.
add_dependencies(test_${child} peluxdiagnose mkscriptzip mkarchive)
target_compile_definitions(test_${child} PRIVATE
  PELUXDIAGNOSE_PATH="$<TARGET_FILE:peluxdiagnose>"
  MKSCRIPTZIP_PATH="$<TARGET_FILE:mkscriptzip>"
  MKARCHIVE_PATH="$<TARGET_FILE:mkarchive>"
  VELMORA_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
