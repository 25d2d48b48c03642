# The large-data generator and the start-up and idle harness's programs (bench/startup_idle.py
# drives them):
#   lh-datagen      (tools/datagen.cpp) writes a data set of any size into either store through
#                   the repositories; `lh-datagen --help` lists its options and marker words
#   lh-bare-window  a bare WebKit window on the same page bundle: the floor for start-up figures
#   lh-startprobe   starts a window program and reports when it mapped and when its screen settled
add_executable(lh-datagen ${CMAKE_SOURCE_DIR}/tools/datagen.cpp)
target_link_libraries(lh-datagen PRIVATE larkhaven_core larkhaven_embedded)
set_target_properties(lh-datagen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# tests/tools runs the generator as a process and reads its output back.
if(TARGET test_tools)
  add_dependencies(test_tools lh-datagen)
  target_compile_definitions(test_tools PRIVATE LH_DATAGEN_PATH="$<TARGET_FILE:lh-datagen>")
endif()

pkg_check_modules(LH_XDAMAGE IMPORTED_TARGET x11 xdamage)
if(TARGET larkhaven_shell AND LH_XDAMAGE_FOUND)
  add_executable(lh-bare-window ${CMAKE_SOURCE_DIR}/bench/tools/bare_window.cpp)
  target_link_libraries(lh-bare-window PRIVATE larkhaven_core larkhaven_embedded
                        PkgConfig::GTK3 PkgConfig::WEBKIT)
  add_executable(lh-startprobe ${CMAKE_SOURCE_DIR}/bench/tools/startprobe.cpp)
  target_link_libraries(lh-startprobe PRIVATE PkgConfig::LH_XDAMAGE)
  set_target_properties(lh-bare-window lh-startprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/bench)
endif()
