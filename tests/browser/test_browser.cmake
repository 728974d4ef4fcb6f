# The browser edition's tests: the page built by scripts/build-web.sh into
# dist/web (or VESK_WEB_DIST), driven by tests/browser/browser_page.js (its
# modules installed by build-web.sh) in Debian's Chromium, and again in
# Debian's Firefox ESR as test_browser_firefox.
set(VESK_WEB_DIST ${PROJECT_SOURCE_DIR}/dist/web CACHE PATH "the browser edition that the browser tests open")
target_compile_definitions(${test_target} PRIVATE VESK_WEB_DIST="${VESK_WEB_DIST}"
                           VESK_BROWSER_PAGE="${CMAKE_CURRENT_LIST_DIR}/browser_page.js")
target_link_libraries(${test_target} PRIVATE vesk::nlohmann_json vesk_font)
set_tests_properties(${test_target} PROPERTIES ENVIRONMENT VESK_BROWSER=chromium)
add_test(NAME ${test_target}_firefox COMMAND ${test_target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(${test_target}_firefox PROPERTIES LABELS browser TIMEOUT ${vesk_test_timeout_browser}
                     ENVIRONMENT VESK_BROWSER=firefox)
