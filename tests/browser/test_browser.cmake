# The browser edition's tests: the page built by scripts/build-web.sh into
# dist/web (or VESK_WEB_DIST), driven by tests/browser/browser_page.py.
set(VESK_WEB_DIST ${PROJECT_SOURCE_DIR}/dist/web CACHE PATH "the browser edition that the browser tests open")
target_compile_definitions(${test_target} PRIVATE VESK_WEB_DIST="${VESK_WEB_DIST}"
                           VESK_BROWSER_PAGE="${CMAKE_CURRENT_LIST_DIR}/browser_page.py")
target_link_libraries(${test_target} PRIVATE vesk::nlohmann_json vesk_font)
