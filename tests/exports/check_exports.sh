#!/bin/sh
# Usage: check_exports.sh MODULE "SYMBOL..." [MODULE "SYMBOL..."]...
# Each plug-in module's dynamic symbol table holds exactly its format's entry points, none of
# them STB_GNU_UNIQUE, and the module is not marked NODELETE: a host can unload it.
status=0
while [ $# -ge 2 ]; do
    module=$1 expected=$(printf '%s\n' $2 | sort)
    shift 2
    exported=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sort)
    if [ "$exported" != "$expected" ]; then
        echo "$module exports:"; echo "$exported" | head -40
        echo "expected only:"; echo "$expected"
        status=1
    fi
    if readelf --dyn-syms -W "$module" | grep -qw UNIQUE; then
        echo "$module has STB_GNU_UNIQUE symbols (dlclose cannot unload it):"
        readelf --dyn-syms -W "$module" | grep -w UNIQUE | head
        status=1
    fi
    if readelf -d "$module" | grep -q NODELETE; then
        echo "$module is marked NODELETE"
        status=1
    fi
    [ $status -eq 0 ] && echo "$module: exports $(echo $expected)"
done
exit $status
