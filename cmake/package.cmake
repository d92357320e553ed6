# The Debian packages, trajectory_VERSION_ARCH.deb and, with the Python module,
# python3-trajectory_VERSION_ARCH.deb: `cpack -G DEB` in a build folder, or
# `cmake --workflow --preset package` (build/package, without the tests). They hold what
# `cmake --install` installs, each with Debian's copyright file and changelog.

# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE:
# the text after the copyright line, each line indented by one blank, empty lines as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" start)
if(start EQUAL -1)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence text")
endif()
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(copyright ${PROJECT_BINARY_DIR}/debian/copyright)
file(CONFIGURE OUTPUT ${copyright} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @TRAJECTORY_COPYRIGHT@
License: Expat
 @license@
" @ONLY)

# The changelog, in Debian's format, whose newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${newest}\": "
    "add an entry for ${PROJECT_NAME} ${PROJECT_VERSION} on top")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(trajectory_changelog ALL DEPENDS ${changelog})

# Only the package gets these two; a plain install has LICENSE instead.
install(FILES ${copyright} ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
if(TARGET trajectory_python)
  install(FILES ${copyright} ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-${PROJECT_NAME} COMPONENT python_debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT "trajectory maintainers <maintainers@users.noreply.c-seed-e6460011.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flight paths of a projectile under gravity and air drag")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# A package per group of components: trajectory has the programs with their documents, and the
# two files only Debian wants; python3-trajectory the module with its stub, and its own two.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL programs debian)
set(CPACK_COMPONENT_PROGRAMS_GROUP main)
set(CPACK_COMPONENT_DEBIAN_GROUP main)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME ${PROJECT_NAME})
if(TARGET trajectory_python)
  list(APPEND CPACK_COMPONENTS_ALL python python_debian)
  set(CPACK_COMPONENT_PYTHON_GROUP python3)
  set(CPACK_COMPONENT_PYTHON_DEBIAN_GROUP python3)
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_NAME python3-${PROJECT_NAME})
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_SECTION python)
  # The module is built for this python3 and answers in NumPy arrays; the libraries it links come
  # from shlibdeps.
  math(EXPR python_next "${TRAJECTORY_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_DEPENDS "python3 (>= ${TRAJECTORY_PYTHON_MAJOR}.${TRAJECTORY_PYTHON_MINOR}~), \
python3 (<< ${TRAJECTORY_PYTHON_MAJOR}.${python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_RECOMMENDS "python3-pandas")
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_SUGGESTS "${PROJECT_NAME}")
  # Under the same synopsis, which CPack gives every package.
  set(CPACK_DEBIAN_PYTHON3_DESCRIPTION "The Python 3 module trajectory asks the trajectory command's questions
(summary, sweep, best, aim, accuracy and the points of a path) with NumPy
arrays as the launch numbers, and answers with a dict of NumPy arrays, one
per column of the command's csv output, ready for pandas.DataFrame. Its
numbers are the command's to the last bit: the same code computes them,
without the GIL, on every core.")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot, xdg-utils")
# The synopsis is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three console programs that read a launch speed, angle, time step and mass
and list the positions of a projectile launched from the origin, one line of
x and y per time step, on standard error and in the file Res.txt:
 - trajectory_quadratic steps through quadratic air drag;
 - trajectory_linear steps through linear air drag;
 - trajectory_exact evaluates the closed-form solution for linear drag.
The command trajectory answers, for each of them, where the projectile lands,
how high it goes, which angle throws furthest and how accurate a time step
is, against the exact answers; with gnuplot it draws the paths. trajectory
serve shows them on an interactive page in the browser, served from this
machine with no network: sliders, paths drawn live, the table with each
model's error, best angle, aim, charts and exports.")

include(CPack)
