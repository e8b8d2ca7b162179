# Builds stand-in plug-in binaries: real Windows DLLs made with Debian's mingw-w64
# cross compilers (package "mingw-w64"), carrying a version resource like the shipped
# plug-in does.
#
#   dravel_add_plugin_dll(<target> OUTPUT <path> VERSION <a.b.c.d>
#                         [NO_VERSION_RESOURCE] [PAD_TO_BYTES <n>])
#
# Adds the custom target <target>, which writes a 64-bit DLL to OUTPUT at build time.
# NO_VERSION_RESOURCE leaves out every resource. PAD_TO_BYTES appends an overlay after
# the image until the file is n bytes long, to stand in for a full-size plug-in.

include_guard(GLOBAL)

get_filename_component(DRAVEL_PLUGIN_DLL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../resources/plugin" ABSOLUTE)

# Same as dravel_add_plugin_dll, for the mingw-w64 toolchain with the given prefix
# ("x86_64-w64-mingw32" for 64-bit, "i686-w64-mingw32" for 32-bit images).
function(dravel_add_windows_dll toolchain target)
    cmake_parse_arguments(PARSE_ARGV 2 arg "NO_VERSION_RESOURCE" "OUTPUT;VERSION;PAD_TO_BYTES" "")

    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "dravel_add_plugin_dll(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()

    if(NOT arg_OUTPUT)
        message(FATAL_ERROR "dravel_add_plugin_dll(${target}): OUTPUT is required")
    endif()

    if(NOT arg_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "dravel_add_plugin_dll(${target}): VERSION must be a.b.c.d, got '${arg_VERSION}'")
    endif()

    set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})

    foreach(part IN LISTS parts)
        if(part GREATER 65535)
            message(FATAL_ERROR "dravel_add_plugin_dll(${target}): version part ${part} does not fit 16 bits")
        endif()
    endforeach()

    if(DEFINED arg_PAD_TO_BYTES AND NOT arg_PAD_TO_BYTES MATCHES "^[0-9]+$")
        message(FATAL_ERROR "dravel_add_plugin_dll(${target}): PAD_TO_BYTES must be a byte count")
    endif()

    string(MAKE_C_IDENTIFIER "${toolchain}" toolchain_id)
    find_program(DRAVEL_${toolchain_id}_GCC ${toolchain}-gcc)
    find_program(DRAVEL_${toolchain_id}_WINDRES ${toolchain}-windres)
    set(gcc "${DRAVEL_${toolchain_id}_GCC}")
    set(windres "${DRAVEL_${toolchain_id}_WINDRES}")

    if(NOT gcc OR NOT windres)
        message(FATAL_ERROR "${toolchain}-gcc and ${toolchain}-windres are needed to build "
                            "the stand-in plug-in DLLs: install the Debian package mingw-w64")
    endif()

    get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(output_dir "${output}" DIRECTORY)
    set(work "${CMAKE_CURRENT_BINARY_DIR}/plugin_dll/${target}")
    file(MAKE_DIRECTORY "${work}")

    set(objects "")

    if(NOT arg_NO_VERSION_RESOURCE)
        set(DRAVEL_DLL_VERSION "${arg_VERSION}")
        string(REPLACE "." "," DRAVEL_DLL_VERSION_COMMAS "${arg_VERSION}")
        configure_file("${DRAVEL_PLUGIN_DLL_SOURCE_DIR}/version.rc.in" "${work}/version.rc" @ONLY)

        add_custom_command(OUTPUT "${work}/version.o"
                           COMMAND "${windres}" -i "${work}/version.rc" -o "${work}/version.o"
                           DEPENDS "${work}/version.rc" "${DRAVEL_PLUGIN_DLL_SOURCE_DIR}/version.rc.in"
                           COMMENT "Compiling version resource ${arg_VERSION} for ${target}"
                           VERBATIM)
        list(APPEND objects "${work}/version.o")
    endif()

    if(DEFINED arg_PAD_TO_BYTES)
        set(image "${work}/image.dll")
    else()
        set(image "${output}")
    endif()

    # No timestamp and a fixed image base, so the same version gives the same bytes
    # wherever it is built.
    add_custom_command(OUTPUT "${image}"
                       COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
                       COMMAND "${gcc}" -shared -O2 -s -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base
                               -o "${image}" "${DRAVEL_PLUGIN_DLL_SOURCE_DIR}/plugin.c" ${objects}
                       DEPENDS "${DRAVEL_PLUGIN_DLL_SOURCE_DIR}/plugin.c" ${objects}
                       COMMENT "Linking stand-in plug-in DLL ${target}"
                       VERBATIM)

    if(DEFINED arg_PAD_TO_BYTES)
        if(NOT TARGET dravel_dll_overlay)
            add_executable(dravel_dll_overlay "${DRAVEL_PLUGIN_DLL_SOURCE_DIR}/dll_overlay.cpp")
            set_target_properties(dravel_dll_overlay PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)
        endif()

        add_custom_command(OUTPUT "${output}"
                           COMMAND dravel_dll_overlay "${image}" "${output}" "${arg_PAD_TO_BYTES}"
                           DEPENDS "${image}" dravel_dll_overlay
                           COMMENT "Padding ${target} to ${arg_PAD_TO_BYTES} bytes"
                           VERBATIM)
    endif()

    add_custom_target(${target} DEPENDS "${output}")
endfunction()

function(dravel_add_plugin_dll target)
    dravel_add_windows_dll(x86_64-w64-mingw32 ${target} ${ARGN})
endfunction()
