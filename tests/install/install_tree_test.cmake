# Installs the build into a temporary DESTDIR and checks the installed tree: exactly the program,
# its desktop entry, its icon (scalable and in each rendered size) and its AppStream metadata, all
# named by the one desktop id; the desktop entry passes desktop-file-validate and the metadata
# appstreamcli validate.
#
# Run with cmake -P and these variables: BUILD_DIR (the build to install), PREFIX (the install
# prefix), APP_ID, ICON_SIZES (a list), VERSION (the project's version).

foreach(variable BUILD_DIR PREFIX APP_ID ICON_SIZES VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_tree_test.cmake needs -D${variable}=...")
  endif()
endforeach()

set(errors "")
macro(fail text)
  list(APPEND errors "${text}")
endmacro()

# A temporary folder for DESTDIR, removed again at the end.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root "/tmp")
endif()
string(RANDOM LENGTH 12 suffix)
set(destdir "${temp_root}/tavrine-install-${suffix}")
file(MAKE_DIRECTORY "${destdir}")
set(root "${destdir}${PREFIX}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}"
          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE install_result
  OUTPUT_VARIABLE install_output
  ERROR_VARIABLE install_output)
if(NOT install_result EQUAL 0)
  file(REMOVE_RECURSE "${destdir}")
  message(FATAL_ERROR "cmake --install failed:\n${install_output}")
endif()

# Exactly these files, nothing else.
set(expected
  "bin/tavrine"
  "share/applications/${APP_ID}.desktop"
  "share/icons/hicolor/scalable/apps/${APP_ID}.svg"
  "share/metainfo/${APP_ID}.metainfo.xml")
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected "share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${destdir}/*")
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  fail("installed files differ from the expected ones:\n  installed: ${installed}\n  expected: ${expected}")
endif()

if(EXISTS "${root}/bin/tavrine")
  execute_process(COMMAND test -x "${root}/bin/tavrine" RESULT_VARIABLE not_executable)
  if(NOT not_executable EQUAL 0)
    fail("bin/tavrine is not executable")
  endif()
endif()

# Each rendering is a PNG of its own size: the signature, then the IHDR chunk with width and
# height as 32-bit big-endian numbers.
foreach(size IN LISTS ICON_SIZES)
  set(png "${root}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
  if(NOT EXISTS "${png}")
    continue()
  endif()
  file(READ "${png}" signature LIMIT 8 HEX)
  file(READ "${png}" dimensions OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected_dimension "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected_dimension}" 2 -1 expected_dimension)
  string(LENGTH "${expected_dimension}" length)
  while(length LESS 8)
    string(PREPEND expected_dimension "0")
    math(EXPR length "${length} + 1")
  endwhile()
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    fail("${png} is no PNG")
  elseif(NOT dimensions STREQUAL "${expected_dimension}${expected_dimension}")
    fail("${png} is not ${size} by ${size} pixels (IHDR ${dimensions})")
  endif()
endforeach()

set(svg "${root}/share/icons/hicolor/scalable/apps/${APP_ID}.svg")
if(EXISTS "${svg}")
  file(READ "${svg}" svg_text)
  if(NOT svg_text MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
    fail("${svg} is no SVG drawing")
  endif()
endif()

# The desktop entry starts the installed program and names the installed icon.
set(desktop "${root}/share/applications/${APP_ID}.desktop")
if(EXISTS "${desktop}")
  file(STRINGS "${desktop}" exec_lines REGEX "^Exec=")
  file(STRINGS "${desktop}" icon_lines REGEX "^Icon=")
  if(NOT exec_lines STREQUAL "Exec=tavrine")
    fail("the desktop entry does not start the installed program: ${exec_lines}")
  endif()
  if(NOT icon_lines STREQUAL "Icon=${APP_ID}")
    fail("the desktop entry does not name the installed icon: ${icon_lines}")
  endif()
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(NOT DESKTOP_FILE_VALIDATE)
    fail("desktop-file-validate is missing (Debian package desktop-file-utils)")
  else()
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
      fail("desktop-file-validate does not pass the desktop entry:\n${output}")
    endif()
  endif()
endif()

# The metadata names the same id, launches the desktop entry and lists this version.
set(metainfo "${root}/share/metainfo/${APP_ID}.metainfo.xml")
if(EXISTS "${metainfo}")
  file(READ "${metainfo}" metainfo_text)
  if(NOT metainfo_text MATCHES "<id>${APP_ID}</id>")
    fail("the metadata does not carry the id ${APP_ID}")
  endif()
  if(NOT metainfo_text MATCHES "<launchable type=\"desktop-id\">${APP_ID}\\.desktop</launchable>")
    fail("the metadata does not launch ${APP_ID}.desktop")
  endif()
  if(NOT metainfo_text MATCHES "<release version=\"${VERSION}\"")
    fail("the metadata lists no release ${VERSION}, the project's version")
  endif()
  find_program(APPSTREAMCLI appstreamcli)
  if(NOT APPSTREAMCLI)
    fail("appstreamcli is missing (Debian package appstream)")
  else()
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      fail("appstreamcli validate does not pass the metadata:\n${output}")
    endif()
  endif()
endif()

file(REMOVE_RECURSE "${destdir}")
if(errors)
  list(JOIN errors "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "The installed tree under ${PREFIX} is complete and valid.")
