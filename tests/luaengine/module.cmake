# The engine tests link the engine statically and also reach its internals.
target_link_libraries(test_luaengine PRIVATE luaengine)
target_include_directories(test_luaengine SYSTEM PRIVATE ${VELMORA_LUA_INTERNAL_INCLUDES})
