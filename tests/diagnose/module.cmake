# The diagnose tests run the program itself in the sandbox, and call its routines directly.
target_sources(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/diagnose/Diagnose.cpp
  ${CMAKE_SOURCE_DIR}/diagnose/DiagnoseEnvironment.cpp)
add_dependencies(test_${child} peluxdiagnose)
target_compile_definitions(test_${child} PRIVATE
  PELUXDIAGNOSE_PATH="$<TARGET_FILE:peluxdiagnose>")
