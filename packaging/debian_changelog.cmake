# The packages' change log in Debian's format, made from CHANGELOG.md (the one list of
# changes). Each "## VERSION — YYYY-MM-DD" section becomes one entry; its lines keep their
# text, indented by two, a "- " item becoming "* ":
#
#   ## 0.1.0 — 2026-12-21          plenta (0.1.0-1) unstable; urgency=medium
#   The first release.        ->
#   - `plenta`, the interactive      The first release.
#     converter: ...                 * plenta, the interactive
#                                      converter: ...
#
#                                   -- MAINTAINER  Mon, 21 Dec 2026 00:00:00 +0000
#
# The newest entry's version takes the Debian revision REVISION, every older one -1 (the
# first package of its release). Backquotes are dropped; lines before the first section
# (the file's own preface) are left out. CHANGELOG.md is wrapped so that every line stays within 80 columns here.
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=plenta -DREVISION=1
#         -DMAINTAINER="Name <address>" -P debian_changelog.cmake

if(NOT REVISION MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "debian_changelog.cmake: REVISION must be the Debian revision (1, 2, ...)")
endif()

# "2026-12-21" -> "Mon, 21 Dec 2026 00:00:00 +0000" (the weekday by Zeller's rule).
function(rfc2822_date iso result)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "CHANGELOG.md: no date YYYY-MM-DD in a section heading: ${iso}")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  # 0 = Saturday.
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${result} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The file's lines as a list: its own semicolons kept apart from the list's.
file(READ "${INPUT}" content)
string(REPLACE ";" "<semicolon>" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(out "")
set(in_entry FALSE)
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) [^ ]+ ([0-9-]+)$")
    set(version ${CMAKE_MATCH_1}-1)
    if(NOT in_entry)
      set(version ${CMAKE_MATCH_1}-${REVISION})
    endif()
    rfc2822_date(${CMAKE_MATCH_2} date)
    if(in_entry)
      string(APPEND out "\n${trailer}\n\n")
    endif()
    string(APPEND out "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer " -- ${MAINTAINER}  ${date}")
    set(in_entry TRUE)
    set(blank FALSE)
    set(started FALSE)
  elseif(in_entry)
    string(REPLACE "`" "" line "${line}")
    if(line STREQUAL "")
      set(blank TRUE)
    else()
      if(blank AND started)
        string(APPEND out "\n")
      endif()
      set(blank FALSE)
      set(started TRUE)
      string(REGEX REPLACE "^- " "* " line "${line}")
      string(REPLACE "<semicolon>" ";" line "${line}")
      string(APPEND out "  ${line}\n")
    endif()
  endif()
endforeach()
if(NOT in_entry)
  message(FATAL_ERROR "${INPUT}: no section \"## VERSION — YYYY-MM-DD\"")
endif()
string(APPEND out "\n${trailer}\n")
file(WRITE "${OUTPUT}" "${out}")
