# The Windows build (cross-compiled with MinGW-w64 by scripts/windows.sh): the VST3, the CLAP and
# the Standalone app, each a single binary that imports only Windows' own DLLs.

# Debian's JUCE reads PNG, JPEG and zlib data through the system libraries; here they are the
# static builds in VX_WINDOWS_DEPS and MinGW's zlib.
find_library(VX_PNG_LIBRARY NAMES png16 png REQUIRED)
find_library(VX_JPEG_LIBRARY NAMES jpeg REQUIRED)
find_library(VX_ZLIB_LIBRARY NAMES libz.a z REQUIRED)
find_path(VX_PNG_INCLUDE png.h REQUIRED)
set(VX_IMAGE_LIBRARIES ${VX_PNG_LIBRARY} ${VX_JPEG_LIBRARY} ${VX_ZLIB_LIBRARY})
target_include_directories(VXVuruvidad PUBLIC ${VX_PNG_INCLUDE})
target_link_libraries(VXVuruvidad PUBLIC ${VX_IMAGE_LIBRARIES})

# libstdc++, libgcc and winpthread inside the binaries: nothing to install beside them.
foreach(kind VST3 CLAP Standalone)
    target_link_options(VXVuruvidad_${kind} PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
endforeach()

# The engine, state and preset tests that need no display, run under Wine by scripts/windows.sh
# (GoogleTest from Debian's libgtest-dev sources, built here for Windows).
if(VX_BUILD_TESTS)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

    add_library(vuruvidad_reference STATIC ${CMAKE_SOURCE_DIR}/tests/reference/ReferenceEngine.cpp)
    vx_use_shared_code(vuruvidad_reference)

    set(tests ${CMAKE_SOURCE_DIR}/tests)
    add_executable(vuruvidad_windows_tests
        ${tests}/TestMain.cpp ${tests}/AllocationGuard.cpp ${tests}/OversamplerTests.cpp
        ${tests}/OversamplingTests.cpp ${tests}/GeneratorTests.cpp ${tests}/EngineEquivalenceTests.cpp
        ${tests}/SignalChainTests.cpp ${tests}/StateTests.cpp ${tests}/StereoModeTests.cpp
        ${tests}/GoldenTests.cpp ${tests}/RealtimeTests.cpp ${tests}/ComparisonAndHistoryTests.cpp
        ${tests}/host/ClapHostTests.cpp)
    vx_use_shared_code(vuruvidad_windows_tests)
    # The built CLAP in our own CLAP host, as on Linux (Wine's Z: drive is the Linux root).
    target_compile_definitions(vuruvidad_windows_tests PRIVATE
        VX_CLAP_PATH="Z:${CMAKE_BINARY_DIR}/VXVuruvidad_artefacts/$<CONFIG>/CLAP/VX Vuruvidad.clap" VX_CLAP_ID="${VX_CLAP_ID}")
    add_dependencies(vuruvidad_windows_tests VXVuruvidad_CLAP)
    target_link_libraries(vuruvidad_windows_tests PRIVATE vuruvidad_reference gtest)
    target_compile_definitions(vuruvidad_windows_tests PRIVATE VX_GOLDEN_DIR="${tests}/golden")
    target_link_options(vuruvidad_windows_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# The built VST3 loaded the way a Windows host loads it: JUCE's VST3 hosting, compiled here
# for Windows (hosting must not ship inside the plug-in, so this target compiles the modules
# again with it on).
if(VX_BUILD_TESTS)
    add_executable(vuruvidad_windows_host_tests ${tests}/windows/HostedWindowsTests.cpp ${tests}/TestMain.cpp)
    target_compile_definitions(vuruvidad_windows_host_tests PRIVATE
        ${VX_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        VX_GOLDEN_DIR="${tests}/golden"
        VX_WINDOWS_VST3="${CMAKE_BINARY_DIR}/VXVuruvidad_artefacts/$<CONFIG>/VST3/VX Vuruvidad.vst3")
    target_include_directories(vuruvidad_windows_host_tests PRIVATE ${VX_PNG_INCLUDE})
    target_link_libraries(vuruvidad_windows_host_tests PRIVATE
        juce::juce_audio_utils juce::juce_recommended_config_flags gtest ${VX_IMAGE_LIBRARIES})
    target_link_options(vuruvidad_windows_host_tests PRIVATE -static -static-libgcc -static-libstdc++)
    add_dependencies(vuruvidad_windows_host_tests VXVuruvidad_VST3)
endif()
