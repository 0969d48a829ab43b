# CLAP, through the vendored clap-juce-extensions (MIT; third_party/clap-juce-extensions, kept
# as it came). Its wrapper's defects that reach our users are fixed the way JUCE's are: the
# wrapper source and the extensions header are copied into the build folder, each patch in
# cmake/clap-patches (one per defect) is applied to the copy, and the CLAP compiles the copy.
# -DVX_PATCH_CLAP=OFF builds the wrapper as it came (to see a test fail without a patch).
option(VX_PATCH_CLAP "Build the CLAP from the patched clap-juce-extensions wrapper" ON)

set(VX_CLAP_ID "audio.corvane.vuruvidad")

function(vx_add_clap shared_code_target)
    set(vendored "${CMAKE_SOURCE_DIR}/third_party/clap-juce-extensions")
    add_subdirectory("${vendored}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)

    if(VX_PATCH_CLAP)
        find_program(VX_PATCH_PROGRAM patch REQUIRED)
        set(patched "${CMAKE_BINARY_DIR}/clap-patched")
        file(GLOB patches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/clap-patches/*.patch")
        list(SORT patches)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})
        # Patched in a scratch folder, then copied only where the result differs, so that a
        # re-configure does not rebuild the wrapper.
        set(work "${CMAKE_BINARY_DIR}/clap-patching")
        set(files src/wrapper/clap-juce-wrapper.cpp include/clap-juce-extensions/clap-juce-extensions.h)
        file(REMOVE_RECURSE "${work}")
        foreach(f IN LISTS files)
            get_filename_component(folder "${f}" DIRECTORY)
            file(COPY "${vendored}/${f}" DESTINATION "${work}/${folder}")
        endforeach()
        foreach(p IN LISTS patches)
            execute_process(
                COMMAND "${VX_PATCH_PROGRAM}" -p1 --forward --batch --quiet -d "${work}" -i "${p}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
            if(failed)
                message(FATAL_ERROR "CLAP wrapper patch ${p} does not apply:\n${output}")
            endif()
        endforeach()
        foreach(f IN LISTS files)
            configure_file("${work}/${f}" "${patched}/${f}" COPYONLY)
        endforeach()
        file(REMOVE_RECURSE "${work}")
        list(LENGTH patches count)
        message(STATUS "clap-juce-extensions wrapper: ${count} patches applied in ${patched}")
        # The patched header in front of the vendored one, the patched wrapper in its place.
        if(NOT APPLE)
            set_property(TARGET clap_juce_sources PROPERTY INTERFACE_SOURCES "${patched}/src/wrapper/clap-juce-wrapper.cpp")
        endif()
        target_include_directories(clap_juce_sources BEFORE INTERFACE "${patched}/include")
        target_include_directories(clap_juce_extensions BEFORE PUBLIC "${patched}/include")
    else()
        # The processor's own hooks need the patched header; without it they are left out.
        target_compile_definitions(clap_juce_extensions PUBLIC VX_CLAP_UNPATCHED=1)
    endif()

    # Choices are stepped integers 0..N, as CLAP hosts expect of a stepped parameter; continuous
    # controls stay 0..1 along the parameter's own curve, as in VST3 (a host's automation moves a
    # split in octaves, not in hertz), and every value's text is the plug-in's own ("212 Hz",
    # "+2.0 dB"). Events land at their sample: the wrapper splits a block where one falls.
    clap_juce_extensions_plugin(TARGET ${shared_code_target}
        CLAP_ID "${VX_CLAP_ID}"
        CLAP_FEATURES audio-effect distortion stereo
        CLAP_MANUAL_URL "https://corvane.audio/vuruvidad/manual"
        CLAP_SUPPORT_URL "https://corvane.audio/support"
        CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE
        CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1
        CLAP_SUPPORTS_CUSTOM_FACTORY 1)
    # The factory bank in hosts' preset browsers (CLAP's preset-discovery factory).
    target_sources(${shared_code_target}_CLAP PRIVATE ${CMAKE_SOURCE_DIR}/plugin/ClapPresetDiscovery.cpp)
    target_compile_definitions(${shared_code_target}_CLAP PRIVATE VX_CLAP_ID="${VX_CLAP_ID}")
endfunction()
