# The application library (start-up, wiring, reminder poller), the GTK/WebKit shell and the
# desktop executable `larkhaven`. The browser-mode server links larkhaven_app too.
file(GLOB LH_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(REMOVE_ITEM LH_APP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(larkhaven_app STATIC ${LH_APP_SOURCES})
target_include_directories(larkhaven_app PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(larkhaven_app PUBLIC larkhaven_core larkhaven_embedded)

pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(GTK3_FOUND AND WEBKIT_FOUND AND LH_SANITIZE STREQUAL "")
  file(GLOB LH_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
  add_library(larkhaven_shell STATIC ${LH_SHELL_SOURCES})
  target_include_directories(larkhaven_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(larkhaven_shell PUBLIC larkhaven_core PkgConfig::GTK3 PkgConfig::WEBKIT)

  add_executable(larkhaven ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  target_link_libraries(larkhaven PRIVATE larkhaven_app larkhaven_shell larkhaven_embedded)
elseif(LH_SANITIZE STREQUAL "")
  message(WARNING "GTK 3 or WebKitGTK 4.1 not found: the desktop program is not built")
endif()
