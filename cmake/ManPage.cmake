# Fills a manual page's @PARAMETER_TABLE@ with the render tool's own --list, so the page lists
# every parameter exactly as the program knows them. Run as a script:
#   cmake -DRENDER=tool -DIN=page.in -DOUT=page -DVERSION=x.y.z -P ManPage.cmake
execute_process(COMMAND "${RENDER}" --list OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed OR table STREQUAL "")
    message(FATAL_ERROR "${RENDER} --list gave no parameter table")
endif()
# roff: backslashes and minus signs escaped, no line read as a request.
string(REPLACE "\\" "\\e" table "${table}")
string(REPLACE "-" "\\-" table "${table}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" table "${table}")
string(STRIP "${table}" PARAMETER_TABLE)
configure_file("${IN}" "${OUT}" @ONLY)
