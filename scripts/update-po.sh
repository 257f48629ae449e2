#!/usr/bin/env bash
# The translation catalogues: extracts every translatable text of the program
# from the sources (the keywords are the doors of the one translation hook,
# appcore/ShellTexts.h, and the preferences dialog's Translate) into a template
# and merges it into every po/<language>.po: new texts appear there, empty, to
# be translated; texts the program no longer has are kept as obsolete ("#~").
#
#   scripts/update-po.sh            refresh po/*.po
#   scripts/update-po.sh --check    fail when a text of the sources is missing
#                                   from po/de.po, or is empty or fuzzy there
#                                   (the catalogue test runs this)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The program's own layers; the simulated server, tests and benchmarks are not
# part of the program.
layers=(platform core wire server xml prompts settings toolclient appcore trace views app)
keywords=(Translatable TranslateText TranslateFill TranslateFormat FormatTranslated Tr TrFormat
          ViewFill Translate T)

extract() {
    local out=$1
    local sources
    sources=$(find "${layers[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | LC_ALL=C sort)
    # shellcheck disable=SC2046
    # File names only, no line numbers: the catalogue does not change with
    # every edit of a source. The warning about a bug address is not ours.
    xgettext --language=C++ --from-code=UTF-8 --add-comments=xgettext \
        $(printf -- '--keyword=%s ' "${keywords[@]}") \
        --package-name=Tessaline --add-location=file --sort-by-file \
        --output="$out" $sources 2> >(grep -v -e msgid-bugs-address -e Makevars \
                                          -e MSGID_BUGS_ADDRESS -e 'specify an' >&2)
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [[ "${1:-}" == "--check" ]]; then
    extract "$tmp/default.pot"
    # msgcmp counts a text as missing when it is absent, untranslated or fuzzy.
    msgcmp po/de.po "$tmp/default.pot"
    msgfmt --check --output-file=/dev/null po/de.po
    echo "po/de.po holds a translation of every text of the program"
    exit 0
fi

extract "$tmp/default.pot"
for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file \
        "$po" "$tmp/default.pot"
done
echo "merged into: $(ls po/*.po | tr '\n' ' ')"
echo "now translate the entries with an empty msgstr; --check tells what is missing"
