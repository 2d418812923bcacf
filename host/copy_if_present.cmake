# Copies SRC to DST when SRC exists, and removes a stale DST when it does not.
if(EXISTS "${SRC}")
  file(COPY_FILE "${SRC}" "${DST}" ONLY_IF_DIFFERENT)
elseif(EXISTS "${DST}")
  file(REMOVE "${DST}")
endif()
