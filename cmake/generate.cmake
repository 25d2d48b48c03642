# The page's typed client description (frontend/src/api/generated.ts) comes from the C++ binding.
# Every default build regenerates it into the build folder and fails when the checked-in file
# differs, naming the command that refreshes it; `make generate` (target `generate`) rewrites the
# checked-in file.
add_executable(lh_gen_client ${CMAKE_SOURCE_DIR}/tools/gen_client.cpp)
target_link_libraries(lh_gen_client PRIVATE larkhaven_core)

set(LH_CLIENT_TS ${CMAKE_SOURCE_DIR}/frontend/src/api/generated.ts)
set(LH_CLIENT_TS_BUILD ${CMAKE_BINARY_DIR}/generated/generated.ts)
set(LH_CLIENT_STAMP ${CMAKE_BINARY_DIR}/generated/client_check.stamp)
add_custom_command(
  OUTPUT ${LH_CLIENT_STAMP}
  COMMAND lh_gen_client --out ${LH_CLIENT_TS_BUILD} --check ${LH_CLIENT_TS}
  COMMAND ${CMAKE_COMMAND} -E touch ${LH_CLIENT_STAMP}
  DEPENDS lh_gen_client ${LH_CLIENT_TS}
  COMMENT "Checking frontend/src/api/generated.ts against the binding"
  VERBATIM)
add_custom_target(larkhaven_client_check ALL DEPENDS ${LH_CLIENT_STAMP})

add_custom_target(generate
  COMMAND lh_gen_client --out ${LH_CLIENT_TS}
  DEPENDS lh_gen_client
  COMMENT "Writing frontend/src/api/generated.ts"
  VERBATIM)

# The layering test reads the source tree.
if(TARGET test_layering)
  target_compile_definitions(test_layering PRIVATE LH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
