# One case of the version texts: cmake/version.cmake run for VERSION
# (MAJOR.MINOR.PATCH) and DATE (YYYY-MM-DD); prints what it made.
#   cmake -DVERSION=0.3.0 -DDATE=2014-09-08 -DSOURCE=<repository> -DWORK=<dir> -P version_case.cmake
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
set(PROJECT_VERSION "${VERSION}")
set(ORVILEX_RELEASE_DATE "${DATE}")
set(PROJECT_SOURCE_DIR "${SOURCE}")
set(PROJECT_BINARY_DIR "${WORK}")
include(${SOURCE}/cmake/version.cmake)
file(STRINGS ${WORK}/generated/version.h defines REGEX "^#define")
string(REPLACE ";" "|" defines "${defines}")
message("about=[${ORVILEX_ABOUT_VERSION}] day=[${ORVILEX_RELEASE_DAY}] rfc=[${ORVILEX_RELEASE_RFC2822}]")
message("header=[${defines}]")
