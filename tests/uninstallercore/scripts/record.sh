#!/bin/sh
# Fixture uninstall script: says which key ran, on standard output and error and in
# /var/uninstall-runs.
echo "ran $(basename "$0")" >> /var/uninstall-runs
echo "script $(basename "$0")"
echo "script error output $(basename "$0")" >&2
