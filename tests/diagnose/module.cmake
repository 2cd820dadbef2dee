# The diagnose tests run the program itself in the sandbox, and call its routines directly.
file(GLOB diagnose_mask_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/diagnose/DiagnoseMask*.cpp)
target_sources(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/diagnose/Diagnose.cpp
  ${CMAKE_SOURCE_DIR}/diagnose/DiagnoseEnvironment.cpp ${diagnose_mask_sources}
  ${CMAKE_SOURCE_DIR}/diagnose/DiagnoseRecord.cpp ${CMAKE_SOURCE_DIR}/diagnose/DiagnosePropertyList.cpp)
add_dependencies(test_${child} peluxdiagnose measured-run)
target_compile_definitions(test_${child} PRIVATE
  PELUXDIAGNOSE_PATH="$<TARGET_FILE:peluxdiagnose>" MEASURED_RUN_PATH="$<TARGET_FILE:measured-run>")
# The README's account of the program's options and exit statuses is held to the program.
target_compile_definitions(test_${child} PRIVATE VELMORA_README_PATH="${CMAKE_SOURCE_DIR}/README.md")
# The hostile units of the mask and the bounds of its time, shared with its fuzz harness.
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
