# The plug-in: one shared-code static library (VXVuruvidad) that every format, test and
# tool links, so the JUCE modules compile once per build folder.

if(APPLE)
    set(VX_FORMATS AU VST3 LV2 Standalone)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(VX_FORMATS VST3 Standalone)
else()
    set(VX_FORMATS VST3 LV2 Standalone)
endif()

set(VX_LV2_URI "https://corvane.audio/plugins/vuruvidad")

juce_add_plugin(VXVuruvidad
    PRODUCT_NAME "VX Vuruvidad"
    COMPANY_NAME "Corvane Audio"
    COMPANY_WEBSITE "https://corvane.audio"
    BUNDLE_ID "audio.corvane.vuruvidad"
    PLUGIN_MANUFACTURER_CODE Crvn
    PLUGIN_CODE Vxvr
    FORMATS ${VX_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    AU_MAIN_TYPE kAudioUnitType_Effect
    # JUCE appends "Factory": the exported AudioUnit factory is VX_HarmonicsAUFactory.
    AU_EXPORT_PREFIX VX_HarmonicsAU
    AU_SANDBOX_SAFE TRUE
    VST3_CATEGORIES Fx Distortion
    LV2URI "${VX_LV2_URI}")

vx_patch_juce_wrappers(VXVuruvidad)

include(${CMAKE_SOURCE_DIR}/cmake/Clap.cmake)
vx_add_clap(VXVuruvidad)

# The Standalone app is our own JUCEApplication around JUCE's plug-in window: it answers --help
# and --version without a window and says so when there is no display.
target_sources(VXVuruvidad_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneApp.cpp)
target_compile_definitions(VXVuruvidad_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

juce_add_binary_data(VXVuruvidadAssets
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${CMAKE_SOURCE_DIR}/resources/logo.png)
# Hidden like the rest of the plug-in: exported, the logo's symbols would bind to another
# module's BinaryData in a host that already has one in its global scope.
set_target_properties(VXVuruvidadAssets PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Product sources, listed once: the plug-in builds them, and so does the plug-in host check,
# which needs them with JUCE's own hosting compiled in.
set(VX_PRODUCT_SOURCES
    ${CMAKE_SOURCE_DIR}/plugin/AudioEngine.cpp
    ${CMAKE_SOURCE_DIR}/plugin/Processor.cpp
    ${CMAKE_SOURCE_DIR}/plugin/Entry.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/Parameters.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/SessionState.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/Presets.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/PresetManager.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/Comparison.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/UndoHistory.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/HostPrograms.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/MessageThreadWork.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/TypeLink.cpp
    ${CMAKE_SOURCE_DIR}/plugin/state/Vst3PresetFile.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/Band.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/EditorTaps.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/Oversampler.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/GeneratorKernel.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/HalfBandKernel.cpp
    ${CMAKE_SOURCE_DIR}/plugin/dsp/CrossoverKernel.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/HarmonicsGraph.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/HarmonicsEditor.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/PresetBar.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/HistoryBar.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/ModulationPanel.cpp
    ${CMAKE_SOURCE_DIR}/plugin/editor/EditorAssembly.cpp
    ${CMAKE_SOURCE_DIR}/framework/Look.cpp
    ${CMAKE_SOURCE_DIR}/framework/Menus.cpp
    ${CMAKE_SOURCE_DIR}/framework/Editor.cpp
    ${CMAKE_SOURCE_DIR}/framework/NeonBackdrop.cpp
    ${CMAKE_SOURCE_DIR}/framework/RepaintFallback.cpp
    ${CMAKE_SOURCE_DIR}/framework/ScaledEditor.cpp
    ${CMAKE_SOURCE_DIR}/framework/ValueChip.cpp
    ${CMAKE_SOURCE_DIR}/framework/ChoiceChip.cpp)

target_sources(VXVuruvidad PRIVATE ${VX_PRODUCT_SOURCES})
target_include_directories(VXVuruvidad PUBLIC ${CMAKE_SOURCE_DIR})

set(VX_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Debian's JUCE ignores LV2URI and would publish a relative URI; define it ourselves.
target_compile_definitions(VXVuruvidad PUBLIC
    ${VX_JUCE_DEFINITIONS}
    JucePlugin_LV2URI="${VX_LV2_URI}")

# JACK (and PipeWire's JACK) is how Linux musicians connect a standalone app; ALSA stays beside
# it. JUCE needs the JACK headers to build and opens libjack.so.0 at run time, so the app still
# starts, with ALSA only, where no JACK library is installed.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(NOT EXISTS /usr/include/jack/jack.h)
        message(FATAL_ERROR "JACK's headers are missing: scripts/setup.sh installs libjack-jackd2-dev")
    endif()
    target_compile_definitions(VXVuruvidad PUBLIC JUCE_JACK=1)
endif()

set(VX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp)

# Google Highway: the generators' vector code, dispatched at run time to the CPU's best
# instruction set (so no -march flags are needed).
find_package(PkgConfig REQUIRED)
pkg_check_modules(HWY REQUIRED IMPORTED_TARGET libhwy)

target_link_libraries(VXVuruvidad
    PUBLIC
        PkgConfig::HWY
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        VXVuruvidadAssets
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests and tools reuse the compiled shared code: they take the JUCE modules' headers and
# settings without compiling the module sources a second time.
function(vx_use_shared_code target)
    target_link_libraries(${target} PRIVATE VXVuruvidad)
    foreach(module ${VX_JUCE_MODULES})
        target_include_directories(${target} PRIVATE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:VXVuruvidad,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:VXVuruvidad,COMPILE_DEFINITIONS>)
endfunction()

# The crossover's recursions near 200 Hz amplify rounding differences: keep its multiplies
# and adds unfused so the vectorised split equals the scalar one sample for sample.
# (Source properties hold per folder: a folder that builds the product sources again calls this.)
function(vx_unfused_crossover)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/plugin/dsp/CrossoverKernel.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endfunction()
vx_unfused_crossover()

# A plug-in is a closed box: its modules export only the entry points of their format. Hidden
# visibility cannot hide std:: template instances (libstdc++ declares them visible) nor keep
# STB_GNU_UNIQUE symbols, which make dlclose a no-op, out of the table; a version script can.
# (macOS builds keep JUCE's own export settings; the AU exports VX_HarmonicsAUFactory.)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(kind VST3 LV2)
        string(TOLOWER ${kind} map)
        set(script "${CMAKE_SOURCE_DIR}/cmake/exports/${map}.map")
        target_link_options(VXVuruvidad_${kind} PRIVATE "LINKER:--version-script=${script}")
        set_property(TARGET VXVuruvidad_${kind} APPEND PROPERTY LINK_DEPENDS "${script}")
    endforeach()
endif()
