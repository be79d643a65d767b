# Reads the newest entry of a Debian changelog: the release notes of the
# current version live there once, and the AppStream metainfo is made from them.
#
#   quorvin_read_release(CHANGELOG VERSION_VAR DATE_VAR NOTES_XML_VAR)
#
# sets VERSION_VAR to the entry's version, DATE_VAR to its date as YYYY-MM-DD
# and NOTES_XML_VAR to its items as XML list items, each joined onto one line.
function(quorvin_read_release changelog version_var date_var notes_xml_var)
  file(READ "${changelog}" text)
  if(NOT text MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)[^\n]*\n")
    message(FATAL_ERROR "${changelog}: the first line names no version")
  endif()
  set(version "${CMAKE_MATCH_1}")

  # The entry runs up to its trailer line, " -- NAME <ADDRESS>  DATE".
  string(FIND "${text}" "\n -- " trailer_at)
  if(trailer_at LESS 0)
    message(FATAL_ERROR "${changelog}: the newest entry has no trailer line")
  endif()
  string(SUBSTRING "${text}" 0 ${trailer_at} entry)
  string(SUBSTRING "${text}" ${trailer_at} -1 trailer)
  if(NOT trailer MATCHES "^\n -- [^\n]*>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: the newest entry's date is not in the changelog format")
  endif()
  set(day "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "${changelog}: unknown month ${CMAKE_MATCH_2}")
  endif()
  math(EXPR month "${month_index} + 1")
  if(month LESS 10)
    set(month "0${month}")
  endif()
  if(day LESS 10)
    set(day "0${day}")
  endif()

  # Items start with "  * "; their continuation lines are indented further.
  string(FIND "${entry}" "\n" first_line_end)
  math(EXPR items_start "${first_line_end} + 1")
  string(SUBSTRING "${entry}" ${items_start} -1 entry)
  string(REGEX REPLACE "\n[ ]+([^ *\n])" " \\1" entry "${entry}")
  # A semicolon would split the list of lines: it travels as a control
  # character and comes back in the XML.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" entry "${entry}")
  string(REPLACE "\n" ";" lines "${entry}")
  set(notes_xml "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  \\* (.+)$")
      set(item "${CMAKE_MATCH_1}")
      string(REPLACE "&" "&amp;" item "${item}")
      string(REPLACE "<" "&lt;" item "${item}")
      string(REPLACE ">" "&gt;" item "${item}")
      string(REPLACE "${semicolon}" ";" item "${item}")
      string(APPEND notes_xml "          <li>${item}</li>\n")
    endif()
  endforeach()
  if(notes_xml STREQUAL "")
    message(FATAL_ERROR "${changelog}: the newest entry has no items")
  endif()

  set(${version_var} "${version}" PARENT_SCOPE)
  set(${date_var} "${year}-${month}-${day}" PARENT_SCOPE)
  set(${notes_xml_var} "${notes_xml}" PARENT_SCOPE)
endfunction()
