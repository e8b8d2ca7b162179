# Gathers a fuzzer's seed corpus into one folder at build time.
#   cmake -D DESTINATION=<folder> -D "SEEDS=<file or folder>|..." -P CopySeeds.cmake
# Files are copied as they are; a folder contributes the files directly inside it.

file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")

string(REPLACE "|" ";" seeds "${SEEDS}")

foreach(seed IN LISTS seeds)
    if(IS_DIRECTORY "${seed}")
        file(GLOB files LIST_DIRECTORIES false "${seed}/*")
    elseif(EXISTS "${seed}")
        set(files "${seed}")
    else()
        message(FATAL_ERROR "Seed ${seed} does not exist")
    endif()

    foreach(file IN LISTS files)
        get_filename_component(name "${file}" NAME)

        if(NOT name MATCHES "^\\.")
            file(COPY "${file}" DESTINATION "${DESTINATION}")
        endif()
    endforeach()
endforeach()
