# The browser end-to-end test: Playwright drives Debian's Chromium against larkhaven-devserver
# (frontend/e2e/*.e2e.ts, run by `npm run test:e2e`).
if(TARGET larkhaven-devserver AND LH_NPM)
  add_test(NAME e2e_browser
           COMMAND ${CMAKE_COMMAND} -E env LH_DEVSERVER=$<TARGET_FILE:larkhaven-devserver>
                   ${LH_NPM} run test:e2e --silent
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend)
  set_tests_properties(e2e_browser PROPERTIES LABELS e2e TIMEOUT 900)
endif()
