#!/usr/bin/env bash
# Checks that imports run one way:
#   - app/lib (the runtime, the context, the managed state) includes no header of an app module above
#     it and its targets link none of them. A module is above app/lib when one of its library targets
#     depends on a target of app/lib, directly or through others (read from the modules' CMakeLists);
#     app/main always is.
#   - the front end's import graph has no circle (scripts/check-imports.mjs, where it exists).
# Usage: scripts/check-seams.sh [tree]  (the tree this script lies in without one)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

failures=$(mktemp)
trap 'rm -f "$failures"' EXIT

# The modules above app/lib, one a line; the links of app/lib's targets to them go to the failures.
# Each CMake command is read whole; tests, fuzzers and the gathering target tarno_app are left out.
above=$(awk -v failures="$failures" '
  FNR == 1 { module = FILENAME; sub(/\/CMakeLists\.txt$/, "", module); sub(/^.*\//, "", module) }
  { sub(/(^|[ \t])#.*$/, ""); text[module] = text[module] " " $0 }
  function link(target, dep) { links[++nlinks] = target SUBSEP dep }
  END {
    for (module in text) {
      t = text[module]; n = 0
      delete names; delete args; delete tests
      while (match(t, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) {
        name = tolower(substr(t, RSTART, RLENGTH - 1)); gsub(/[ \t]/, "", name)
        rest = substr(t, RSTART + RLENGTH); depth = 1
        for (i = 1; i <= length(rest) && depth > 0; i++) {
          c = substr(rest, i, 1)
          if (c == "(") depth++; else if (c == ")") depth--
        }
        names[++n] = name; args[n] = substr(rest, 1, i - 2); t = substr(rest, i)
      }
      for (k = 1; k <= n; k++) {
        if (names[k] != "tarno_tests" && names[k] != "tarno_fuzzer") continue
        m = split(args[k], a, /[ \t]+/)
        for (j = 1; j < m; j++) if (a[j] == "NAME") tests[a[j + 1]] = 1
      }
      for (k = 1; k <= n; k++) {
        m = split(args[k], a, /[ \t]+/); first = 0
        for (j = 1; j <= m; j++) if (a[j] != "") { first = j; break }
        if (!first) continue
        if (names[k] == "tarno_library") {
          target = ""; deps = 0
          for (j = first; j <= m; j++) {
            if (a[j] == "NAME") { target = a[++j]; module_of[target] = module; continue }
            if (a[j] == "PUBLIC_DEPS" || a[j] == "PRIVATE_DEPS") { deps = 1; continue }
            if (a[j] == "SOURCES") { deps = 0; continue }
            if (deps && a[j] != "" && target != "") link(target, a[j])
          }
        } else if (names[k] == "add_library" || names[k] == "add_executable") {
          if (a[first] !~ /\$/ && a[first] != "tarno_app") module_of[a[first]] = module
        } else if (names[k] == "target_link_libraries") {
          target = a[first]
          if (target == "tarno_app" || target ~ /\$/ || (target in tests)) continue
          for (j = first + 1; j <= m; j++)
            if (a[j] != "" && a[j] !~ /^(PUBLIC|PRIVATE|INTERFACE)$/) link(target, a[j])
        }
      }
    }
    # Targets that depend on app/lib, to a fixed point.
    do {
      changed = 0
      for (l = 1; l <= nlinks; l++) {
        split(links[l], p, SUBSEP)
        if ((p[1] in high) || !((p[2] in high) || module_of[p[2]] == "lib")) continue
        high[p[1]] = 1; changed = 1
      }
    } while (changed)
    for (target in high) if (module_of[target] != "lib" && module_of[target] != "") up[module_of[target]] = 1
    if ("main" in text) up["main"] = 1
    for (module in up) print module
    for (l = 1; l <= nlinks; l++) {
      split(links[l], p, SUBSEP)
      if (module_of[p[1]] == "lib" && (module_of[p[2]] in up))
        print "app/lib/CMakeLists.txt: " p[1] " links " p[2] " of app/" module_of[p[2]] ", a module above app/lib" > failures
    }
  }' app/*/CMakeLists.txt | sort)

# Include folders of app/lib's CMakeLists in a module above.
for module in $above; do
  grep -nE "(app|\.\.)/$module(/|[^a-z_]|$)" app/lib/CMakeLists.txt |
    sed -E "s|^([0-9]+):.*|app/lib/CMakeLists.txt:\1: names a folder of app/$module, a module above app/lib|" >>"$failures" || true
done

# Every include of every file under app/lib, resolved beside the file and in the include folders of
# the modules above.
dirs=$(for module in $above; do find "app/$module" -type d -name include; done | tr '\n' ' ')
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' app/lib || true; } | awk -v dirs="$dirs" -v above=" $(echo $above) " '
  function exists(path,   line, got) {
    got = (getline line < path); if (got >= 0) close(path)
    return got >= 0
  }
  function normal(path,   n, part, i, out, k) {
    n = split(path, part, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (part[i] == "." || part[i] == "") continue
      if (part[i] == "..") { if (k > 0) k--; continue }
      out[++k] = part[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  function module_above(path,   m) {
    if (path !~ /^app\/[^\/]+\//) return ""
    m = path; sub(/^app\//, "", m); sub(/\/.*$/, "", m)
    return index(above, " " m " ") ? m : ""
  }
  BEGIN { nd = split(dirs, dir, " ") }
  {
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
    header = rest; sub(/^[^"<]*["<]/, "", header); sub(/[">].*$/, "", header)
    folder = file; sub(/\/[^\/]*$/, "", folder)
    found = normal(folder "/" header)
    if (!(module_above(found) != "" && exists(found))) {
      found = ""
      for (d = 1; d <= nd && found == ""; d++) if (exists(dir[d] "/" header)) found = dir[d] "/" header
    }
    if (found != "") print file ":" line ": includes " header " of app/" module_above(found) ", a module above app/lib"
  }' >>"$failures"

if [ -f scripts/check-imports.mjs ] && ! said=$(node scripts/check-imports.mjs 2>&1); then
  echo "front end imports: ${said:-scripts/check-imports.mjs failed}" >>"$failures"
fi

if [ -s "$failures" ]; then
  sed 's/^/seams: /' "$failures" >&2
  exit 1
fi
echo "seams: app/lib depends on none of the modules above it ($(echo $above))"
