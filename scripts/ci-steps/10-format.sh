#!/usr/bin/env bash
# Fails when a C++ source of the repository does not match .clang-format.
# Checks the files git tracks (a clean clone in CI); outside a git checkout it
# checks every *.h/*.cpp except build folders. Prints each offending line.
set -euo pipefail
cd "$(dirname "$0")/../.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
    echo "10-format: $CLANG_FORMAT not found (Debian package clang-format)" >&2
    exit 1
fi

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' f; do
        # A tracked file deleted in the working tree has nothing to check.
        [[ -f $f ]] && files+=("$f")
    done < <(git ls-files -z -- '*.h' '*.cpp' ':!:build*/**' ':!:out/**')
else
    while IFS= read -r -d '' f; do
        files+=("$f")
    done < <(find . \( -name 'build*' -o -name out -o -name .git \) -prune -o \
        -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
fi

if ((${#files[@]} == 0)); then
    echo "10-format: no C++ sources found" >&2
    exit 1
fi

echo "10-format: $("$CLANG_FORMAT" --version | head -n1), ${#files[@]} files"
if ! "$CLANG_FORMAT" --dry-run -Werror --style=file "${files[@]}"; then
    echo "10-format: the files above differ from .clang-format; run clang-format -i on them" >&2
    exit 1
fi
echo "10-format: all files match"
