# The program's version texts, made from the project version and
# ORVILEX_RELEASE_DATE (YYYY-MM-DD) in the top CMakeLists.txt, the one place
# to change them. Writes generated/version.h for the code and sets
#   ORVILEX_ABOUT_VERSION   "0.3" for 0.3.0: the patch level only when it is not 0
#   ORVILEX_RELEASE_DAY     "September 08, 2014", as the About window shows it
#   ORVILEX_RELEASE_RFC2822 "Mon, 08 Sep 2014 00:00:00 +0000", for the changelog

if(NOT ORVILEX_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "ORVILEX_RELEASE_DATE must be YYYY-MM-DD, not \"${ORVILEX_RELEASE_DATE}\"")
endif()
set(_year ${CMAKE_MATCH_1})
set(_month_text ${CMAKE_MATCH_2})
set(_day_text ${CMAKE_MATCH_3})
math(EXPR _month "1${_month_text} - 100")
math(EXPR _day "1${_day_text} - 100")
set(_month_days 31 28 31 30 31 30 31 31 30 31 30 31)
if(_month GREATER_EQUAL 1 AND _month LESS_EQUAL 12)
  math(EXPR _month_index "${_month} - 1")
  list(GET _month_days ${_month_index} _last_day)
  math(EXPR _by4 "${_year} % 4")
  math(EXPR _by100 "${_year} % 100")
  math(EXPR _by400 "${_year} % 400")
  if(_month EQUAL 2 AND _by4 EQUAL 0 AND (NOT _by100 EQUAL 0 OR _by400 EQUAL 0))
    set(_last_day 29)
  endif()
endif()
if(_month LESS 1 OR _month GREATER 12 OR _day LESS 1 OR _day GREATER _last_day)
  message(FATAL_ERROR "ORVILEX_RELEASE_DATE \"${ORVILEX_RELEASE_DATE}\" is not a date")
endif()

if(PROJECT_VERSION_PATCH EQUAL 0)
  set(ORVILEX_ABOUT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
else()
  set(ORVILEX_ABOUT_VERSION "${PROJECT_VERSION}")
endif()

set(_months January February March April May June July August September October November December)
list(GET _months ${_month_index} _month_name)
set(ORVILEX_RELEASE_DAY "${_month_name} ${_day_text}, ${_year}")

# Day of the week (Sakamoto), 0 = Sunday.
set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET _offsets ${_month_index} _offset)
set(_y ${_year})
if(_month LESS 3)
  math(EXPR _y "${_y} - 1")
endif()
math(EXPR _weekday "(${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_offset} + ${_day}) % 7")
set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET _weekdays ${_weekday} _weekday_name)
string(SUBSTRING "${_month_name}" 0 3 _month_abbreviation)
set(ORVILEX_RELEASE_RFC2822 "${_weekday_name}, ${_day_text} ${_month_abbreviation} ${_year} 00:00:00 +0000")

configure_file(${PROJECT_SOURCE_DIR}/src/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
