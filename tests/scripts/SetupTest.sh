#!/usr/bin/env bash
# scripts/setup against fake dpkg-query, apt-get, sudo and npm: one package
# query when something may have changed, none once stamped, and an install of
# exactly what is missing.
#   $1: the repository's scripts folder
scripts="$1"
source "$(dirname "$0")/ScriptTest.sh"

repo="$tmp/repo"
mkdir -p "$repo/scripts" "$tmp/bin" "$tmp/pkg/package/webfonts"
cp "$scripts/setup" "$scripts/fetch-icon-font" "$repo/scripts/"
tarball=fortawesome-fontawesome-free-6.7.2.tgz
printf 'font bytes\n' > "$tmp/pkg/package/webfonts/fa-solid-900.ttf"
tar -czf "$tmp/$tarball" -C "$tmp/pkg" package
(cd "$tmp" && sha256sum "$tarball" && cd pkg/package/webfonts && sha256sum fa-solid-900.ttf) > "$repo/scripts/fontawesome.sha256"

fake() { printf '#!/usr/bin/env bash\necho "$(basename "$0") $*" >> "%s/calls"\n%s\n' "$tmp" "$2" > "$tmp/bin/$1"; chmod +x "$tmp/bin/$1"; }
fake dpkg-query 'for p in "${@:3}"; do grep -qxF "$p" "'"$tmp"'/absent" 2>/dev/null || echo "$p ii "; done'
fake apt-get 'exit 0'
fake sudo '[ "$1" = -v ] || exec "$@"'
fake npm 'cp "'"$tmp/$tarball"'" .'
touch "$tmp/dpkg-status"
count() { grep -c "^$1 " "$tmp/calls" 2>/dev/null || true; }
run() {
  rm -f "$tmp/calls"
  PATH="$tmp/bin:$PATH" PL_DPKG_STATUS="$tmp/dpkg-status" "$repo/scripts/setup" > "$tmp/out" 2>&1 \
    || fail "setup failed: $(cat "$tmp/out")"
}

run
[ "$(count dpkg-query)" = 1 ] || fail "first run: $(count dpkg-query) package queries, expected one"
[ "$(count apt-get)" = 0 ] || fail "first run installed something: $(cat "$tmp/calls")"
[ -f "$repo/.cache/fonts/fa-solid-900.ttf" ] || fail "no font fetched"

run
[ ! -s "$tmp/calls" ] || fail "a stamped run still ran: $(cat "$tmp/calls")"

sleep 0.01; touch "$tmp/dpkg-status"
run
[ "$(count dpkg-query)" = 1 ] && [ "$(count npm)" = 0 ] \
  || fail "after a package change: $(cat "$tmp/calls" 2>/dev/null)"

echo ccache > "$tmp/absent"; sleep 0.01; touch "$tmp/dpkg-status"
run
grep -q "^apt-get install .* ccache$" "$tmp/calls" || fail "the missing package was not installed: $(cat "$tmp/calls")"
[ "$(grep '^apt-get install' "$tmp/calls" | wc -w)" = 6 ] || fail "more than the missing package installed: $(grep '^apt-get install' "$tmp/calls")"
run
[ "$(count dpkg-query)" = 1 ] || fail "a run after an install trusted a stamp made while a package was missing"
rm -f "$tmp/absent"; sleep 0.01; touch "$tmp/dpkg-status"
run; run
[ ! -s "$tmp/calls" ] || fail "not stamped once everything is there: $(cat "$tmp/calls")"

rm "$repo/.cache/fonts/fa-solid-900.ttf"
run
[ "$(count npm)" = 1 ] && [ -f "$repo/.cache/fonts/fa-solid-900.ttf" ] || fail "a deleted font was not fetched again"

finish
