# Fails when a file under src/ includes a project header from a folder its layer may not see.
# Run with -DSRC=<the src folder>.

cmake_minimum_required(VERSION 3.25)

# Each folder with the top folders of src/ its files may include.
set(platform platform)
set(competition platform competition)
set(backend platform competition backend)
set(play platform competition backend play economy ads)
set(economy ${play})
set(ads ${play})
set(ui ${play} ui)
set(folders platform competition backend play economy ads ui)

set(faults "")
foreach(folder ${folders})
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" top "${header}")
      # A header beside the file (no folder) stays in its layer.
      if(NOT header MATCHES "/")
        continue()
      endif()
      list(FIND ${folder} ${top} allowed)
      if(allowed EQUAL -1)
        file(RELATIVE_PATH where ${SRC} ${file})
        string(APPEND faults "\n  ${where} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder of src/ must have its layer here, or a new one would go unchecked.
file(GLOB entries LIST_DIRECTORIES true ${SRC}/*)
foreach(entry ${entries})
  get_filename_component(name ${entry} NAME)
  if(IS_DIRECTORY ${entry} AND NOT name IN_LIST folders)
    string(APPEND faults "\n  src/${name} has no layer in check_layers.cmake")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that look up a layer:${faults}")
endif()
