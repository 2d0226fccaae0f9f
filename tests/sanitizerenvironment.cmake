# Read by ctest before it starts the tests of a sanitizer build, so every process it starts (the
# programs the whole-program tests start included) gets these options. Options already set in
# the environment come last and so win.
#
# The leak checker passes over the leaks in lsan.supp beside this file and lists the ones it met.
# Those suppressions name the Qt start-up routines under which Qt's own leaks are allocated; the
# fast unwinder stops at Qt's first frame (Qt is built without frame pointers) and would never
# show them, so allocation stacks are taken with the full unwinder.
function(hostara_prepend_options variable options)
    if(DEFINED ENV{${variable}} AND NOT "$ENV{${variable}}" STREQUAL "")
        string(APPEND options ":$ENV{${variable}}")
    endif()
    set(ENV{${variable}} "${options}")
endfunction()

hostara_prepend_options(LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=1")
hostara_prepend_options(ASAN_OPTIONS "fast_unwind_on_malloc=0")
