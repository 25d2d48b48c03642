# Tests that need the application library or a real window.
#
# tests/app is an ordinary test folder, but its code lives in larkhaven_app (not in the core).
if(TARGET test_app AND TARGET larkhaven_app)
  target_link_libraries(test_app PRIVATE larkhaven_app)
endif()

# Real-window tests. Each starts its own Xvfb (picking a free display) and is labelled "e2e".
if(TARGET larkhaven_shell)
  add_executable(test_e2e_shell ${CMAKE_SOURCE_DIR}/tests/e2e/shell_bridge_test.cpp
                                ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_shell PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_e2e_shell PRIVATE larkhaven_shell larkhaven_core GTest::gtest
                        GTest::gmock GTest::gtest_main)
  add_test(NAME e2e_shell_bridge COMMAND test_e2e_shell)
  set_tests_properties(e2e_shell_bridge PROPERTIES TIMEOUT 240 LABELS e2e ENVIRONMENT TZ=UTC)
endif()

pkg_check_modules(X11 IMPORTED_TARGET x11)
if(TARGET larkhaven AND X11_FOUND)
  add_executable(test_e2e_window ${CMAKE_SOURCE_DIR}/tests/e2e/window_smoke_test.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/e2e/window_close.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_e2e_window PRIVATE
                             LH_LARKHAVEN_BINARY="$<TARGET_FILE:larkhaven>")
  target_link_libraries(test_e2e_window PRIVATE larkhaven_core PkgConfig::X11 GTest::gtest
                        GTest::gmock GTest::gtest_main)
  add_dependencies(test_e2e_window larkhaven)
  add_test(NAME e2e_window_smoke COMMAND test_e2e_window)
  set_tests_properties(e2e_window_smoke PROPERTIES TIMEOUT 240 LABELS e2e ENVIRONMENT TZ=UTC)
endif()

# The transport suite: the same wire, page-file and event cases through the window (under Xvfb)
# and browser mode (over loopback HTTP).
if(TARGET larkhaven_shell AND TARGET larkhaven_devserver_lib)
  add_executable(test_e2e_transport ${CMAKE_SOURCE_DIR}/tests/e2e/transport_test.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_transport PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_e2e_transport PRIVATE larkhaven_shell larkhaven_devserver_lib
                        larkhaven_core larkhaven_embedded GTest::gtest GTest::gmock
                        GTest::gtest_main)
  add_test(NAME e2e_transport COMMAND test_e2e_transport)
  set_tests_properties(e2e_transport PROPERTIES TIMEOUT 300 LABELS e2e ENVIRONMENT TZ=UTC)
endif()

# The desktop program among other programs: a second start, browser mode on the same data, and
# desktop notifications through a stand-in service, on a private session bus.
find_program(LH_DBUS_RUN_SESSION dbus-run-session)
if(TARGET larkhaven AND TARGET larkhaven-devserver AND X11_FOUND AND LH_DBUS_RUN_SESSION)
  add_executable(test_e2e_desktop ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_test.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/e2e/window_close.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_e2e_desktop PRIVATE
    LH_LARKHAVEN_BINARY="$<TARGET_FILE:larkhaven>"
    LH_DEVSERVER_BINARY="$<TARGET_FILE:larkhaven-devserver>"
    LH_FAKE_NOTIFICATIONS="${CMAKE_SOURCE_DIR}/tests/e2e/fake_notifications.py")
  target_link_libraries(test_e2e_desktop PRIVATE larkhaven_core PkgConfig::X11 GTest::gtest
                        GTest::gmock GTest::gtest_main)
  add_dependencies(test_e2e_desktop larkhaven larkhaven-devserver)
  add_test(NAME e2e_desktop COMMAND ${LH_DBUS_RUN_SESSION} -- $<TARGET_FILE:test_e2e_desktop>)
  set_tests_properties(e2e_desktop PROPERTIES TIMEOUT 300 LABELS e2e ENVIRONMENT TZ=UTC)
endif()

# make install-files / make uninstall into a temporary DESTDIR, with the desktop entry and the
# AppStream metainfo validated.
if(TARGET larkhaven)
  add_executable(test_e2e_install ${CMAKE_SOURCE_DIR}/tests/e2e/install_test.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_install PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_e2e_install PRIVATE LH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             LH_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(test_e2e_install PRIVATE larkhaven_core GTest::gtest GTest::gmock
                        GTest::gtest_main)
  add_dependencies(test_e2e_install larkhaven)
  add_test(NAME e2e_install COMMAND test_e2e_install)
  set_tests_properties(e2e_install PROPERTIES TIMEOUT 120 LABELS e2e)
endif()

# file:// requests from the page in the real window, clicked and not.
if(TARGET larkhaven_shell)
  add_executable(test_e2e_open_file ${CMAKE_SOURCE_DIR}/tests/e2e/shell_open_file_test.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(test_e2e_open_file PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_e2e_open_file PRIVATE larkhaven_shell larkhaven_core GTest::gtest
                        GTest::gmock GTest::gtest_main)
  add_test(NAME e2e_open_file COMMAND test_e2e_open_file)
  set_tests_properties(e2e_open_file PROPERTIES TIMEOUT 120 LABELS e2e ENVIRONMENT TZ=UTC)
endif()
