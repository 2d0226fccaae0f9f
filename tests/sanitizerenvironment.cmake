# Read by ctest before it starts the tests of a sanitizer build, so every process it starts (the
# programs the whole-program tests start included) gets these options. Options already set in
# the environment come last and so win.
#
# The leak checker passes over the leaks in lsan.supp beside this file and lists the ones it met.
# Allocation stacks are taken with the fast unwinder. The full one unwinds through every frame at
# every allocation: a test of two HTTPS requests took 7.5 s with it instead of 0.23 s, most of it
# in loading the system's certificate authorities, which pushed TLS exchanges past the program's
# own 10 s limits whenever two tests shared the processors.
function(hostara_prepend_options variable options)
    if(DEFINED ENV{${variable}} AND NOT "$ENV{${variable}}" STREQUAL "")
        string(APPEND options ":$ENV{${variable}}")
    endif()
    set(ENV{${variable}} "${options}")
endfunction()

hostara_prepend_options(LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=1")
