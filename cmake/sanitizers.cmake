# SANITIZE selects sanitizers for the whole tree:
#   -DSANITIZE=address,undefined   or   -DSANITIZE=thread
set(SANITIZE "" CACHE STRING "Comma-separated sanitizers (address,undefined | thread)")
if(SANITIZE)
  set(_san_flags -fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()
