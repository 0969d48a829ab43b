# Runs at install time. A prefix in the user's home (`--prefix ~/.local`) puts the plug-ins in
# ~/.vst3, ~/.lv2 and ~/.clap, where Linux hosts look for a user's plug-ins; any other prefix (and
# any DESTDIR staging, as for packages) puts them in lib/vst3, lib/lv2 and lib/clap under it.

cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
set(home "$ENV{HOME}")
set(userInstall FALSE)
if("$ENV{DESTDIR}" STREQUAL "" AND NOT home STREQUAL "" AND NOT home STREQUAL "/")
    cmake_path(SET home NORMALIZE "${home}/")
    string(FIND "${prefix}" "${home}" at)
    if(at EQUAL 0)
        set(userInstall TRUE)
    endif()
endif()

if(userInstall)
    set(vst3Folder "$ENV{HOME}/.vst3")
    set(lv2Folder "$ENV{HOME}/.lv2")
    set(clapFolder "$ENV{HOME}/.clap")
    set(presetsFolder "$ENV{HOME}/.vst3/presets")
else()
    set(vst3Folder "${CMAKE_INSTALL_PREFIX}/lib/vst3")
    set(lv2Folder "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    set(clapFolder "${CMAKE_INSTALL_PREFIX}/lib/clap")
    set(presetsFolder "${CMAKE_INSTALL_PREFIX}/share/vst3/presets")
endif()

# The factory bank reaches VST3 hosts as the plug-in's programs. Earlier releases also installed
# it as preset files, which hosts that read both (Ardour) listed a second time: an install removes
# that folder of ours (company, then product).
file(REMOVE_RECURSE "$ENV{DESTDIR}${presetsFolder}/Corvane Audio/VX Vuruvidad")

# A reinstall replaces the bundles rather than leaving older files inside them.
foreach(pair "${vst3Folder}|${VX_VST3_BUNDLE}" "${lv2Folder}|${VX_LV2_BUNDLE}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 folder)
    list(GET pair 1 bundle)
    get_filename_component(name "${bundle}" NAME)
    file(REMOVE_RECURSE "$ENV{DESTDIR}${folder}/${name}")
    file(INSTALL DESTINATION "${folder}" TYPE DIRECTORY FILES "${bundle}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    if(CMAKE_INSTALL_DO_STRIP AND VX_STRIP)
        file(GLOB_RECURSE binaries "$ENV{DESTDIR}${folder}/${name}/*.so")
        foreach(binary ${binaries})
            execute_process(COMMAND "${VX_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${binary}")
        endforeach()
    endif()
endforeach()

# The CLAP is one file.
file(INSTALL DESTINATION "${clapFolder}" TYPE FILE FILES "${VX_CLAP_FILE}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(CMAKE_INSTALL_DO_STRIP AND VX_STRIP)
    get_filename_component(name "${VX_CLAP_FILE}" NAME)
    execute_process(COMMAND "${VX_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "$ENV{DESTDIR}${clapFolder}/${name}")
endif()
