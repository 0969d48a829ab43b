# Defects of JUCE 7.0.5's plug-in wrappers that reach our users, fixed without touching the
# installed JUCE: the wrapper sources are copied into the build folder, each patch in
# cmake/juce-patches (one per defect) is applied to the copy, and the plug-in formats compile
# the copy. The VST3 wrapper also includes juce_VST3Common.h from juce_audio_processors; a
# patched copy of that one header sits in front of the installed one for the wrappers only.
#
# Newer JUCE releases carry their own fixes, so the patches apply to 7.0.5 alone.
# -DVX_PATCH_JUCE=OFF builds the unpatched wrappers (to see a test fail without a patch).

option(VX_PATCH_JUCE "Build the plug-in formats from patched JUCE 7.0.5 wrapper sources" ON)

function(vx_patch_juce_wrappers shared_code_target)
    if(NOT VX_PATCH_JUCE OR NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        return()
    endif()

    find_program(VX_PATCH_PROGRAM patch REQUIRED)
    set(installed "${JUCE_MODULES_DIR}")
    set(patched "${CMAKE_BINARY_DIR}/juce-patched")
    file(GLOB patches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/juce-patches/*.patch")
    list(SORT patches)
    # An edited patch configures again, so that the copy is patched anew.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # Copy and patch once per set of patches, so a re-configure does not rebuild the wrappers.
    set(fingerprint "${installed}")
    foreach(p IN LISTS patches)
        file(SHA256 "${p}" hash)
        string(APPEND fingerprint ";${p}=${hash}")
    endforeach()
    set(stamp "${patched}/.applied")
    set(previous "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL fingerprint)
        file(REMOVE_RECURSE "${patched}")
        file(COPY "${installed}/juce_audio_plugin_client" DESTINATION "${patched}")
        file(COPY "${installed}/juce_audio_processors/format_types/juce_VST3Common.h"
             DESTINATION "${patched}/juce_audio_processors/format_types")
        foreach(p IN LISTS patches)
            execute_process(
                COMMAND "${VX_PATCH_PROGRAM}" -p1 --forward --batch --quiet -d "${patched}" -i "${p}"
                RESULT_VARIABLE failed
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(failed)
                message(FATAL_ERROR "JUCE wrapper patch ${p} does not apply:\n${output}")
            endif()
        endforeach()
        file(WRITE "${stamp}" "${fingerprint}")
    endif()

    list(LENGTH patches count)
    message(STATUS "JUCE ${JUCE_VERSION} plug-in wrappers: ${count} patches applied in ${patched}")

    # The wrapper targets list the installed sources; point them at the patched copy.
    foreach(wrapper juce_audio_plugin_client_Standalone juce_audio_plugin_client_VST3
                    juce_audio_plugin_client_LV2 juce_audio_plugin_client_AU
                    juce_audio_plugin_client_utils)
        if(TARGET ${wrapper})
            get_target_property(sources ${wrapper} INTERFACE_SOURCES)
            string(REPLACE "${installed}/juce_audio_plugin_client/" "${patched}/juce_audio_plugin_client/"
                   sources "${sources}")
            set_target_properties(${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
        endif()
    endforeach()

    foreach(kind Standalone VST3 LV2 AU)
        if(TARGET ${shared_code_target}_${kind})
            target_include_directories(${shared_code_target}_${kind} BEFORE PRIVATE "${patched}")
        endif()
    endforeach()
endfunction()
