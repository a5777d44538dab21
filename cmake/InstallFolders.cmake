# Run at install time, before any file is put in place (see Install.cmake):
# writes GLOWORBS_FOLDERS_LIST, the folders this install is about to make for
# its files (each folder named in GLOWORBS_FOLDERS that is not there yet, and
# every missing one above it), deepest first, for a removal with rmdir beside
# the one by install_manifest.txt. The folders an earlier install made, and
# still there, stay on the list.
set(made)
if(EXISTS "${GLOWORBS_FOLDERS_LIST}")
  file(STRINGS "${GLOWORBS_FOLDERS_LIST}" earlier)
  foreach(folder IN LISTS earlier)
    if(IS_DIRECTORY "${folder}")
      list(APPEND made "${folder}")
    endif()
  endforeach()
endif()
foreach(folder IN LISTS GLOWORBS_FOLDERS)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  while(NOT EXISTS "${folder}")
    list(APPEND made "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
# Deepest first: a folder's name is longer than its parent's.
list(SORT made COMPARE STRING ORDER DESCENDING)
list(JOIN made "\n" text)
if(made)
  string(APPEND text "\n")
endif()
file(WRITE "${GLOWORBS_FOLDERS_LIST}" "${text}")
