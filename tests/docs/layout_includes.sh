#!/bin/sh
# The README's layout says what each folder may include; this holds the sources to it. Each rule:
# a folder, and the project includes its files may name (beside JUCE, Highway and the standard
# library, which are written with <...>).
root="$1"
marks=$(mktemp)
rm -f "$marks"
check() {
    folder="$1"; allowed="$2"
    for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
        [ -f "$file" ] || continue
        grep -o '#include "[^"]*"' "$file" | sed 's/#include "\(.*\)"/\1/' | while read -r included; do
            case "$included" in
                */*) path="$included" ;;
                *) path="$folder/$included" ;; # beside the file
            esac
            if ! echo "$path" | grep -Eq "^($allowed)$"; then
                echo "FAIL: $folder/$(basename "$file") includes $included"
                echo x >> "$marks"
            fi
        done
    done
}
check framework 'framework/[A-Za-z0-9]+\.h'
check plugin/dsp 'plugin/dsp/[A-Za-z0-9]+\.h|plugin/EngineSettings\.h'
check plugin/state 'plugin/state/[A-Za-z0-9]+\.h|plugin/EngineSettings\.h'
check plugin/editor 'plugin/editor/[A-Za-z0-9]+\.h|framework/[A-Za-z0-9]+\.h|plugin/state/[A-Za-z0-9]+\.h|plugin/dsp/(EditorTaps|Crossover|ModulationSources|ModulationRouting)\.h|plugin/Processor\.h'
check plugin/standalone 'NONE'
check plugin 'plugin/(AudioEngine|EngineSettings|Processor)\.h|plugin/dsp/[A-Za-z0-9]+\.h|plugin/state/[A-Za-z0-9]+\.h|plugin/editor/EditorAssembly\.h'
if [ -f "$marks" ]; then
    rm -f "$marks"
    exit 1
fi
echo "every include follows the layout"
