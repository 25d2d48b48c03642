# Builds the page (frontend/dist) with Vite when its sources, package files or configs change.
# Sets LH_FRONTEND_STAMP, which cmake/embed.cmake makes the embedded file table depend on.
find_program(LH_NPM npm)
if(NOT LH_NPM)
  message(WARNING "npm not found: the page is not rebuilt (run make deps)")
  return()
endif()
find_program(LH_FLOCK flock)

set(LH_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
file(GLOB_RECURSE LH_FRONTEND_INPUTS CONFIGURE_DEPENDS
     ${LH_FRONTEND_DIR}/src/*.ts ${LH_FRONTEND_DIR}/src/*.tsx ${LH_FRONTEND_DIR}/src/*.css
     ${LH_FRONTEND_DIR}/src/*.svg ${LH_FRONTEND_DIR}/src/*.png ${LH_FRONTEND_DIR}/public/*)
list(APPEND LH_FRONTEND_INPUTS
     ${LH_FRONTEND_DIR}/index.html ${LH_FRONTEND_DIR}/package.json
     ${LH_FRONTEND_DIR}/package-lock.json ${LH_FRONTEND_DIR}/tsconfig.json
     ${LH_FRONTEND_DIR}/vite.config.ts)

set(LH_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend.stamp)
# Several build folders share frontend/dist: builds of the page take turns through a lock file.
set(LH_FRONTEND_LOCK)
if(LH_FLOCK)
  set(LH_FRONTEND_LOCK ${LH_FLOCK} ${LH_FRONTEND_DIR}/node_modules/.lh-build.lock)
endif()
add_custom_command(
  OUTPUT ${LH_FRONTEND_STAMP}
  # A fresh checkout may not have the packages yet (make deps installs them too).
  COMMAND sh -c "[ -d node_modules ] || ${LH_NPM} ci --no-audit --no-fund --loglevel=error"
  COMMAND ${LH_FRONTEND_LOCK} ${LH_NPM} run build --silent
  COMMAND ${CMAKE_COMMAND} -E touch ${LH_FRONTEND_STAMP}
  WORKING_DIRECTORY ${LH_FRONTEND_DIR}
  DEPENDS ${LH_FRONTEND_INPUTS}
  COMMENT "Building the page (frontend/dist)"
  VERBATIM)
add_custom_target(larkhaven_frontend DEPENDS ${LH_FRONTEND_STAMP})
