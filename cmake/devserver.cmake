# Browser mode: larkhaven-devserver serves the same back end and page on 127.0.0.1 (make serve).
# The server logic is a small library so that its tests can start it in-process.
if(NOT TARGET PkgConfig::CPPHTTPLIB)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

file(GLOB LH_DEVSERVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/devserver/*.cpp)
list(REMOVE_ITEM LH_DEVSERVER_SOURCES ${CMAKE_SOURCE_DIR}/src/devserver/main.cpp)
add_library(larkhaven_devserver_lib STATIC ${LH_DEVSERVER_SOURCES})
target_include_directories(larkhaven_devserver_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(larkhaven_devserver_lib PUBLIC larkhaven_core larkhaven_embedded
                      PkgConfig::CPPHTTPLIB Threads::Threads)

# The start-up code (larkhaven_app) comes from cmake/programs.cmake.
if(TARGET larkhaven_app)
  add_executable(larkhaven-devserver ${CMAKE_SOURCE_DIR}/src/devserver/main.cpp)
  target_link_libraries(larkhaven-devserver PRIVATE larkhaven_devserver_lib larkhaven_app
                        larkhaven_core larkhaven_embedded)
else()
  message(STATUS "larkhaven_app is not defined yet: larkhaven-devserver is not built")
endif()

# Its tests live in tests/devserver but need the library above, so the target is made here.
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB LH_DEVSERVER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/devserver/*_test.cpp)
if(LH_DEVSERVER_TEST_SOURCES)
  # With the start-up code and the test helpers, so that tests can serve the real back end.
  file(GLOB_RECURSE LH_DEVSERVER_TEST_SUPPORT CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(test_devserver ${LH_DEVSERVER_TEST_SOURCES} ${LH_DEVSERVER_TEST_SUPPORT})
  target_include_directories(test_devserver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_devserver PRIVATE larkhaven_devserver_lib GTest::gtest GTest::gmock
                        GTest::gtest_main)
  if(TARGET larkhaven_app)
    target_link_libraries(test_devserver PRIVATE larkhaven_app)
  endif()
  gtest_discover_tests(test_devserver DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "TZ=UTC")
endif()
