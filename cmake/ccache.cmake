# Reuse object files across the several build trees of a work session, and
# across clones of the repository in other folders: paths below the source
# folder are hashed relative to it, and the build folder's own path is not
# hashed (no debug information names it).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(HANDREL_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${HANDREL_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HANDREL_CCACHE_LAUNCHER})
endif()
