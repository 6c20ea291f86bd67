# Sanitizers for every target of the build, set by the asan and tsan presets. They apply to our
# own code only: system libraries (GLib, GTK, GoogleTest) stay as Debian ships them.
set(MORAVEL_SANITIZE "" CACHE STRING
    "Sanitizers for every target: address,undefined or thread (empty for none)")
if(MORAVEL_SANITIZE)
  if(MORAVEL_SANITIZE MATCHES "thread" AND MORAVEL_SANITIZE MATCHES "address")
    message(FATAL_ERROR "MORAVEL_SANITIZE: thread and address cannot be combined")
  endif()
  # A finding stops the test at once, so a sanitizer report is always a failed test.
  add_compile_options(-fsanitize=${MORAVEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MORAVEL_SANITIZE})
endif()
