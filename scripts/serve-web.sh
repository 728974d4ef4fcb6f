#!/usr/bin/env bash
# Serves the browser edition (scripts/build-web.sh) on this machine only, for
# a look in a browser:
#
#   scripts/serve-web.sh [folder] [port]     (default: dist/web 8080)
#
# Python's own static file server: 127.0.0.1 only, ended with Ctrl-C. It
# answers no range requests, so the page loads the music whole before it
# plays (which it does on any server).
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-dist/web}
port=${2:-8080}

if [ ! -f "$folder/index.html" ]; then
  echo "serve-web: no page in $folder (run scripts/build-web.sh first)" >&2
  exit 1
fi
echo "serving $folder on http://127.0.0.1:$port/ (Ctrl-C ends it)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$folder"
