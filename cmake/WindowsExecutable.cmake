# What the Windows build of mv_installer needs beyond the shared build description:
# the picture libraries that Debian's JUCE takes from the system, a self-contained
# (static) executable, the executable's own resources, and, when cross-building, the
# host's build of the build-time tools. Included by the top-level CMakeLists.txt after
# every target exists, for Windows targets only.
#
#   DRAVEL_WINDOWS_DEPS_PREFIX   prefix holding static libpng and libjpeg
#                                (scripts/cross-deps.sh makes one)

include_guard(GLOBAL)

set(DRAVEL_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix holding static libpng and libjpeg for Windows")

#===================================================================================
# libpng, libjpeg and zlib, linked statically.

set(dravel_windows_deps_message "make them with: bash scripts/cross-deps.sh <build folder>, then pass "
                                "-DDRAVEL_WINDOWS_DEPS_PREFIX=<build folder>/deps/prefix")

if(NOT DRAVEL_WINDOWS_DEPS_PREFIX)
    message(FATAL_ERROR "DRAVEL_WINDOWS_DEPS_PREFIX is not set: JUCE needs libpng and libjpeg; "
                        ${dravel_windows_deps_message})
endif()

foreach(file include/png.h include/jpeglib.h include/jpegint.h lib/libpng.a lib/libjpeg.a)
    if(NOT EXISTS "${DRAVEL_WINDOWS_DEPS_PREFIX}/${file}")
        message(FATAL_ERROR "${DRAVEL_WINDOWS_DEPS_PREFIX} holds no ${file}; " ${dravel_windows_deps_message})
    endif()
endforeach()

# Static archives only: an import library would tie the executable to a DLL.
find_library(DRAVEL_WINDOWS_ZLIB NAMES libz.a REQUIRED)

target_include_directories(dravel_core PRIVATE "${DRAVEL_WINDOWS_DEPS_PREFIX}/include")
target_link_libraries(dravel_core PUBLIC
    "${DRAVEL_WINDOWS_DEPS_PREFIX}/lib/libpng.a"
    "${DRAVEL_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a"
    "${DRAVEL_WINDOWS_ZLIB}")

# No MinGW runtime DLLs beside the executable: the C and C++ runtimes and the thread
# library go into it, and it imports only what every Windows has. What ships carries
# no symbol table (it would add about 4 MB).
target_link_options(mv_installer PRIVATE -static $<$<NOT:$<CONFIG:Debug>>:-s>)

#===================================================================================
# The executable's resources. JUCE writes resources.rc with a version block of its
# own; two version blocks do not link, so JUCE's is replaced by ours through the hook
# that JUCE's file offers (JUCE_USER_DEFINED_RC_FILE).

get_target_property(dravel_rc_product mv_installer JUCE_PRODUCT_NAME)
get_target_property(dravel_rc_company mv_installer JUCE_COMPANY_NAME)
get_target_property(dravel_rc_version mv_installer JUCE_VERSION)

if(NOT dravel_rc_version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "mv_installer's VERSION must be a.b.c, got '${dravel_rc_version}'")
endif()

set(DRAVEL_RC_PRODUCT "${dravel_rc_product}")
set(DRAVEL_RC_COMPANY "${dravel_rc_company}")
set(DRAVEL_RC_VERSION "${dravel_rc_version}")
string(REPLACE "." "," DRAVEL_RC_VERSION_COMMAS "${dravel_rc_version}.0")
set(DRAVEL_RC_COPYRIGHT "Copyright (C) 2025 ${dravel_rc_company}. Licensed under the GNU GPL, version 3 or later.")

set(dravel_rc_dir "${CMAKE_CURRENT_BINARY_DIR}/windows_resources")
set(DRAVEL_RC_MANIFEST "${CMAKE_CURRENT_SOURCE_DIR}/app/windows/mv_installer.manifest")
set(DRAVEL_RC_ICON "${dravel_rc_dir}/app_icon.ico")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/app/windows/mv_installer.rc.in" "${dravel_rc_dir}/mv_installer.rc" @ONLY)

# The icon: 16, 32 and 48 pixel 32-bit images and a 256 pixel PNG image, drawn from
# our SVG picture. librsvg renders each size from the outlines (sharper small sizes
# than scaling one picture down); ImageMagick packs them, storing the 256 pixel image
# as PNG.
find_program(DRAVEL_RSVG_CONVERT rsvg-convert)
find_program(DRAVEL_ICON_PACKER NAMES convert-im6.q16 convert)

if(NOT DRAVEL_RSVG_CONVERT OR NOT DRAVEL_ICON_PACKER)
    message(FATAL_ERROR "The application icon needs rsvg-convert and ImageMagick's convert: "
                        "install Debian's packages librsvg2-bin and imagemagick")
endif()

set(dravel_icon_svg "${CMAKE_CURRENT_SOURCE_DIR}/app/windows/app_icon.svg")
set(dravel_icon_pngs "")
set(dravel_icon_commands "")

foreach(size 16 32 48 256)
    set(png "${dravel_rc_dir}/app_icon_${size}.png")
    list(APPEND dravel_icon_pngs "${png}")
    list(APPEND dravel_icon_commands
         COMMAND "${DRAVEL_RSVG_CONVERT}" --width ${size} --height ${size} --format png
                 --output "${png}" "${dravel_icon_svg}")
endforeach()

add_custom_command(OUTPUT "${DRAVEL_RC_ICON}"
    ${dravel_icon_commands}
    COMMAND "${DRAVEL_ICON_PACKER}" ${dravel_icon_pngs} "${DRAVEL_RC_ICON}"
    DEPENDS "${dravel_icon_svg}"
    COMMENT "Making the application icon"
    VERBATIM)

get_target_property(dravel_juce_generated mv_installer JUCE_GENERATED_SOURCES_DIRECTORY)
set(dravel_juce_rc "${dravel_juce_generated}/resources.rc")

# windres hands its definitions to the preprocessor through a shell, which takes off
# one level of quotes; the #include in JUCE's file needs the quotes that are left.
set_source_files_properties("${dravel_juce_rc}" PROPERTIES
    COMPILE_DEFINITIONS "JUCE_USER_DEFINED_RC_FILE=\\\"${dravel_rc_dir}/mv_installer.rc\\\""
    OBJECT_DEPENDS "${dravel_rc_dir}/mv_installer.rc;${DRAVEL_RC_MANIFEST};${DRAVEL_RC_ICON}")

#===================================================================================
# Build-time tools. A cross build makes the Windows executables of the resources'
# tools but cannot run them: it builds the host's own copies alongside and runs those.

if(CMAKE_CROSSCOMPILING AND TARGET dravel_payload_packer)
    include(ExternalProject)

    set(dravel_host_tools_dir "${CMAKE_CURRENT_BINARY_DIR}/host-tools")

    ExternalProject_Add(dravel_host_tools
        SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/cmake/host-tools"
        BINARY_DIR "${dravel_host_tools_dir}"
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release "-DDRAVEL_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}"
        INSTALL_COMMAND ""
        BUILD_ALWAYS TRUE)

    set_target_properties(dravel_payload_packer PROPERTIES
        CROSSCOMPILING_EMULATOR "bash;${CMAKE_CURRENT_SOURCE_DIR}/cmake/run-host-tool.sh;${dravel_host_tools_dir}")
    add_dependencies(dravel_payload_packer dravel_host_tools)
endif()
