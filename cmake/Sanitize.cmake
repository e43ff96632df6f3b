# KAOQIN_SANITIZE: every target built with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer; the first finding ends the program with an error.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# The standard library checks its own preconditions as well (an index past a vector's end).
add_compile_definitions(_GLIBCXX_ASSERTIONS)

# Every test, and every program a test starts, runs with these options: ctest reads the
# file before it starts a test, and the tests inherit its environment.
set(KAOQIN_SANITIZER_DIR ${PROJECT_SOURCE_DIR}/sanitizers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/SanitizerEnvironment.cmake.in
               ${PROJECT_BINARY_DIR}/SanitizerEnvironment.cmake @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${PROJECT_BINARY_DIR}/SanitizerEnvironment.cmake)
