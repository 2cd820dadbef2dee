#!/bin/sh
# Fixture uninstall script: records that it ran and finds its companions beside it.
dir=$(dirname "$0")
echo "ran $0" >> /var/run-log
[ -f "$dir/dockutil" ] && echo "dockutil beside" >> /var/run-log
[ -f "$(basename "$0").py" ] || [ -f "$0.py" ] && echo "py beside" >> /var/run-log
echo "script output"
exit 0
